/*
 * Keeps one DPE cabinet, which holds the SPs, and a list of DAE cabinets whose prefixes are
 * tracked in daePrefixes_. The constructors, assignment and restore register these members with
 * the base by their addresses. A poll result reaches _mergeObjects in one of two forms. A single
 * whole subsystem goes through UpdateSkelmSubsystem. Otherwise the DAE list changes, loop states
 * and features are applied here, and the rest goes to the SP-subsystem merge.
 * CollectChangedObjects and the stream functions follow the same parts in the same order.
 */
#include "manage/qw_skelm_subsystem.h"

#include <map>
#include <set>

#include "foundation/qw_memory.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_feature_requests.h"
#include "manage/qw_merge_list.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_device.h"
#include "model/qw_sp_models.h"

namespace {
// DPE prefix used by the constructors that are not given a DPE.
constexpr int kDPEPrefix = 7;
}

// dpe_ is built before the body runs, so _addSPs can read the SPs from it; the DPE is registered
// as a cabinet before the SPs are added.
QW_SkelmSubsystem::QW_SkelmSubsystem() : dpe_(kDPEPrefix) {
    AddCabinet(&dpe_);
    _addSPs();
}

QW_SkelmSubsystem::QW_SkelmSubsystem(const QW_FactoryHostConnection& connection) : QW_SkelmSubsystem() {
    AddHostConnection(connection);
}

// Builds the DPE with the given SP type instead of delegating, then registers the DPE, the SPs and
// the connection in the same order.
QW_SkelmSubsystem::QW_SkelmSubsystem(const QW_FactoryHostConnection& connection, int spType)
    : dpe_(kDPEPrefix, spType) {
    AddCabinet(&dpe_);
    _addSPs();
    AddHostConnection(connection);
}

// Each DAE is copied into daes_ and its prefix is added to daePrefixes_, so the list and the
// cabinets start in step; LUNs are added only after the SPs.
QW_SkelmSubsystem::QW_SkelmSubsystem(const QW_FactoryHostConnection& connection, const QW_DPECabinet& dpe,
                                     const std::list<QW_DAECabinet>& daes, const std::list<QW_LUN>& luns,
                                     const QW_VTrelkFeatures& features)
    : dpe_(dpe), features_(features) {
    AddCabinet(&dpe_);
    for (const QW_DAECabinet& dae : daes) {
        _appendDAE(dae);
        daePrefixes_.AddComponentNumber(dae.GetPrefix());
    }
    _addSPs();
    for (const QW_LUN& lun : luns) AddLUN(lun);
    AddHostConnection(connection);
}

// After the copy, this object registers its own dpe_, DAEs and SPs by address.
QW_SkelmSubsystem::QW_SkelmSubsystem(const QW_SkelmSubsystem& other)
    : QW_SPSubsystem(other),
      dpe_(other.dpe_),
      daes_(other.daes_),
      daePrefixes_(other.daePrefixes_),
      features_(other.features_) {
    AddCabinet(&dpe_);
    for (QW_DAECabinet& dae : daes_) AddCabinet(&dae);
    _addSPs();
}

// The SP and cabinet registrations are removed before daes_ is emptied.
QW_SkelmSubsystem::~QW_SkelmSubsystem() {
    RemoveAllSPs();
    RemoveAllCabinets();
    daes_.clear();
}

QW_SkelmSubsystem& QW_SkelmSubsystem::operator=(const QW_SkelmSubsystem& other) {
    if (&other == this) return *this;
    // The SP list is rebuilt only when the copied DPE has another SP type; with the same type, the
    // current SP registrations stay.
    const int type = dpe_.GetSPType();
    dpe_ = other.dpe_;
    if (dpe_.GetSPType() != type) _resetSPs();
    // The cabinet registrations are dropped before daes_ is replaced, then added again for the new
    // elements.
    RemoveAllCabinets();
    daes_ = other.daes_;
    AddCabinet(&dpe_);
    for (QW_DAECabinet& dae : daes_) AddCabinet(&dae);
    daePrefixes_ = other.daePrefixes_;
    features_._assign(other.features_);
    QW_SPSubsystem::operator=(other);
    return *this;
}

void QW_SkelmSubsystem::_addSPs() {
    for (unsigned int i = 0; i < dpe_.GetNumberSPs(); ++i) AddSP(dpe_.GetSPDPEDevice(i));
}

void QW_SkelmSubsystem::_resetSPs() {
    RemoveAllSPs();
    _addSPs();
}

// Returns the address of the stored copy, not of the argument; that address is what gets
// registered and what callers keep.
QW_DAECabinet* QW_SkelmSubsystem::_appendDAE(const QW_DAECabinet& dae) {
    daes_.push_back(dae);
    QW_DAECabinet* placed = &daes_.back();
    AddCabinet(placed);
    return placed;
}

// An index at or past the size is reported through QW_RaiseError; for example, index 3 with 3 DAEs
// reports both numbers.
QW_DAECabinet* QW_SkelmSubsystem::GetDAE(unsigned int index) {
    if (index >= daes_.size()) {
        QW_RaiseError("QW_SkelmSubsystem::GetDAE", 1, index, static_cast<uint32_t>(daes_.size()), 0, 0,
                      "QW_SkelmSubsystem::GetDAE: %d %d", static_cast<int>(index), static_cast<int>(daes_.size()));
    }
    auto it = daes_.begin();
    std::advance(it, index);
    return &*it;
}

// Linear search over the DAEs; returns nullptr when no DAE has the prefix.
QW_DAECabinet* QW_SkelmSubsystem::GetDAEByPrefix(int prefix) {
    for (QW_DAECabinet& dae : daes_)
        if (dae.GetPrefix() == prefix) return &dae;
    return nullptr;
}

// The series string index follows the DPE's SP type: V9 gives 1, V7 gives 2, and any other type
// gives 0.
const char* QW_SkelmSubsystem::GetSeriesNumberString() const {
    switch (dpe_.GetSPType()) {
        case QW_DPECabinet::kSPTypeV9:
            return QW_RAIDXX_GLOBALS::GetSeriesNumberString(1);
        case QW_DPECabinet::kSPTypeV7:
            return QW_RAIDXX_GLOBALS::GetSeriesNumberString(2);
        default:
            return QW_RAIDXX_GLOBALS::GetSeriesNumberString(0);
    }
}

// Built with empty host and device names and sent to every host connection; the Type0 variant
// differs only in its third argument.
QW_ERROR QW_SkelmSubsystem::SetDiskWriteCacheState_Type1(int state) {
    QW_DiskWriteCacheRequest request("", "", 1, state);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_SkelmSubsystem::SetDiskWriteCacheState_Type0(int state) {
    QW_DiskWriteCacheRequest request("", "", 0, state);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_SkelmSubsystem::SetRAIDOptimizationType(int type) {
    QW_RAIDOptimizationRequest request("", "", type);
    return SendToAllHostConnections(&request);
}

// Returns 1 when any part changed and 0 otherwise, including when other is this object; other's
// time stamp is taken only on a change.
int QW_SkelmSubsystem::UpdateSkelmSubsystem(const QW_SkelmSubsystem& other) {
    if (&other == this) return 0;
    int changed = 0;
    const int type = dpe_.GetSPType();
    {
        QW_OwnLinesScope ownLines(*this, other);
        if (dpe_.UpdateDPECabinet(other.dpe_) == 1) changed = 1;
    }
    // When the DPE update changed the SP type, the SP registrations are rebuilt.
    if (dpe_.GetSPType() != type) _resetSPs();
    // A changed prefix list adds copies of other's DAEs for new prefixes and puts unlisted DAEs
    // into a missing state through _handleDAEChanges.
    if (daePrefixes_.UpdateComponentList(other.daePrefixes_) == 1) {
        changed = 1;
        std::vector<QW_DAECabinet*> sources;
        for (const QW_DAECabinet& dae : other.daes_) sources.push_back(const_cast<QW_DAECabinet*>(&dae));
        const QW_ComponentList prefixes(daePrefixes_);
        _handleDAEChanges(prefixes, sources);
    }
    std::map<int, const QW_DAECabinet*> theirs;
    for (const QW_DAECabinet& dae : other.daes_) theirs.emplace(dae.GetPrefix(), &dae);
    // Each SP's factory reports the array from its own side: an enclosure
    // that one SP's loop does not see comes built as missing, and that
    // replaces only what the same SP reported before, never what the
    // other SP sees present.
    const int reporter = other.GetNumberOfHostConnections() > 0 ? other.GetHostConnectionAt(0)->GetSuffix() : 0;
    // enclosureSeenBy_ records, for each prefix, the SP suffix that last reported the enclosure
    // present.
    for (QW_DAECabinet& dae : daes_) {
        auto found = theirs.find(dae.GetPrefix());
        if (found != theirs.end()) {
            const QW_DAECabinet& polled = *found->second;
            auto seen = enclosureSeenBy_.find(dae.GetPrefix());
            if (polled.IsBuiltAsMissing()) {
                // Not merged yet: what this subsystem holds came with its own
                // first connection.
                const int seenBy = seen != enclosureSeenBy_.end() ? seen->second
                                   : GetNumberOfHostConnections() > 0 ? GetHostConnectionAt(0)->GetSuffix()
                                                                      : reporter;
                // For example, SP 1 saw enclosure 2 present (seenBy 1) and SP 2 now reports it
                // missing: the reporters differ and our copy is present, so the update is skipped.
                if (!dae.IsBuiltAsMissing() && seenBy != reporter) continue;
                // A missing report from the same SP that saw the enclosure clears the record and
                // applies the missing state.
                if (seen != enclosureSeenBy_.end()) enclosureSeenBy_.erase(seen);
            } else {
                enclosureSeenBy_[dae.GetPrefix()] = reporter;
            }
            if (dae.UpdateDAECabinet(polled) == 1) changed = 1;
        } else if (dae.GetConnectionState() != 0) {
            QW_Trace("%s -- %s %d %s", "QW_SkelmSubsystem::UpdateSkelmSubsystem()", "DAE", dae.GetPrefix(),
                     "not missing");
        }
    }
    // The assignment's int result of 1 is taken to mean the features changed.
    if ((features_ = other.features_) == 1) changed = 1;
    if (_updateSPSubsystem(other) == 1) changed = 1;
    if (changed) _takeStamp(other);
    return changed;
}

void QW_SkelmSubsystem::_mergeObjects(QW_ObjectList& objects) {
    if (objects.empty()) return;
    // A lone whole subsystem is merged through UpdateSkelmSubsystem, then deleted, and the list is
    // emptied, so nothing reaches the base merge.
    if (objects.size() == 1) {
        QW_Object* only = objects.front();
        if (only == nullptr) {
            QW_Trace("QW_SkelmSubsystem::_mergeObjects() - NULL object pointer");
            objects.clear();
            return;
        }
        if (only->isA() == QW_SkelmSubsystem_ClassId) {
            if (auto* whole = dynamic_cast<QW_SkelmSubsystem*>(only)) {
                whole->_lendEventLogsToNextMerge();
                UpdateSkelmSubsystem(*whole);
                delete only;
                objects.clear();
                return;
            }
        }
    }
    // The prefix list and the DAE objects are pulled out first and marked, so the loop below skips
    // them.
    QW_ComponentList prefixes(QW_ComponentList::kEnclosurePrefixes);
    std::vector<QW_DAECabinet*> polled;
    QW_MergeMarks marks(objects.size());
    if (_extractDAEChanges(objects, prefixes, polled, marks) == 1) _handleDAEChanges(prefixes, polled);

    for (size_t i = 0; i < objects.size(); ++i) {
        if (marks.IsMarked(i)) continue;
        QW_Object* object = objects[i];
        if (object == nullptr) {
            QW_Trace("QW_SkelmSubsystem::_mergeObjects() - NULL object %d", static_cast<int>(i));
            continue;
        }
        // A loop state updates the SP with the same suffix. On a change, the SP's parent cabinet
        // takes the loop's QW_Object part, so a later poll walks down to the SP.
        if (object->isA() == QW_SkelmLoopState_ClassId) {
            auto* loop = dynamic_cast<QW_SkelmLoopState*>(object);
            if (loop == nullptr) continue;
            auto* sp = dynamic_cast<QW_SPDPEDevice*>(GetSPBySuffix(loop->GetSuffix()));
            if (sp == nullptr) {
                QW_Trace("QW_SkelmSubsystem::_mergeObjects() - loop state for missing SP %d", loop->GetSuffix());
                continue;
            }
            if (sp->UpdateLoopState(*loop) == 1) {
                _takeStamp(*loop);
                if (QW_Cabinet* parent = sp->GetParent())
                    static_cast<QW_Object&>(*parent) = *loop;
                else
                    QW_Trace("QW_SkelmSubsystem::_mergeObjects() - No parent for SP %d", sp->GetSuffix());
            }
            // Marked even when nothing changed, so the loop state is not passed to the base merge.
            marks.Mark(i);
        } else if (object->isA() == QW_VTrelkFeatures_ClassId) {
            auto* features = dynamic_cast<QW_VTrelkFeatures*>(object);
            if (features == nullptr) continue;
            // Applied to features_ and marked; the features' stamp is taken only on a change.
            if ((features_ = *features) == 1) _takeStamp(*features);
            marks.Mark(i);
        }
    }
    // The marked objects are removed before the remaining ones go to the SP-subsystem merge.
    marks.DeleteMarked(objects);
    QW_SPSubsystem::_mergeObjects(objects);
}

int QW_SkelmSubsystem::_extractDAEChanges(QW_ObjectList& objects, QW_ComponentList& prefixes,
                                          std::vector<QW_DAECabinet*>& daes, QW_MergeMarks& consumed) {
    return QW_ExtractListChanges(objects, QW_ComponentList::kEnclosurePrefixes, QW_DAECabinet_ClassId, prefixes,
                                 daes, consumed, "QW_SkelmSubsystem::_extractDAEChanges() - NULL pointer %d");
}

// Applies a new prefix list. Each new prefix gets a copy of its source DAE. A prefix with neither
// a DAE nor a source is dropped. Every DAE left unlisted is rebuilt into a missing state.
void QW_SkelmSubsystem::_handleDAEChanges(const QW_ComponentList& prefixes, const std::vector<QW_DAECabinet*>& daes) {
    daePrefixes_.UpdateComponentList(prefixes);
    _takeStamp(prefixes);

    std::map<int, QW_DAECabinet*> own;
    for (QW_DAECabinet& dae : daes_) own.emplace(dae.GetPrefix(), &dae);
    std::vector<int> numbers;
    for (int i = 0; i < daePrefixes_.GetNumberComponents(); ++i)
        numbers.push_back(daePrefixes_.GetComponentNumberAt(static_cast<unsigned int>(i)));
    std::map<int, const QW_DAECabinet*> sources;
    for (size_t i = 0; i < daes.size(); ++i) {
        if (daes[i] == nullptr) {
            QW_Trace("QW_SkelmSubsystem::_handleDAEChanges() - Null in DAE list %d", static_cast<int>(i));
            continue;
        }
        sources.emplace(daes[i]->GetPrefix(), daes[i]);
    }
    // Numbers without a source leave the list, rebuilt in one step.
    std::vector<int> kept;
    for (int number : numbers) {
        // A list entry is converted with DevicePrefixConvert before it is compared with DAE
        // prefixes, while kept stores the number as listed.
        const int prefix = QW_Device::DevicePrefixConvert(static_cast<unsigned int>(number));
        if (own.count(prefix) == 0) {
            auto source = sources.find(prefix);
            // A new prefix with no source DAE is traced and left out of the list.
            if (source == sources.end()) {
                QW_Trace("QW_SkelmSubsystem::_handleDAEChanges() - copy source not found");
                continue;
            }
            own.emplace(prefix, _appendDAE(*source->second));
        }
        kept.push_back(number);
    }
    // The list is replaced in one step, so it holds only prefixes that have a DAE.
    daePrefixes_._setComponentNumbers(kept);

    const std::set<int> listed(kept.begin(), kept.end());
    for (QW_DAECabinet& dae : daes_) {
        if (listed.count(dae.GetPrefix()) != 0) continue;
        // An unlisted DAE keeps its prefix, fault, rackmount and serial values, with a 0 last
        // field.
        QW_CabinetState missing(dae.GetPrefix(), dae.IsFaulted(), dae.IsRackmount(), dae.GetSerialNumber(), 0);
        dae.UpdateCabinet(missing);
    }
}

void QW_SkelmSubsystem::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    daePrefixes_.CollectChangedObjects(list, since);
    // When the prefix list changed after since, every DAE is listed, so a client receives new
    // enclosures whole.
    if (daePrefixes_.ChangedSince(since) == 1)
        for (QW_DAECabinet& dae : daes_) list.push_back(&dae);
    features_.CollectChangedObjects(list, since);
    QW_SPSubsystem::CollectChangedObjects(list, since);
}

// Wire order: the base part, the DPE record, a 4-byte count, each DAE record, then the features
// record; restoreGuts reads in the same order.
void QW_SkelmSubsystem::saveGuts(platform::OutStream& out) const {
    QW_SPSubsystem::saveGuts(out);
    out.PutEmbedded(dpe_);
    out.PutUInt(static_cast<uint32_t>(daes_.size()));
    for (const QW_DAECabinet& dae : daes_) out.PutEmbedded(dae);
    out.PutEmbedded(features_);
}

void QW_SkelmSubsystem::restoreGuts(platform::InStream& in) {
    QW_SPSubsystem::restoreGuts(in);
    // Returns at the first failure, leaving the later members as they were.
    if (in.fail()) return;
    const int type = dpe_.GetSPType();
    if (!in.GetEmbeddedMember(dpe_)) return;
    // As in assignment, the SPs are rebuilt only when the restored DPE has another SP type.
    if (dpe_.GetSPType() != type) _resetSPs();
    // A restore replaces whatever enclosures the object held.
    RemoveAllCabinets();
    daes_.clear();
    daePrefixes_ = QW_ComponentList(QW_ComponentList::kEnclosurePrefixes);
    AddCabinet(&dpe_);
    // The count is checked against the stream's remaining bytes, at 12 per element, before any DAE
    // is read.
    const uint32_t n = in.GetCount(12);
    for (uint32_t i = 0; i < n; ++i) {
        QW_DAECabinet dae;
        // A bad DAE record ends the restore; the DAEs read so far stay registered, and features_
        // is not read.
        if (!in.GetEmbeddedMember(dae)) return;
        _appendDAE(dae);
        daePrefixes_.AddComponentNumber(dae.GetPrefix());
    }
    in.GetEmbeddedMember(features_);
}
