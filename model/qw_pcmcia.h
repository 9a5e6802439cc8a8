// The PCMCIA memory card of the 7-slot Pellin SP: a device (type 8) with the
// memory bank the card provides and the card's reported state. Its device
// state is derived from three of the state's values.
#pragma once

#include <string>

#include "model/qw_device.h"
#include "model/qw_memory_bank.h"

class QW_MemoryPartition;

class QW_PCMCIAState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_PCMCIAState)
public:
    QW_PCMCIAState() = default;
    QW_PCMCIAState(int cruState, int statusValue, int flag1, int flag2, int flag3, int cardState, int batteryState,
                   const std::string& text1, const std::string& text2);
    QW_PCMCIAState(const QW_PCMCIAState& other) = default;
    ~QW_PCMCIAState() override = default;

    int GetCRUState() const { return cruState_; }
    int GetStatusValue() const { return statusValue_; }
    int GetFlag1() const { return flag1_; }
    int GetFlag2() const { return flag2_; }
    int GetFlag3() const { return flag3_; }
    int GetCardState() const { return cardState_; }
    int GetBatteryState() const { return batteryState_; }
    std::string GetText1() const { return text1_; }
    std::string GetText2() const { return text2_; }

    int operator=(const QW_PCMCIAState& other);
    void _assign(const QW_PCMCIAState& other);

    static int CRUStateConvert(unsigned int value);      // below 12 kept, else 0
    static int BooleanConvert(unsigned int value);       // 0 or 1 kept, else 0
    static int CardStateConvert(unsigned int value);     // below 5 kept, else 0
    static int BatteryStateConvert(unsigned int value);  // below 4 kept, else 0

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int cruState_ = 0;
    int statusValue_ = 0;
    int flag1_ = 0;
    int flag2_ = 0;
    int flag3_ = 0;
    int cardState_ = 0;
    int batteryState_ = 0;
    std::string text1_;
    std::string text2_;
};

class QW_PCMCIA : public QW_Device {
    QW_DECLARE_PERSISTENT(QW_PCMCIA)
public:
    QW_PCMCIA() : QW_Device(kTypePCMCIA, 0, 0, kStateInvalid) {}
    QW_PCMCIA(int prefix, int suffix, const QW_MemoryBank& bank, const QW_PCMCIAState& state);
    QW_PCMCIA(const QW_PCMCIA& other);
    ~QW_PCMCIA() override = default;

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    int GetDeviceType() const override { return kTypePCMCIA; }
    std::string GetDeviceName() const override;

    QW_MemoryBank* GetMemoryBank() { return &bank_; }
    const QW_PCMCIAState& GetPCMCIAState() const { return state_; }
    int GetTotalSize() const { return bank_.GetTotalSize(); }
    int GetFreeSize() const { return bank_.GetFreeSize(); }
    int GetBankFlag() const { return bank_.GetFlag(); }
    int GetBankType() const { return bank_.GetBankType(); }
    std::string GetBankName() const { return bank_.GetBankName(); }
    int GetNumberOfPartitions() const { return bank_.GetNumberOfPartitions(); }
    // Throws QW_ERROR (reason 1) for an index out of range.
    QW_MemoryPartition GetPartitionAt(unsigned int index) const;
    // A null partition is refused.
    int AddPartition(QW_MemoryPartition* partition) { return bank_.AddPartition(partition); }

    int GetCRUState() const { return state_.GetCRUState(); }
    int GetStatusValue() const { return state_.GetStatusValue(); }
    int GetFlag1() const { return state_.GetFlag1(); }
    int GetFlag2() const { return state_.GetFlag2(); }
    int GetFlag3() const { return state_.GetFlag3(); }
    int GetCardState() const { return state_.GetCardState(); }
    int GetBatteryState() const { return state_.GetBatteryState(); }
    std::string GetText1() const { return state_.GetText1(); }
    std::string GetText2() const { return state_.GetText2(); }

    // The merge: bank, state and device part, then one notification of the card.
    int operator=(const QW_PCMCIA& other);
    void _assign(const QW_PCMCIA& other);
    // Merges of polled parts; the card's own observers are not told.
    int UpdateMemoryBank(const QW_MemoryBank& bank) { return bank_.UpdateMemoryBank(bank); }
    int UpdatePCMCIAState(const QW_PCMCIAState& state) { return state_ = state; }

    // Device state from the card's CRU, card and battery states.
    static int _mapDeviceState(int cruState, int cardState, int batteryState);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    QW_MemoryBank bank_;
    QW_PCMCIAState state_;
};
