#include "platform/scsi_generic.h"

#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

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
    uint16_t driver = completion.driverStatus & kDriverFailureMask;
    if (driver != 0) {
        out.error = driver == kDriverTimeOut ? ETIMEDOUT : EIO;
        return out;
    }
    out.status = completion.status;
    out.senseLength = completion.senseWritten < kSenseBufferLength ? completion.senseWritten
                                                                   : kSenseBufferLength;
    out.residual = completion.residual > 0 ? static_cast<size_t>(completion.residual) : 0;
    return out;
}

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

}  // namespace sgio

namespace {

class SgDevice : public ScsiDevice {
public:
    explicit SgDevice(int fd) : fd_(fd) {}
    ~SgDevice() override { Close(); }

    int Close() override {
        if (fd_ < 0) return 0;
        int r = ::close(fd_);
        fd_ = -1;
        return r < 0 ? errno : 0;
    }

    ScsiOutcome Execute(const ScsiCommand& command) override {
        ScsiOutcome out;
        if (fd_ < 0) {
            out.error = EBADF;
            return out;
        }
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
        if (command.dataLength == 0 || command.direction == ScsiDirection::kNone) {
            h.dxfer_direction = SG_DXFER_NONE;
            h.dxfer_len = 0;
            h.dxferp = nullptr;
        } else {
            h.dxfer_direction =
                command.direction == ScsiDirection::kIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
        }
        unsigned seconds = command.timeoutSeconds;
        h.timeout = seconds > UINT_MAX / 1000 ? UINT_MAX : seconds * 1000;
        for (;;) {
            if (::ioctl(fd_, SG_IO, &h) == 0) break;
            if (errno == EINTR) continue;
            out.error = errno;
            return out;
        }
        sgio::Completion c;
        c.status = h.status;
        c.hostStatus = h.host_status;
        c.driverStatus = h.driver_status;
        c.senseWritten = h.sb_len_wr;
        c.residual = h.resid;
        out = sgio::Interpret(c);
        if (out.error == 0) std::memcpy(out.sense, sense, out.senseLength);
        return out;
    }

private:
    int fd_;
};

class SgBackend : public ScsiBackend {
public:
    int Open(const std::string& path, std::unique_ptr<ScsiDevice>& device) override {
        // Non-blocking, so that opening a FIFO or a busy unit never waits;
        // SG_IO itself always waits for the command.
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno;
        device = std::make_unique<SgDevice>(fd);
        return 0;
    }
    std::string FindByAddress(const ScsiAddress& address) override {
        return sgio::FindGenericDevice(address, "/sys/class/scsi_generic");
    }
};

ScsiBackend* g_backend = nullptr;

}  // namespace

ScsiBackend& CurrentScsiBackend() {
    static SgBackend sg;
    return g_backend != nullptr ? *g_backend : sg;
}

ScsiBackend* SetScsiBackend(ScsiBackend* backend) {
    ScsiBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

}  // namespace platform
