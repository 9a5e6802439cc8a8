// The SP subsystem's merge: LUNs added, rebound and removed by LUN number,
// SP and LUN parts merged into their owners, the rest left to the base.
#include <algorithm>
#include <map>
#include <set>

#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_merge_list.h"
#include "manage/qw_sp_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_event_log.h"
#include "model/qw_lun_parts.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "model/qw_sp_device.h"
#include "model/qw_sp_parts.h"

namespace {

// An event log names its SP by its location rather than by a suffix. As a non-template exact
// match, this overload wins over the template below for QW_EventLog, so MergeSPPart can look up
// every part kind the same way.
int SuffixOf(const QW_EventLog& log) { return log.GetLocation(); }
// Every other SP part names its SP by GetSuffix().
template <class Part>
int SuffixOf(const Part& part) {
    return part.GetSuffix();
}

// Merges an SP part into the SP of its suffix; false when there is no such SP
// (or the object is not of the class its ID names).
template <class Part>
bool MergeSPPart(QW_SPSubsystem& s, QW_Object* object, const char* missingTrace) {
    // The cast guards against an object whose class ID does not match its real type. Such an
    // object returns false, stays unmarked and is passed on to the base merge.
    auto* part = dynamic_cast<Part*>(object);
    if (part == nullptr) return false;
    QW_SPDevice* sp = s.GetSPBySuffix(SuffixOf(*part));
    if (sp == nullptr) {
        QW_Trace(missingTrace, SuffixOf(*part));
        return false;
    }
    // The SP takes the part's data first. Then the QW_Object base of the subsystem, and of the
    // cabinet holding the SP, is assigned from the part, so both owners carry the part's
    // object-level state.
    sp->UpdateSPDevice(*part);
    static_cast<QW_Object&>(s) = *part;
    // A missing parent is only traced; the part still counts as merged and true is returned.
    if (QW_Cabinet* parent = sp->GetParent())
        static_cast<QW_Object&>(*parent) = *part;
    else
        QW_Trace("QW_SPSubsystem::_mergeObjects() - No parent for SP %d", sp->GetSuffix());
    return true;
}

// Same pattern as MergeSPPart, keyed by LUN number. Only the subsystem's QW_Object base is
// assigned here, with no cabinet step.
template <class Part>
bool MergeLUNPart(QW_SPSubsystem& s, QW_Object* object, const char* missingTrace) {
    auto* part = dynamic_cast<Part*>(object);
    if (part == nullptr) return false;
    // A part whose LUN number is not in the table is traced and left unused, so it goes on to the
    // base merge.
    QW_LUN* lun = s.GetLUNByNumber(part->GetLunNumber());
    if (lun == nullptr) {
        QW_Trace(missingTrace, part->GetLunNumber());
        return false;
    }
    lun->UpdateLUN(*part);
    static_cast<QW_Object&>(s) = *part;
    return true;
}

}  // namespace

// Works in two stages over one list. LUN objects are extracted first, so the LUN table is rebuilt
// before any LUN part is looked up, and parts for newly added LUNs find their LUN. Then each SP or
// LUN part is merged into its owner. Every index used in either stage is marked, the marked
// entries are dropped, and only the rest reach QW_Subsystem::_mergeObjects.
void QW_SPSubsystem::_mergeObjects(QW_ObjectList& objects) {
    // An empty list returns at once, without calling the base merge.
    if (objects.empty()) return;
    QW_ComponentList numbers(QW_ComponentList::kLunNumbers);
    std::vector<QW_LUN*> polled;
    QW_MergeMarks marks(objects.size());
    // The table is rebuilt only when extraction returns 1. Indices marked by the extraction are
    // still skipped below and dropped with the rest.
    if (_extractLUNChanges(objects, numbers, polled, marks) == 1) _handleLUNChanges(numbers, polled);

    for (size_t i = 0; i < objects.size(); ++i) {
        if (marks.IsMarked(i)) continue;
        QW_Object* object = objects[i];
        // A null entry is traced and left unmarked in the list.
        if (object == nullptr) {
            QW_Trace("QW_SPSubsystem::_mergeObjects() - NULL object %d", static_cast<int>(i));
            continue;
        }
        // used stays false for class IDs not listed here and for parts whose owner is missing, so
        // those objects remain for the base merge.
        bool used = false;
        switch (object->isA()) {
            case QW_SPPerformance_ClassId:
                used = MergeSPPart<QW_SPPerformance>(*this, object,
                                                     "QW_SPSubsystem::_mergeObjects() - SP Perf for missing SP %d");
                break;
            case QW_SPState_ClassId:
                used = MergeSPPart<QW_SPState>(*this, object,
                                               "QW_SPSubsystem::_mergeObjects() - SP State for missing SP %d");
                break;
            case QW_EventLog_ClassId:
                used = MergeSPPart<QW_EventLog>(*this, object,
                                                "QW_SPSubsystem::_mergeObjects() - eventlog for missing SP %d");
                break;
            case QW_WriteCache_ClassId:
                used = MergeSPPart<QW_WriteCache>(*this, object,
                                                  "QW_SPSubsystem::_mergeObjects() - write cache for missing SP %d");
                break;
            case QW_ReadCache_ClassId:
                used = MergeSPPart<QW_ReadCache>(*this, object,
                                                 "QW_SPSubsystem::_mergeObjects() - read cache for missing SP %d");
                break;
            case QW_R3Partition_ClassId:
                used = MergeSPPart<QW_R3Partition>(*this, object,
                                                   "QW_SPSubsystem::_mergeObjects() - RAID3 for missing SP %d");
                break;
            case QW_MemoryBank_ClassId:
                used = MergeSPPart<QW_MemoryBank>(*this, object,
                                                  "QW_SPSubsystem::_mergeObjects() - mem bank for missing SP %d");
                break;
            case QW_MemoryPartition_ClassId:
                used = MergeSPPart<QW_MemoryPartition>(*this, object,
                                                       "QW_SPSubsystem::_mergeObjects() - mem part for missing SP %d");
                break;
            case QW_LUNState_ClassId:
                used = MergeLUNPart<QW_LUNState>(*this, object,
                                                 "QW_SPSubsystem::_mergeObjects() - LUNState for missing LUN %d");
                break;
            case QW_LUNPerformance_ClassId:
                used = MergeLUNPart<QW_LUNPerformance>(*this, object,
                                                       "QW_SPSubsystem::_mergeObjects() -LUN Perf for missing LUN %d");
                break;
            case QW_LUNCache_ClassId:
                used = MergeLUNPart<QW_LUNCache>(*this, object,
                                                 "QW_SPSubsystem::_mergeObjects()-LUN cache for missing LUN %d");
                break;
            case QW_LUNMedia_ClassId:
                used = MergeLUNPart<QW_LUNMedia>(*this, object,
                                                 "QW_SPSubsystem::_mergeObjects()-LUN media for missing LUN %d");
                break;
            default:
                break;
        }
        if (used) marks.Mark(i);
    }
    // Only entries marked above or by the extraction are dropped before the base merge runs.
    marks.DeleteMarked(objects);
    QW_Subsystem::_mergeObjects(objects);
}

// A thin wrapper: the shared list extractor does the work, with the LUN-number list kind and the
// LUN class ID. Its int result is what _mergeObjects tests against 1.
int QW_SPSubsystem::_extractLUNChanges(QW_ObjectList& objects, QW_ComponentList& numbers,
                                       std::vector<QW_LUN*>& luns, QW_MergeMarks& consumed) {
    return QW_ExtractListChanges(objects, QW_ComponentList::kLunNumbers, QW_LUN_ClassId, numbers, luns, consumed,
                                 "QW_SPSubsystem::_extractLUNChanges() - NULL pointer %d");
}

// numbers is the new LUN-number list and luns the polled LUNs. Each listed number is handled once:
// a number with no LUN yet gets a copy of its source appended, a known LUN whose binding differs
// is removed and re-appended, and a known LUN with the same binding is kept. Numbers without a
// source leave the list, and any table LUN whose number is not in the final list is removed.
void QW_SPSubsystem::_handleLUNChanges(const QW_ComponentList& numbers, const std::vector<QW_LUN*>& luns) {
    // A length mismatch is only traced; the work goes on with whatever both lists hold.
    if (static_cast<size_t>(numbers.GetNumberComponents()) != luns.size())
        QW_Trace("QW_SPSubsystem::_handleLUNChanges() - list lengths differ %d %d", numbers.GetNumberComponents(),
                 static_cast<int>(luns.size()));
    // lunNumbers_ is updated from numbers first, so the walk below reads the merged list rather
    // than numbers itself.
    lunNumbers_.UpdateComponentList(numbers);
    _takeStamp(numbers);

    // The first polled LUN of each number, found in one pass.
    std::map<int, const QW_LUN*> sources;
    for (size_t i = 0; i < luns.size(); ++i) {
        if (luns[i] == nullptr) {
            QW_Trace("QW_SPSubsystem::_handleLUNChanges() - Null in LUN list %d", static_cast<int>(i));
            continue;
        }
        // emplace keeps the first LUN of a number. If two polled LUNs both have number 5, the
        // earlier one is the source.
        sources.emplace(luns[i]->GetLUNNumber(), luns[i]);
    }

    // The list is rebuilt in one step at the end (numbers without a source
    // leave it, rebound LUNs move to its end), so that long lists stay
    // linear.
    std::vector<int> listed;
    listed.reserve(static_cast<size_t>(lunNumbers_.GetNumberComponents()));
    for (int i = 0; i < lunNumbers_.GetNumberComponents(); ++i)
        listed.push_back(lunNumbers_.GetComponentNumberAt(static_cast<unsigned int>(i)));
    std::vector<int> kept, rebound;
    kept.reserve(listed.size());
    std::set<int> seen;
    // Example: listed [3,7,3,9], sources for 3 and 7, LUN 3 known with the same binding, LUN 7
    // known with a different binding. 3 goes into kept, 7 is rebound, the second 3 is skipped by
    // seen, and 9 is traced and dropped. The final list is [3,7].
    for (int n : listed) {
        if (!seen.insert(n).second) continue;
        auto source = sources.find(n);
        if (source == sources.end()) {
            QW_Trace("QW_SPSubsystem::_handleLUNChanges() - copy source not found");
            continue;
        }
        QW_LUN* known = GetLUNByNumber(n);
        if (known == nullptr) {
            _appendLUN(*source->second, false);
            kept.push_back(n);
        } else if (known->IsSameBinding(*source->second) == 0) {
            _removeLUN(n, false);
            _appendLUN(*source->second, false);
            rebound.push_back(n);
        } else {
            kept.push_back(n);
        }
    }
    // Rebound numbers are placed after all kept numbers.
    kept.insert(kept.end(), rebound.begin(), rebound.end());
    lunNumbers_._setComponentNumbers(kept);

    // Numbers are collected first and removed afterwards, because _removeLUN changes luns_ while
    // the range loop is walking it.
    const std::set<int> present(kept.begin(), kept.end());
    std::vector<int> gone;
    for (const QW_LUN& lun : luns_)
        if (present.count(lun.GetLUNNumber()) == 0) gone.push_back(lun.GetLUNNumber());
    for (int n : gone) _removeLUN(n, false);
}

// Returns 1 if the LUN list, any LUN or the host connections changed, and only then takes the
// stamp from other. Updating a subsystem from itself returns 0 at once.
int QW_SPSubsystem::_updateSPSubsystem(const QW_SPSubsystem& other) {
    if (&other == this) return 0;
    int changed = 0;
    // The LUN table is rebuilt only when the number list changed. sources point into other.luns_
    // and are only read from.
    if (lunNumbers_.UpdateComponentList(other.lunNumbers_) == 1) {
        changed = 1;
        std::vector<QW_LUN*> sources;
        for (const QW_LUN& lun : other.luns_) sources.push_back(const_cast<QW_LUN*>(&lun));
        // A copy is passed because _handleLUNChanges updates lunNumbers_ from numbers and then
        // rewrites it. Passing lunNumbers_ itself would let that rewrite change the list while it
        // is being read.
        const QW_ComponentList numbers(lunNumbers_);
        _handleLUNChanges(numbers, sources);
    }
    for (QW_LUN& lun : luns_) {
        const QW_LUN* theirs = other.GetLUNByNumber(lun.GetLUNNumber());
        if (theirs == nullptr) {
            QW_Trace("QW_SPSubsystem::_updateSPSubsystem(), no LUN %d", lun.GetLUNNumber());
            continue;
        }
        // This QW_LUN assignment returns an int, and 1 means the LUN changed.
        if ((lun = *theirs) == 1) changed = 1;
    }
    if (UpdateHostConnections(other) == 1) changed = 1;
    if (changed) _takeStamp(other);
    return changed;
}

// Scope object: while it lives, each SP reached over a healthy connection of this subsystem, other
// than the reporting one, answers as an own line. Example: a report over suffix 1, with own
// connections 1 (OK), 2 (OK) and 3 (faulted), flags only SP 2.
QW_OwnLinesScope::QW_OwnLinesScope(QW_SPSubsystem& subsystem, const QW_SPSubsystem& report) {
    // A subsystem merged from more than one line (another manager's) has
    // been through this rule already.
    if (report.GetNumberOfHostConnections() != 1) return;
    const int reporter = report.GetHostConnectionAt(0)->GetSuffix();
    for (unsigned int i = 0; i < subsystem.GetNumberOfHostConnections(); ++i) {
        const QW_FactoryHostConnection* own = subsystem.GetHostConnectionAt(i);
        if (own->GetSuffix() == reporter || !own->GetConnectionStatus().IsOK()) continue;
        QW_SPDevice* sp = subsystem.GetSPBySuffix(own->GetSuffix());
        // The check on answering_ keeps an SP shared by two connections from being flagged twice,
        // so the destructor resets it only once.
        if (sp == nullptr || std::find(answering_.begin(), answering_.end(), sp) != answering_.end()) continue;
        sp->_setOwnLineAnswers(true);
        answering_.push_back(sp);
    }
}

// Resets only the SPs this scope set, in the order they were set.
QW_OwnLinesScope::~QW_OwnLinesScope() {
    for (QW_SPDevice* sp : answering_) sp->_setOwnLineAnswers(false);
}
