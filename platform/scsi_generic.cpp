/*
 * Runs SCSI commands through the Linux SCSI generic (SG_IO) interface and finds units and their
 * inquiry data through sysfs. Backend::Open checks a path through an O_PATH descriptor, reopens
 * that same node and checks its identity again, then wraps the descriptor in an SgDevice.
 * SgDevice::Execute fills an sg_io_hdr, retries the ioctl on EINTR and turns its host, driver and
 * SCSI statuses into a ScsiOutcome through Interpret. Every system call of Open and Execute goes
 * through the System interface, which RealSystem implements with real calls, so another System can
 * stand in. CurrentScsiBackend gives the backend installed by SetScsiBackend, or a process-wide
 * sgio::Backend when none is installed.
 */
#include "platform/scsi_generic.h"

#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

namespace platform {

namespace sgio {

namespace {

// Host (adapter) status values of a finished request.
constexpr uint16_t kHostNoConnect = 1;
constexpr uint16_t kHostBusBusy = 2;
constexpr uint16_t kHostTimeOut = 3;
// Driver status: the low three bits name a failure, 0x08 only says that
// sense data came back.
constexpr uint16_t kDriverFailureMask = 0x07;
constexpr uint16_t kDriverTimeOut = 6;

}  // namespace

// Host status is checked first and wins: any nonzero value ends the call with only an errno set,
// without status, sense or residual. For example, host status 3 gives ETIMEDOUT, and an unlisted
// value such as 7 gives EIO.
ScsiOutcome Interpret(const Completion& completion) {
    ScsiOutcome out;
    if (completion.hostStatus != 0) {
        switch (completion.hostStatus) {
            case kHostNoConnect: out.error = ENXIO; break;
            case kHostBusBusy: out.error = EBUSY; break;
            case kHostTimeOut: out.error = ETIMEDOUT; break;
            default: out.error = EIO; break;
        }
        return out;
    }
    // The mask drops bit 0x08, so driver status 0x08 (sense only) becomes 0 and the command's own
    // status and sense are reported. 0x06 and 0x0E both give ETIMEDOUT, and 0x01 gives EIO.
    uint16_t driver = completion.driverStatus & kDriverFailureMask;
    if (driver != 0) {
        out.error = driver == kDriverTimeOut ? ETIMEDOUT : EIO;
        return out;
    }
    out.status = completion.status;
    // Clipping to kSenseBufferLength keeps Execute's later copy of the sense bytes inside both
    // buffers.
    out.senseLength = completion.senseWritten < kSenseBufferLength ? completion.senseWritten
                                                                   : kSenseBufferLength;
    // A negative residual is reported as 0.
    out.residual = completion.residual > 0 ? static_cast<size_t>(completion.residual) : 0;
    return out;
}

// Each entry's device link is resolved, and its last path component is compared with "H:C:T:L"
// built from the address. Address 2:0:1:0 matches a link ending in "/2:0:1:0" and gives
// "/dev/<entry>". No match, or a directory that cannot be opened, gives an empty string.
std::string FindGenericDevice(const ScsiAddress& address, const std::string& sysfsClassDir) {
    DIR* dir = ::opendir(sysfsClassDir.c_str());
    if (dir == nullptr) return std::string();
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%d:%d:%d:%d", address.host, address.channel,
                  address.target, address.lun);
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // <class dir>/sgN/device links to the unit's directory, named H:C:T:L.
        std::string link = sysfsClassDir + "/" + entry->d_name + "/device";
        char target[PATH_MAX];
        // One byte is kept free because readlink does not terminate the text it writes.
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const char* slash = std::strrchr(target, '/');
        const char* base = slash != nullptr ? slash + 1 : target;
        if (std::strcmp(base, wanted) == 0) {
            found = std::string("/dev/") + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::vector<std::string> ListGenericDevices(const std::string& sysfsClassDir) {
    std::vector<std::pair<unsigned long, std::string>> found;
    DIR* dir = ::opendir(sysfsClassDir.c_str());
    if (dir == nullptr) return {};
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Only entries named "sg" followed by 1 to 10 decimal digits are taken. The length cap
        // bounds the number that strtoul has to parse.
        if (std::strncmp(name, "sg", 2) != 0 || name[2] == '\0' || std::strlen(name) > 12) continue;
        bool digits = true;
        for (const char* c = name + 2; *c != '\0'; ++c) digits = digits && *c >= '0' && *c <= '9';
        if (!digits) continue;
        found.emplace_back(std::strtoul(name + 2, nullptr, 10), std::string("/dev/") + name);
    }
    ::closedir(dir);
    // Pairs sort by number first, so sg10 comes after sg2 rather than before it as text order
    // would place it.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

namespace {

// At most limit bytes of a small (sysfs) file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path, std::size_t limit) {
    std::string bytes;
    // With O_NONBLOCK, opening a FIFO or device node cannot hang, and fstat then rejects anything
    // that is not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return bytes;
    }
    char buffer[256];
    // Reads repeat because each may return fewer bytes. EINTR is retried, and the loop ends at the
    // limit, at end of file or on an error.
    while (bytes.size() < limit) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// "H:C:T:L", four decimal numbers, nothing else.
bool ParseUnitName(const char* name, ScsiAddress& address) {
    // Each field is checked against INT_MAX after every digit, so an overflowing number is
    // refused. "0:0:1:0" gives host 0, channel 0, target 1, lun 0. "0:0:1", "1:0:0:0x", "." and
    // ".." are all refused.
    int* fields[4] = {&address.host, &address.channel, &address.target, &address.lun};
    const char* p = name;
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9') return false;
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > INT_MAX) return false;
        }
        *fields[i] = static_cast<int>(value);
        if (i < 3 && *p++ != ':') return false;
    }
    return *p == '\0';
}

// Standard INQUIRY data put together from the unit's attributes, for a
// system that does not keep the data itself.
std::vector<uint8_t> InquiryFromAttributes(const std::string& unitDir) {
    // 36 bytes with the first 8 zeroed and the rest spaces, so the text fields come out
    // space-padded. Byte 0 takes the low five bits of the type attribute, and byte 4 is 31, which
    // is 36 minus 5.
    std::vector<uint8_t> data(36, ' ');
    std::fill(data.begin(), data.begin() + 8, 0);
    std::string type = ReadSmallFile(unitDir + "/type", 16);
    data[0] = static_cast<uint8_t>(std::atoi(type.c_str()) & 0x1F);
    data[4] = 31;
    struct Field {
        const char* name;
        std::size_t offset;
        std::size_t width;
    } fields[] = {{"vendor", 8, 8}, {"model", 16, 16}, {"rev", 32, 4}};
    bool any = false;
    for (const Field& f : fields) {
        std::string text = ReadSmallFile(unitDir + "/" + f.name, 64);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
        any = any || !text.empty();
        for (std::size_t i = 0; i < f.width && i < text.size(); ++i) data[f.offset + i] = static_cast<uint8_t>(text[i]);
    }
    // When no attribute could be read at all, the result is empty rather than a record of blanks.
    if (!any && type.empty()) data.clear();
    return data;
}

}  // namespace

// Returns ENODEV for a negative host or a missing host<N> entry, and errno for other failures.
// Units are the bus entries that parse as H:C:T:L with this host. Each unit's inquiry data is
// taken from the inquiry file, or rebuilt from the attributes when that file is empty. busCount is
// the highest channel plus one, so units on channels 0 and 2 give 3.
int InquireAdapter(int host, const std::string& sysfsRoot, int& busCount, std::vector<ScsiUnitInquiry>& units) {
    busCount = 0;
    units.clear();
    if (host < 0) return ENODEV;
    struct stat st {};
    const std::string adapter = sysfsRoot + "/class/scsi_host/host" + std::to_string(host);
    if (::stat(adapter.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? ENODEV : errno;
    const std::string devices = sysfsRoot + "/bus/scsi/devices";
    DIR* dir = ::opendir(devices.c_str());
    if (dir == nullptr) return errno;
    while (dirent* entry = ::readdir(dir)) {
        ScsiUnitInquiry unit;
        if (!ParseUnitName(entry->d_name, unit.address) || unit.address.host != host) continue;
        const std::string unitDir = devices + "/" + entry->d_name;
        // The standard data is at most 255 bytes (its length byte plus 5).
        std::string inquiry = ReadSmallFile(unitDir + "/inquiry", 260);
        if (!inquiry.empty()) {
            unit.inquiry.assign(inquiry.begin(), inquiry.end());
        } else {
            unit.inquiry = InquiryFromAttributes(unitDir);
        }
        // A unit counts as claimed when it has a driver entry. lstat looks at the link itself
        // without following it.
        unit.claimed = ::lstat((unitDir + "/driver").c_str(), &st) == 0;
        units.push_back(std::move(unit));
    }
    ::closedir(dir);
    // Host is the same for every unit here, so the order uses channel, target and lun only.
    std::sort(units.begin(), units.end(), [](const ScsiUnitInquiry& a, const ScsiUnitInquiry& b) {
        const ScsiAddress& x = a.address;
        const ScsiAddress& y = b.address;
        return std::tie(x.channel, x.target, x.lun) < std::tie(y.channel, y.target, y.lun);
    });
    for (const ScsiUnitInquiry& unit : units) busCount = std::max(busCount, unit.address.channel + 1);
    return 0;
}

// Character nodes are generic only with major 21. Block nodes are disks only with majors 8, 65–71
// or 128–135, and every other node is kOther.
NodeKind ClassifyNode(mode_t mode, unsigned major) {
    constexpr unsigned kGenericMajor = 21;
    if (S_ISCHR(mode)) return major == kGenericMajor ? NodeKind::kGeneric : NodeKind::kOther;
    if (!S_ISBLK(mode)) return NodeKind::kOther;
    if (major == 8 || (major >= 65 && major <= 71) || (major >= 128 && major <= 135)) return NodeKind::kDisk;
    return NodeKind::kOther;
}

namespace {

class RealCalls : public System {
public:
    int OpenPath(const std::string& path, int& fd) override {
        // O_PATH gives a descriptor without opening the device, so nothing reaches the driver
        // before the node has been checked.
        fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }
    int Identify(int fd, mode_t& mode, dev_t& device, ino_t& inode) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return errno;
        mode = st.st_mode;
        // st_rdev is the device number of the node itself, which Backend::Open compares before and
        // after the real open.
        device = st.st_rdev;
        inode = st.st_ino;
        return 0;
    }
    int OpenDevice(int pathFd, const std::string& path, int& fd) override {
        // Opened through the descriptor, so that the node opened is the one
        // that was looked at, even if the name changed meanwhile; by name
        // only where /proc is missing (the caller checks the node again).
        // Non-blocking, so that a busy unit never makes the open wait; SG_IO
        // itself always waits for the command.
        std::string self = "/proc/self/fd/" + std::to_string(pathFd);
        fd = ::open(self.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return 0;
        int code = errno;
        // The by-name open is tried only when the failure is ENOENT and /proc/self/fd does not
        // exist.
        if (code != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return code;
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }
    int Ioctl(int fd, sg_io_hdr& header) override { return ::ioctl(fd, SG_IO, &header) == 0 ? 0 : errno; }
    int Close(int fd) override { return ::close(fd) == 0 ? 0 : errno; }
};

class SgDevice : public ScsiDevice {
public:
    SgDevice(System& system, int fd) : system_(system), fd_(fd) {}
    ~SgDevice() override { Close(); }

    int Close() override {
        if (fd_ < 0) return 0;
        int code = system_.Close(fd_);
        fd_ = -1;
        return code;
    }

    ScsiOutcome Execute(const ScsiCommand& command) override {
        ScsiOutcome out;
        if (fd_ < 0) {
            out.error = EBADF;
            return out;
        }
        // sg_io_hdr takes a CDB of 1 to 16 bytes and an unsigned transfer length, so other values
        // are refused before the ioctl.
        if (command.cdb == nullptr || command.cdbLength == 0 || command.cdbLength > 16 ||
            command.dataLength > UINT_MAX || (command.dataLength != 0 && command.data == nullptr)) {
            out.error = EINVAL;
            return out;
        }
        uint8_t sense[kSenseBufferLength] = {};
        sg_io_hdr_t h{};
        h.interface_id = 'S';
        h.cmd_len = static_cast<unsigned char>(command.cdbLength);
        h.cmdp = const_cast<unsigned char*>(command.cdb);
        h.mx_sb_len = sizeof sense;
        h.sbp = sense;
        h.dxfer_len = static_cast<unsigned>(command.dataLength);
        h.dxferp = command.data;
        // With no transfer, the length and pointer are cleared so the kernel sees no buffer even
        // if the caller passed one.
        if (command.dataLength == 0 || command.direction == ScsiDirection::kNone) {
            h.dxfer_direction = SG_DXFER_NONE;
            h.dxfer_len = 0;
            h.dxferp = nullptr;
        } else {
            h.dxfer_direction =
                command.direction == ScsiDirection::kIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
        }
        unsigned seconds = command.timeoutSeconds;
        // The conversion saturates: 5 seconds gives 5000 ms, and anything above 4294967 seconds
        // gives UINT_MAX.
        h.timeout = seconds > UINT_MAX / 1000 ? UINT_MAX : seconds * 1000;  // milliseconds
        for (;;) {
            // Any error other than EINTR becomes the outcome's error, with no status or sense.
            int code = system_.Ioctl(fd_, h);
            if (code == 0) break;
            if (code == EINTR) continue;
            out.error = code;
            return out;
        }
        sgio::Completion c;
        c.status = h.status;
        c.hostStatus = h.host_status;
        c.driverStatus = h.driver_status;
        c.senseWritten = h.sb_len_wr;
        c.residual = h.resid;
        out = sgio::Interpret(c);
        // Sense bytes are copied only when Interpret found no error. senseLength has already been
        // clipped to the buffer.
        if (out.error == 0) std::memcpy(out.sense, sense, out.senseLength);
        return out;
    }

private:
    System& system_;
    int fd_;
};

}  // namespace

// One RealCalls per process, created on first use.
System& RealSystem() {
    static RealCalls calls;
    return calls;
}

Backend::Backend(System& system, std::string sysfsClassDir)
    : system_(system), sysfsClassDir_(std::move(sysfsClassDir)) {}

int Backend::Open(const std::string& path, std::unique_ptr<ScsiDevice>& device) {
    // The node is looked at before the device behind it is opened: only
    // SCSI generic and SCSI disk nodes are, and the node opened must be the
    // one looked at.
    int pathFd = -1;
    int code = system_.OpenPath(path, pathFd);
    if (code != 0) return code;
    mode_t mode = 0;
    dev_t node = 0;
    ino_t inode = 0;
    code = system_.Identify(pathFd, mode, node, inode);
    // Only nodes that ClassifyNode places as generic or disk may be opened; anything else gives
    // kErrorNotScsiNode.
    if (code == 0 && ClassifyNode(mode, major(node)) == NodeKind::kOther) code = kErrorNotScsiNode;
    int fd = -1;
    if (code == 0) code = system_.OpenDevice(pathFd, path, fd);
    if (code == 0) {
        mode_t openedMode = 0;
        dev_t opened = 0;
        ino_t openedInode = 0;
        int checked = system_.Identify(fd, openedMode, opened, openedInode);
        // The reopened descriptor must have the same device number and file type as the node that
        // was checked. Otherwise it is closed and kErrorNotScsiNode is returned.
        if (checked != 0 || opened != node || (openedMode & S_IFMT) != (mode & S_IFMT)) {
            system_.Close(fd);
            code = checked != 0 ? checked : kErrorNotScsiNode;
        }
    }
    // Once OpenPath has succeeded, the path descriptor is closed on every outcome.
    system_.Close(pathFd);
    if (code != 0) return code;
    // From here the SgDevice owns fd and closes it in Close or in its destructor.
    device = std::make_unique<SgDevice>(system_, fd);
    return 0;
}

std::string Backend::FindByAddress(const ScsiAddress& address) {
    return FindGenericDevice(address, sysfsClassDir_);
}

std::vector<std::string> Backend::ListGenericDevices() { return sgio::ListGenericDevices(sysfsClassDir_); }

int Backend::InquireAdapter(int host, int& busCount, std::vector<ScsiUnitInquiry>& units) {
    // The sysfs root is fixed at "/sys" here, independent of sysfsClassDir_.
    return sgio::InquireAdapter(host, "/sys", busCount, units);
}

}  // namespace sgio

namespace {

ScsiBackend* g_backend = nullptr;

}  // namespace

ScsiBackend& CurrentScsiBackend() {
    static sgio::Backend sg(sgio::RealSystem());
    // g_backend is not owned here. Setting nullptr through SetScsiBackend brings back the default,
    // and the returned previous pointer lets a caller restore whatever was there before.
    return g_backend != nullptr ? *g_backend : sg;
}

ScsiBackend* SetScsiBackend(ScsiBackend* backend) {
    ScsiBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

}  // namespace platform
