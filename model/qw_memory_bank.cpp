/*
 * Implements a memory bank's persistent state and the bank that wraps it together with a list of
 * partition pointers it does not own. QW_BankState holds type, name, sizes, flag and suffix;
 * QW_MemoryBank forwards its getters and initializers to it and saves and restores it as an
 * embedded record, so the partitions never reach the stream. Type, flag and suffix read back are
 * range-checked through the shared helpers before being stored.
 */
#include "model/qw_memory_bank.h"

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_device.h"
#include "foundation/qw_error.h"
#include "model/qw_model_support.h"
#include "model/qw_partition.h"

// ---------------------------------------------------------------- QW_BankState

QW_BankState::QW_BankState() : name_(QW_RAIDXX_GLOBALS::GetMemoryBankAsString(kInvalid)) {}

QW_BankState::QW_BankState(int type, int totalSize, int freeSize, int flag, int suffix)
    : type_(type),
      name_(QW_RAIDXX_GLOBALS::GetMemoryBankAsString(type)),
      totalSize_(totalSize),
      freeSize_(freeSize),
      flag_(flag),
      suffix_(suffix) {}

void QW_BankState::InitializeLocation(int /*prefix*/, int suffix) {
    if (suffix_ != 0) QW_Trace("QW_BankState::InitializeLocation: %d", suffix_);
    suffix_ = suffix;
}

void QW_BankState::InitializeType(int type) {
    if (type_ != 0) QW_Trace("QW_BankState::InitializeType: %d", type_);
    type_ = type;
}

int QW_BankState::operator=(const QW_BankState& other) {
    if (&other == this) return 0;
    // Every field, the name included, is compared; any difference copies them all and reports 1.
    if (type_ == other.type_ && name_ == other.name_ && totalSize_ == other.totalSize_ &&
        freeSize_ == other.freeSize_ && flag_ == other.flag_ && suffix_ == other.suffix_)
        return 0;
    _assign(other);
    return 1;
}

void QW_BankState::_assign(const QW_BankState& other) {
    if (&other == this) return;
    type_ = other.type_;
    name_ = other.name_;
    totalSize_ = other.totalSize_;
    freeSize_ = other.freeSize_;
    flag_ = other.flag_;
    suffix_ = other.suffix_;
    QW_Object::operator=(other);
}

int QW_BankState::_memBankConvert(unsigned int value) {
    // The bank kinds are those of the memory partitions, and so is the trace.
    return qw_model::KeepBelow(value, 7, 0, "QW_MemoryPartition::_memBankConvert: %d");
}

int QW_BankState::_booleanConvert(unsigned int value) {
    // A read value of 2 is traced and becomes 0, where NonZero would have given 1.
    return qw_model::ZeroOrOne(value, "QW_BankState::_booleanConvert: %d");
}

void QW_BankState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(type_));
    out.PutString(name_);
    out.PutUInt(static_cast<unsigned int>(totalSize_));
    out.PutUInt(static_cast<unsigned int>(freeSize_));
    out.PutUInt(static_cast<unsigned int>(flag_));
    out.PutUInt(static_cast<unsigned int>(suffix_));
}

void QW_BankState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int type = in.GetUInt();
    std::string name = in.GetString();
    unsigned int total = in.GetUInt();
    unsigned int free = in.GetUInt();
    unsigned int flag = in.GetUInt();
    unsigned int suffix = in.GetUInt();
    // Nothing is stored unless all six values were read.
    if (in.fail()) return;
    type_ = _memBankConvert(type);
    // The name is kept as read, not rebuilt from the type, so a type converted to 0 can sit beside
    // the stored name.
    name_ = std::move(name);
    // Sizes come back as int without a range check.
    totalSize_ = static_cast<int>(total);
    freeSize_ = static_cast<int>(free);
    flag_ = _booleanConvert(flag);
    suffix_ = QW_Device::DeviceSuffixConvert(suffix);
}

// --------------------------------------------------------------- QW_MemoryBank

QW_MemoryBank::QW_MemoryBank(int type, int totalSize, int freeSize, int flag, int suffix)
    : state_(type, totalSize, freeSize, flag, suffix) {}

QW_MemoryBank::QW_MemoryBank(const QW_MemoryBank& other) : QW_Object(other), state_(other.state_) {}

QW_MemoryBank::~QW_MemoryBank() { partitions_.clear(); }

void QW_MemoryBank::InitializeLocation(int prefix, int suffix) { state_.InitializeLocation(prefix, suffix); }

void QW_MemoryBank::InitializeType(int type) {
    state_.InitializeType(type);
    // Only partitions whose GetBank() is 0 are given the type through InitializeParent; the others
    // keep theirs.
    for (QW_MemoryPartition* p : partitions_)
        if (p->GetBank() == 0) p->InitializeParent(type);
}

int QW_MemoryBank::AddPartition(QW_MemoryPartition* partition) {
    if (partition == nullptr) {
        QW_Trace("QW_MemoryBank::AddPartition: NULL POINTER %d", GetNumberOfPartitions());
        return GetNumberOfPartitions();
    }
    partitions_.push_back(partition);
    return GetNumberOfPartitions();
}

QW_MemoryPartition* QW_MemoryBank::GetPartitionAt(unsigned int index) const {
    if (index >= partitions_.size()) {
        uint32_t count = static_cast<uint32_t>(partitions_.size());
        // The origin is the one callers have always matched on.
        QW_RaiseError("QW_Cabinet::GetPartitionAt", 1, index, count, 0, 0, "QW_MemoryBank::GetPartitionAt: %d %d",
                      static_cast<int>(index), static_cast<int>(count));
    }
    return partitions_[index];
}

QW_MemoryBank& QW_MemoryBank::operator=(const QW_MemoryBank& other) {
    if (&other == this) return *this;
    // _assign copies unconditionally, unlike the state's comparing operator=, so this assignment
    // always takes the other bank's object part too.
    state_._assign(other.state_);
    QW_Object::operator=(other);
    return *this;
}

int QW_MemoryBank::UpdateMemoryBank(const QW_MemoryBank& other) {
    if (&other == this) return 0;
    // The state's operator= returns 1 only when some field differed and was copied; only then is
    // the object part taken from the other bank.
    int changed = (state_ = other.state_);
    if (changed == 1) QW_Object::operator=(other);
    return changed;
}

void QW_MemoryBank::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // Only the state is written; the partition pointers are left out.
    out.PutEmbedded(state_);
}

void QW_MemoryBank::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    in.GetEmbedded(state_);
}
