/*
 * Models a memory card device. QW_PCMCIAState holds the card's reported values and merges by
 * comparing all nine of its fields. QW_PCMCIA owns a memory bank and a state, and computes its
 * device state from the state's CRU, card and battery values when it is constructed. Its merge
 * updates the bank, the state and the device part independently, then makes a single QW_Object
 * assignment if any of them changed. Persistence writes the device part, then the bank as an
 * embedded member, then the state, and restoreGuts reads them back in the same order.
 */
#include "model/qw_pcmcia.h"

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_model_support.h"
#include "model/qw_partition.h"

using qw_model::KeepBelow;

// -------------------------------------------------------------- QW_PCMCIAState

QW_PCMCIAState::QW_PCMCIAState(int cruState, int statusValue, int flag1, int flag2, int flag3, int cardState,
                               int batteryState, const std::string& text1, const std::string& text2)
    : cruState_(cruState),
      statusValue_(statusValue),
      flag1_(flag1),
      flag2_(flag2),
      flag3_(flag3),
      cardState_(cardState),
      batteryState_(batteryState),
      text1_(text1),
      text2_(text2) {}

// Every field counts, including both texts. Any difference copies all nine and returns 1.
int QW_PCMCIAState::operator=(const QW_PCMCIAState& other) {
    if (&other == this) return 0;
    if (cruState_ == other.cruState_ && statusValue_ == other.statusValue_ && flag1_ == other.flag1_ &&
        flag2_ == other.flag2_ && flag3_ == other.flag3_ && cardState_ == other.cardState_ &&
        batteryState_ == other.batteryState_ && text1_ == other.text1_ && text2_ == other.text2_)
        return 0;
    _assign(other);
    return 1;
}

void QW_PCMCIAState::_assign(const QW_PCMCIAState& other) {
    if (&other == this) return;
    cruState_ = other.cruState_;
    statusValue_ = other.statusValue_;
    flag1_ = other.flag1_;
    flag2_ = other.flag2_;
    flag3_ = other.flag3_;
    cardState_ = other.cardState_;
    batteryState_ = other.batteryState_;
    text1_ = other.text1_;
    text2_ = other.text2_;
    QW_Object::operator=(other);
}

// Checks the CRU state against bound 12 with fallback 0. A 0 CRU state is what _mapDeviceState
// maps to the invalid device state.
int QW_PCMCIAState::CRUStateConvert(unsigned int value) {
    return KeepBelow(value, 12, 0, "QW_PCMCIAState::CRUStateConvert: %d");
}

int QW_PCMCIAState::BooleanConvert(unsigned int value) {
    return qw_model::ZeroOrOne(value, "QW_PCMCIAState::BooleanConvert: %d");
}

int QW_PCMCIAState::CardStateConvert(unsigned int value) {
    return KeepBelow(value, 5, 0, "QW_PCMCIAState::CardStateConvert: %d");
}

int QW_PCMCIAState::BatteryStateConvert(unsigned int value) {
    return KeepBelow(value, 4, 0, "QW_PCMCIAState::BatteryStateConvert: %d");
}

void QW_PCMCIAState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // Writes seven integers in this fixed order, then the two texts. restoreGuts unpacks v[0..6]
    // by these same positions.
    for (int v : {cruState_, statusValue_, flag1_, flag2_, flag3_, cardState_, batteryState_})
        out.PutUInt(static_cast<unsigned int>(v));
    out.PutString(text1_);
    out.PutString(text2_);
}

void QW_PCMCIAState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int v[7];
    for (unsigned int& x : v) x = in.GetUInt();
    std::string t1 = in.GetString();
    std::string t2 = in.GetString();
    // All nine values are read before any is stored, so a failed stream leaves the state
    // unchanged.
    if (in.fail()) return;
    cruState_ = CRUStateConvert(v[0]);
    // The status value is stored raw. The three flags and three states pass through their
    // converters.
    statusValue_ = static_cast<int>(v[1]);
    flag1_ = BooleanConvert(v[2]);
    flag2_ = BooleanConvert(v[3]);
    flag3_ = BooleanConvert(v[4]);
    cardState_ = CardStateConvert(v[5]);
    batteryState_ = BatteryStateConvert(v[6]);
    text1_ = std::move(t1);
    text2_ = std::move(t2);
}

// ------------------------------------------------------------------- QW_PCMCIA

QW_PCMCIA::QW_PCMCIA(int prefix, int suffix, const QW_MemoryBank& bank, const QW_PCMCIAState& state)
    : QW_Device(kTypePCMCIA, prefix, suffix,
                _mapDeviceState(state.GetCRUState(), state.GetCardState(), state.GetBatteryState())),
      bank_(bank),
      state_(state) {}

QW_PCMCIA::QW_PCMCIA(const QW_PCMCIA& other) : QW_Device(other), bank_(other.bank_), state_(other.state_) {}

// Reports only the bank's and the state's changes, and only when the card's own stamp is later
// than since. The card itself is not added to the list here.
void QW_PCMCIA::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    if (!(since < GetTimeStamp())) return;
    bank_.CollectChangedObjects(list, since);
    state_.CollectChangedObjects(list, since);
}

std::string QW_PCMCIA::GetDeviceName() const { return QW_RAIDXX_GLOBALS::PCMCIAString(); }

// A null from the bank yields a default-built partition. The result is returned by value, so
// callers cannot change the bank's partition through it.
QW_MemoryPartition QW_PCMCIA::GetPartitionAt(unsigned int index) const {
    QW_MemoryPartition* p = bank_.GetPartitionAt(index);
    return p != nullptr ? *p : QW_MemoryPartition();
}

int QW_PCMCIA::operator=(const QW_PCMCIA& other) {
    if (&other == this) return 0;
    // Uses |= so that all three merges always run. Example: bank 0, state 1, device 0 gives
    // changed 1 and one QW_Object assignment.
    int changed = bank_.UpdateMemoryBank(other.bank_);
    changed |= (state_ = other.state_);
    changed |= QW_Device::operator=(other);
    if (changed != 0) QW_Object::operator=(other);
    return changed != 0 ? 1 : 0;
}

void QW_PCMCIA::_assign(const QW_PCMCIA& other) {
    if (&other == this) return;
    bank_ = other.bank_;
    // The state is copied without comparison through its _assign, while the bank takes a plain
    // assignment.
    state_._assign(other.state_);
    QW_Device::_assign(other);
}

int QW_PCMCIA::_mapDeviceState(int cruState, int cardState, int batteryState) {
    // Zero in any of the three inputs is checked first. So CRU 3 with battery 0 gives invalid, not
    // empty.
    if (cruState == 0 || cardState == 0 || batteryState == 0) {
        QW_Trace("QW_PCMCIA::_mapDeviceState invalid enum:%d %d %d", cruState, cardState, batteryState);
        return kStateInvalid;
    }
    // Examples: CRU 1 or 9 is faulted. CRU 3 is empty whatever the card says. CRU 2 with card 1
    // and battery 1 is present, but with card 2 it is faulted. CRU 12 is traced and invalid.
    switch (cruState) {
        case 1:
        case 9:
            return kStateFaulted;
        case 3:
            return kStateEmpty;
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 11:
            return cardState == 1 && batteryState == 1 ? kStatePresent : kStateFaulted;
        default:
            QW_Trace("QW_PCMCIA::_mapDeviceState enum range err:%d %d %d", cruState, cardState, batteryState);
            return kStateInvalid;
    }
}

void QW_PCMCIA::saveGuts(platform::OutStream& out) const {
    QW_Device::saveGuts(out);
    // The 7-slot SP lists this bank too: within a cabinet it was written
    // with the SP, and the card refers back to it.
    out.PutEmbeddedMember(bank_);
    // The state follows the bank, and restoreGuts reads it only after the bank was read.
    out.PutEmbedded(state_);
}

void QW_PCMCIA::restoreGuts(platform::InStream& in) {
    QW_Device::restoreGuts(in);
    if (in.fail()) return;
    // In a 7-slot cabinet the SP lists this bank before the card is written,
    // so here the stream holds a back reference to the bank itself.
    if (!in.GetEmbeddedMember(bank_)) return;
    in.GetEmbedded(state_);
}
