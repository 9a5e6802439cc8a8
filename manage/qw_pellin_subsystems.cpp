/*
 * Implements the shared update and merge of the Pellin subsystem template, instantiates it for the
 * four cabinet kinds, and defines each kind's constructors and series number. When a merge
 * receives one whole subsystem of the same class, _updateKind takes it over. Otherwise the kind's
 * own merge step consumes what it handles and the SP-subsystem merge gets the rest. The
 * constructors that take a cabinet copy it into the base, which registers the cabinet and its SPs.
 * They then add the LUNs and last the host connection.
 */
#include "manage/qw_pellin_subsystems.h"

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_merge_list.h"
#include "model/qw_pcmcia.h"
#include "model/qw_sp_models.h"

template <class Cabinet>
int QW_PellinSubsystemBase<Cabinet>::_updateKind(const QW_PellinSubsystemBase& other) {
    // Updating from itself reports no change and touches nothing.
    if (&other == this) return 0;
    int changed = 0;
    {
        // The scope object lives only for the cabinet update and is destroyed at the closing
        // brace, before the SP-subsystem part is updated.
        QW_OwnLinesScope ownLines(*this, other);
        if (_updateCabinet(other.cabinet_) == 1) changed = 1;
    }
    // Both updates always run, even when the first already reported a change; changed ends as 1 if
    // either returned 1.
    if (_updateSPSubsystem(other) == 1) changed = 1;
    // The stamp is copied only on a change, so an update that changed nothing keeps this
    // subsystem's own stamp.
    if (changed) _takeStamp(other);
    return changed;
}

template <class Cabinet>
void QW_PellinSubsystemBase<Cabinet>::_mergeObjects(QW_ObjectList& objects) {
    if (objects.empty()) return;
    // Only a one-element list can be taken as a whole subsystem; with two or more elements the
    // parts path runs even if one of them is a subsystem.
    if (objects.size() == 1) {
        QW_Object* only = objects.front();
        // A lone null is traced and the list emptied, so the base merge never sees it.
        if (only == nullptr) {
            QW_Trace("%s::_mergeObjects - NULL object pointer", _kindName());
            objects.clear();
            return;
        }
        // The class ID must match first; the dynamic_cast then checks the object really is a
        // Pellin subsystem, and if it is not, the list goes on to the parts merge.
        if (only->isA() == this->isA()) {
            // A whole subsystem of this kind: take it over.
            auto* whole = dynamic_cast<QW_PellinSubsystemBase*>(only);
            if (whole != nullptr) {
                // The received object is consumed: this subsystem is updated from it, it is
                // deleted, and the list is cleared so no caller keeps its pointer; the change flag
                // is not used.
                _updateKind(*whole);
                delete only;
                objects.clear();
                return;
            }
        }
    }
    // The kind's own step runs first and removes what it consumed (for the 7-slot kind, its PCMCIA
    // objects), so the SP-subsystem merge gets only the remainder.
    _mergeOwnParts(objects);
    QW_SPSubsystem::_mergeObjects(objects);
}

// The template's member definitions are only in this file, so each cabinet kind used must be
// instantiated here.
template class QW_PellinSubsystemBase<QW_30PellinCabinet>;
template class QW_PellinSubsystemBase<QW_20PellinCabinet>;
template class QW_PellinSubsystemBase<QW_10PellinCabinet>;
template class QW_PellinSubsystemBase<QW_7PellinCabinet>;

namespace {
// The LUNs are added before the host connection, in list order.
template <class Kind>
void AddConnectionAndLUNs(Kind& kind, const QW_FactoryHostConnection& connection, const std::list<QW_LUN>& luns) {
    for (const QW_LUN& lun : luns) kind.AddLUN(lun);
    kind.AddHostConnection(connection);
}
}  // namespace

QW_30PellinSubsystem::QW_30PellinSubsystem(const QW_FactoryHostConnection& connection) {
    AddHostConnection(connection);
}

QW_30PellinSubsystem::QW_30PellinSubsystem(const QW_FactoryHostConnection& connection,
                                           const QW_30PellinCabinet& cabinet, const std::list<QW_LUN>& luns)
    : QW_PellinSubsystemBase(cabinet) {
    AddConnectionAndLUNs(*this, connection, luns);
}

// The series index is 7 when any SP reports model number 6365, otherwise 6; for example, two SPs
// with one of them 6365 give 7. GetPellinSP is called through a non-const reference.
const char* QW_30PellinSubsystem::GetSeriesNumberString() const {
    bool later = false;
    for (unsigned int i = 0; i < cabinet_.GetNumberSPs(); ++i)
        if (const_cast<QW_30PellinCabinet&>(cabinet_).GetPellinSP(i)->GetModelNumber() == 6365) later = true;
    return QW_RAIDXX_GLOBALS::GetSeriesNumberString(later ? 7 : 6);
}

QW_20PellinSubsystem::QW_20PellinSubsystem(const QW_FactoryHostConnection& connection) {
    AddHostConnection(connection);
}

QW_20PellinSubsystem::QW_20PellinSubsystem(const QW_FactoryHostConnection& connection,
                                           const QW_20PellinCabinet& cabinet, const std::list<QW_LUN>& luns)
    : QW_PellinSubsystemBase(cabinet) {
    AddConnectionAndLUNs(*this, connection, luns);
}

// The 20-slot kind always gives series index 5.
const char* QW_20PellinSubsystem::GetSeriesNumberString() const { return QW_RAIDXX_GLOBALS::GetSeriesNumberString(5); }

QW_10PellinSubsystem::QW_10PellinSubsystem(const QW_FactoryHostConnection& connection) {
    AddHostConnection(connection);
}

// The cabinet is built from layoutKind alone; no LUNs are added.
QW_10PellinSubsystem::QW_10PellinSubsystem(const QW_FactoryHostConnection& connection, int layoutKind)
    : QW_PellinSubsystemBase(QW_10PellinCabinet(layoutKind)) {
    AddHostConnection(connection);
}

QW_10PellinSubsystem::QW_10PellinSubsystem(const QW_FactoryHostConnection& connection,
                                           const QW_10PellinCabinet& cabinet, const std::list<QW_LUN>& luns)
    : QW_PellinSubsystemBase(cabinet) {
    AddConnectionAndLUNs(*this, connection, luns);
}

const char* QW_10PellinSubsystem::GetSeriesNumberString() const {
    // Series index 4 when the cabinet is dual bus (IsLaterSeries returns 1), otherwise 3.
    return QW_RAIDXX_GLOBALS::GetSeriesNumberString(IsLaterSeries() == 1 ? 4 : 3);
}

QW_7PellinSubsystem::QW_7PellinSubsystem(const QW_FactoryHostConnection& connection) {
    AddHostConnection(connection);
}

QW_7PellinSubsystem::QW_7PellinSubsystem(const QW_FactoryHostConnection& connection,
                                         const QW_7PellinCabinet& cabinet, const std::list<QW_LUN>& luns)
    : QW_PellinSubsystemBase(cabinet) {
    AddConnectionAndLUNs(*this, connection, luns);
}

// Consumes PCMCIA card and PCMCIA state objects and leaves every other object for the SP-subsystem
// merge. Consumed entries are only marked during the loop and deleted together at the end, so the
// indices stay valid while it runs.
void QW_7PellinSubsystem::_mergeOwnParts(QW_ObjectList& objects) {
    QW_MergeMarks consumed(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        QW_Object* object = objects[i];
        // A null entry is traced and left unmarked, so it stays in the list.
        if (object == nullptr) {
            QW_Trace("QW_7PellinSubsystem::_mergeObjects() - NULL object %d", static_cast<int>(i));
            continue;
        }
        // The card always belongs to the first SP of the cabinet.
        QW_7PellinSPDevice* sp = cabinet_.GetPellinSP(0);
        QW_PCMCIA* own = sp->GetPCMCIA();
        if (object->isA() == QW_PCMCIA_ClassId) {
            auto* card = dynamic_cast<QW_PCMCIA*>(object);
            // An object whose cast fails is left unmarked and stays in the list.
            if (card == nullptr) continue;
            // The card assignment returns 1 on a change. Only then are the time stamp and the
            // card's QW_Object part copied into the SP and the cabinet; the static_cast
            // assignments copy that base part only.
            if ((*own = *card) == 1) {
                _takeStamp(*card);
                static_cast<QW_Object&>(*sp) = *card;
                static_cast<QW_Object&>(cabinet_) = *card;
            }
            // The card is marked whether or not it changed anything, so it is deleted either way.
            consumed.Mark(i);
        } else if (object->isA() == QW_PCMCIAState_ClassId) {
            // The card's state on its own (what an agent collects of a
            // changed card): without it the card, and so the SP, would stay
            // faulted in a subsystem built from a descriptor.
            auto* state = dynamic_cast<QW_PCMCIAState*>(object);
            if (state == nullptr) continue;
            // On a changed state, the card's device state is derived again from its CRU, card and
            // battery states. After that the state's QW_Object part goes to the card, SP and
            // cabinet.
            if (own->UpdatePCMCIAState(*state) == 1) {
                own->UpdateState(QW_PCMCIA::_mapDeviceState(state->GetCRUState(), state->GetCardState(),
                                                             state->GetBatteryState()));
                static_cast<QW_Object&>(*own) = *state;
                _takeStamp(*state);
                static_cast<QW_Object&>(*sp) = *state;
                static_cast<QW_Object&>(cabinet_) = *state;
            }
            consumed.Mark(i);
        }
    }
    // Deletes the marked objects and takes them out of the list; unmarked ones stay for the next
    // merge step.
    consumed.DeleteMarked(objects);
}
