// QW_Cabinet: the abstract enclosure. It embeds the polled cabinet state and
// lists, in a fixed order, the devices that its concrete class holds as
// members; everything that walks a cabinet generically goes through this
// list. The list does not own the devices.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "foundation/qw_object.h"
#include "foundation/qw_trace.h"
#include "model/qw_cabinet_state.h"

class QW_Device;
class QW_DiskDevice;
class QW_ERROR;
class QW_SubsystemLink;

class QW_Cabinet : public QW_Object {
public:
    QW_Cabinet();
    explicit QW_Cabinet(int prefix);
    QW_Cabinet(int prefix, int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState);
    // Copies the object part, the state and the parent; the device list
    // starts empty (the concrete copy registers its own devices).
    QW_Cabinet(const QW_Cabinet& other);
    ~QW_Cabinet() override = 0;

    // Copies the cabinet state and the time stamp (observers notified); the
    // device list and the parent are left alone.
    QW_Cabinet& operator=(const QW_Cabinet& other);

    virtual int IsFaulted() const;
    virtual std::vector<std::string> GetFaultStrings() const;
    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;

    int GetPrefix() const { return state_.GetPrefix(); }
    unsigned int GetNumberOfDevices() const { return static_cast<unsigned int>(devices_.size()); }
    // Throws QW_ERROR: reason 1 for an index beyond the list, 4 for a null entry.
    QW_Device* GetDeviceAt(unsigned int index) const;
    std::string GetEnclosureName() const;
    int IsRackmount() const { return state_.IsRackmount(); }
    std::string GetSerialNumber() const { return state_.GetSerialNumber(); }
    int GetConnectionState() const { return state_.GetConnectionState(); }
    const QW_CabinetState& GetCabinetState() const { return state_; }
    // The subsystem that holds the cabinet (not owned).
    QW_SubsystemLink* GetParent() const { return parent_; }
    void SetParent(QW_SubsystemLink* subsystem) { parent_ = subsystem; }

    // Appends the device and makes this cabinet its parent; the new count.
    unsigned int AddDevice(QW_Device* device);
    void ClearDevices() { devices_.clear(); }

    // Merges a polled state; 1 when it changed.
    int UpdateCabinet(const QW_CabinetState& polled);
    std::vector<QW_DiskDevice*> GetUnformattedDisks() const;
    QW_ERROR FlashLEDs(int on);
    QW_ERROR TestErrorHandling();

    // The cabinet part: the object part, the state, the number of devices
    // and each device in list order. Restoring reads each device into the
    // one already listed at its position; a stream that lists more devices
    // than the cabinet holds, or a device of another class, is refused
    // before that device is touched.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

protected:
    // The same merge from another cabinet's state.
    int _updateCabinet(const QW_Cabinet& other);

private:
    QW_CabinetState state_;
    std::vector<QW_Device*> devices_;  // not owned
    QW_SubsystemLink* parent_ = nullptr;  // not owned
};

// Copies a list of devices into member devices (the list constructors of
// every cabinet): a list of another length is traced with its count and the
// number of members, and only what fits is copied; a null entry is traced
// with its index and skipped. Each copy takes the entry's location too.
template <class T, size_t N, class Entry>
void QW_CopyDeviceList(std::array<T, N>& members, const std::vector<Entry*>& list, const std::string& countTrace,
                       const std::string& nullTrace) {
    if (list.size() != N) QW_Trace("%s %d %d", countTrace.c_str(), static_cast<int>(list.size()), static_cast<int>(N));
    const size_t n = list.size() < N ? list.size() : N;
    for (size_t i = 0; i < n; ++i) {
        if (list[i] == nullptr) {
            QW_Trace("%s %d", nullTrace.c_str(), static_cast<int>(i));
            continue;
        }
        members[i]._assign(*list[i]);
    }
}
