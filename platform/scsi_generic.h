// SCSI pass-through: one command descriptor block sent to a device with its
// data buffer, and the outcome (status byte, sense data, or a transport
// failure as an errno value).
//
// The real transport is the SG_IO ioctl of Linux. It opens only SCSI
// generic nodes (/dev/sg*) and SCSI disk nodes (/dev/sd*): opening a device
// node can itself act on the device (a tape rewinds when it is closed), so
// any other node, and anything that is no device node, is refused before the
// device behind it is opened. Devices are reached through a ScsiBackend,
// which tests replace with a simulated one (SetScsiBackend), so that no test
// needs a device; the SG_IO backend itself makes its system calls through a
// replaceable sgio::System.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sg_io_hdr;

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

// One logical unit of a host adapter as the system lists it.
struct ScsiUnitInquiry {
    ScsiAddress address;
    // A driver has taken the unit (disk, tape, CD-ROM, enclosure, ...).
    bool claimed = false;
    // The unit's standard INQUIRY data as the system keeps it.
    std::vector<uint8_t> inquiry;
};

// What Open gives for a path that is no SCSI generic or SCSI disk node
// ("Wrong medium type" to code that only knows errno values).
inline constexpr int kErrorNotScsiNode = EMEDIUMTYPE;

class ScsiBackend {
public:
    virtual ~ScsiBackend() = default;
    // Opens the device at path: 0 and the device, or the errno value
    // (kErrorNotScsiNode for a node the backend does not open).
    virtual int Open(const std::string& path, std::unique_ptr<ScsiDevice>& device) = 0;
    // The path of the SCSI generic device of a unit; empty when there is none.
    virtual std::string FindByAddress(const ScsiAddress& address) = 0;
    // The paths of every SCSI generic device, in the order of their numbers.
    virtual std::vector<std::string> ListGenericDevices() { return {}; }
    // The units of host adapter `host`, by channel, target and LUN, with the
    // number of its channels (buses) as far as the system tells it: 0, or
    // the errno value (ENODEV when there is no such adapter).
    virtual int InquireAdapter(int host, int& busCount, std::vector<ScsiUnitInquiry>& units) {
        (void)host;
        busCount = 0;
        units.clear();
        return ENOSYS;
    }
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

// Every generic device under sysfsClassDir ("sg" and a number), as
// "/dev/<name>", in the order of the numbers; empty when there is none.
std::vector<std::string> ListGenericDevices(const std::string& sysfsClassDir);

// The units of host adapter `host` under the sysfs tree at sysfsRoot
// (normally /sys): the adapter is class/scsi_host/host<N>, its units are the
// entries H:C:T:L of bus/scsi/devices, each with its "inquiry" data (or, on a
// system without it, the type, vendor, model and rev attributes) and a
// "driver" link when a driver took it. The bus count is one more than the
// highest channel that holds a unit: Linux does not tell an adapter's
// channels otherwise.
int InquireAdapter(int host, const std::string& sysfsRoot, int& busCount, std::vector<ScsiUnitInquiry>& units);

enum class NodeKind { kGeneric, kDisk, kOther };

// Tells a node by its file type and device major number: a character device
// of major 21 is SCSI generic; a block device of major 8, 65 to 71 or 128 to
// 135 is SCSI disk (the majors Linux gives the sd driver); everything else
// (tapes, CD-ROMs, other drivers, files, directories, FIFOs) is other.
NodeKind ClassifyNode(mode_t mode, unsigned major);

// The system calls of the SG_IO backend. Every one returns 0 or the errno
// value.
class System {
public:
    virtual ~System() = default;
    // Opens path without opening the device behind it (O_PATH; links are
    // followed).
    virtual int OpenPath(const std::string& path, int& fd) = 0;
    // The file type, device number and inode of an open descriptor.
    virtual int Identify(int fd, mode_t& mode, dev_t& device, ino_t& inode) = 0;
    // Opens the device behind a descriptor of OpenPath read-write and
    // non-blocking (path is the name it was opened by).
    virtual int OpenDevice(int pathFd, const std::string& path, int& fd) = 0;
    // The SG_IO ioctl.
    virtual int Ioctl(int fd, sg_io_hdr& header) = 0;
    virtual int Close(int fd) = 0;
};

// The real system calls.
System& RealSystem();

// The SG_IO backend; the one in use when no test installed another.
class Backend : public ScsiBackend {
public:
    explicit Backend(System& system, std::string sysfsClassDir = "/sys/class/scsi_generic");
    int Open(const std::string& path, std::unique_ptr<ScsiDevice>& device) override;
    std::string FindByAddress(const ScsiAddress& address) override;
    std::vector<std::string> ListGenericDevices() override;
    int InquireAdapter(int host, int& busCount, std::vector<ScsiUnitInquiry>& units) override;

private:
    System& system_;
    std::string sysfsClassDir_;
};

}  // namespace sgio

}  // namespace platform
