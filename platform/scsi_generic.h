// SCSI pass-through: one command descriptor block sent to a device with its
// data buffer, and the outcome (status byte, sense data, or a transport
// failure as an errno value).
//
// The real transport is the SG_IO ioctl of Linux (/dev/sg*, and block devices
// that accept it). Devices are reached through a ScsiBackend, which tests
// replace with a simulated one (SetScsiBackend), so that no test needs a
// device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class ScsiDirection { kIn, kOut, kNone };

struct ScsiCommand {
    const uint8_t* cdb = nullptr;
    size_t cdbLength = 0;  // 1 to 16
    ScsiDirection direction = ScsiDirection::kNone;
    uint8_t* data = nullptr;  // read into (kIn) or sent from (kOut)
    size_t dataLength = 0;
    unsigned timeoutSeconds = 30;
};

inline constexpr size_t kSenseBufferLength = 32;

struct ScsiOutcome {
    // 0 when the command reached the device and it answered; otherwise the
    // errno value of the transport failure (the rest then means nothing).
    int error = 0;
    uint8_t status = 0;  // SCSI status byte: 0 good, 2 check condition, ...
    uint8_t sense[kSenseBufferLength] = {};  // bytes past senseLength are 0
    size_t senseLength = 0;
    size_t residual = 0;  // data bytes not transferred
};

class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;
    virtual ScsiOutcome Execute(const ScsiCommand& command) = 0;
    // Releases the device: 0 or the errno value. The destructor closes a
    // device that was not closed.
    virtual int Close() = 0;
};

// SCSI address of a logical unit: host adapter, channel (bus), target, LUN.
struct ScsiAddress {
    int host = 0;
    int channel = 0;
    int target = 0;
    int lun = 0;
};

class ScsiBackend {
public:
    virtual ~ScsiBackend() = default;
    // Opens the device at path: 0 and the device, or the errno value.
    virtual int Open(const std::string& path, std::unique_ptr<ScsiDevice>& device) = 0;
    // The path of the SCSI generic device of a unit; empty when there is none.
    virtual std::string FindByAddress(const ScsiAddress& address) = 0;
};

// The backend in use: the SG_IO one unless a test installed another.
ScsiBackend& CurrentScsiBackend();
// Installs a backend (nullptr restores SG_IO); returns the previous one (null
// for SG_IO). Not owned.
ScsiBackend* SetScsiBackend(ScsiBackend* backend);

// The SG_IO backend's parts, visible for tests.
namespace sgio {

// The fields of a finished SG_IO request that decide its outcome.
struct Completion {
    uint8_t status = 0;
    uint16_t hostStatus = 0;
    uint16_t driverStatus = 0;
    uint8_t senseWritten = 0;
    int residual = 0;
};

// Turns a completion into an outcome (sense bytes are copied by the caller):
// an adapter or driver failure becomes a transport error (ETIMEDOUT for a
// time-out, EBUSY for a busy bus, ENXIO for an unreachable unit, else EIO).
ScsiOutcome Interpret(const Completion& completion);

// The generic device under sysfsClassDir (normally /sys/class/scsi_generic)
// whose unit has the address, as "/dev/<name>"; empty when none has.
std::string FindGenericDevice(const ScsiAddress& address, const std::string& sysfsClassDir);

}  // namespace sgio

}  // namespace platform
