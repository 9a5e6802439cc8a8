/*
 * Keeps one terminal descriptor opened raw, non-blocking and exclusive, and maps SerialSettings to
 * and from termios through the kSpeeds table. SerialPort's Read, WaitReadable and Write each build
 * a temporary SerialDescriptor on its descriptor, so a port and a bare descriptor share the same
 * poll and retry loops. Open must come first: every other call on a closed port gives EBADF, or
 * returns 0 for Close.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

struct Speed {
    int rate;
    speed_t code;
};

// Rates missing here make SetSettings give EINVAL, and GetSettings reports them as 0.
const Speed kSpeeds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
};

bool SpeedCode(int rate, speed_t& code) {
    for (const Speed& s : kSpeeds) {
        if (s.rate == rate) {
            code = s.code;
            return true;
        }
    }
    return false;
}

// A code outside the table, such as B50, gives 0.
int SpeedRate(speed_t code) {
    for (const Speed& s : kSpeeds) {
        if (s.code == code) return s.rate;
    }
    return 0;
}

// Raw mode: no line editing, no echo, no translation of any byte, reads that
// return at once (VMIN 0, VTIME 0), the modem lines ignored.
void MakeRaw(termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// Returns 1 when ready, 0 on time-out, or a negative errno. A negative ms polls once without
// waiting instead of blocking forever.
int PollFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -errno;
        if (r == 0) return 0;
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // The line is gone; what it delivered before may still be read.
            int pending = 0;
            // Only a read wait looks for leftover bytes. A hang-up with 5 bytes still queued gives
            // 1, so they can be read; with none queued it gives -EIO.
            if (events == POLLIN && ::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0) return 1;
            return -EIO;
        }
        // Wake-ups that report none of the requested events count as not ready.
        return (p.revents & events) != 0 ? 1 : 0;
    }
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path) {
    Close();
    // O_NONBLOCK keeps the open from waiting on modem lines and makes reads return at once.
    // O_NOCTTY keeps the port from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        // Exclusive use, as long as this descriptor is open.
        if (::ioctl(fd, TIOCEXCL) < 0 && errno != ENOTTY) {
            // errno is saved before close can overwrite it.
            int code = errno;
            ::close(fd);
            return code;
        }
        MakeRaw(t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    // A device that is not a terminal opens all the same; its settings fail later.
    fd_ = fd;
    return 0;
}

int SerialPort::Close() {
    if (fd_ < 0) return 0;
    ::ioctl(fd_, TIOCNXCL);
    int r = ::close(fd_);
    // The descriptor is forgotten even when close fails, so a second Close returns 0.
    fd_ = -1;
    return r < 0 ? errno : 0;
}

int SerialPort::Purge(bool input, bool output) {
    if (fd_ < 0) return EBADF;
    if (!input && !output) return 0;
    // For example, input alone gives TCIFLUSH, and both give TCIOFLUSH.
    int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(fd_, queue) < 0 ? errno : 0;
}

long SerialDescriptor::Write(const uint8_t* data, size_t size, int timeoutMs) {
    if (fd_ < 0) return -EBADF;
    if (size == 0) return 0;
    int ready = PollFor(fd_, POLLOUT, timeoutMs);
    // A time-out (0) or a poll error returns without writing anything.
    if (ready <= 0) return ready;
    for (;;) {
        ssize_t n = ::write(fd_, data, size);
        // A short count is possible; the caller writes the rest.
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        // If the line fills between the poll and the write, the result is 0, the same as a
        // time-out.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -errno;
    }
}

long SerialDescriptor::Read(uint8_t* data, size_t size) {
    if (fd_ < 0) return -EBADF;
    if (size == 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, data, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -errno;
    }
}

int SerialDescriptor::WaitReadable(int ms) {
    if (fd_ < 0) return -EBADF;
    return PollFor(fd_, POLLIN, ms);
}

long SerialPort::Write(const uint8_t* data, size_t size, int timeoutMs) {
    // The temporary wrapper does not own fd_, so nothing is closed when it goes away.
    return SerialDescriptor(fd_).Write(data, size, timeoutMs);
}

long SerialPort::Read(uint8_t* data, size_t size) { return SerialDescriptor(fd_).Read(data, size); }

int SerialPort::WaitReadable(int ms) { return SerialDescriptor(fd_).WaitReadable(ms); }

int SerialPort::GetSettings(SerialSettings& settings) const {
    termios t{};
    if (fd_ < 0) return EBADF;
    if (::tcgetattr(fd_, &t) < 0) return errno;
    // Only the output speed is reported.
    settings.baudRate = SpeedRate(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: settings.dataBits = 5; break;
        case CS6: settings.dataBits = 6; break;
        case CS7: settings.dataBits = 7; break;
        // CS8 and any unexpected size both read as 8.
        default: settings.dataBits = 8; break;
    }
    settings.parity = (t.c_cflag & PARENB) != 0;
    settings.stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
    settings.rtsCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    // Either IXON or IXOFF alone reads as software flow control on.
    settings.xonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
    return 0;
}

int SerialPort::SetSettings(const SerialSettings& settings) {
    if (fd_ < 0) return EBADF;
    speed_t speed;
    if (!SpeedCode(settings.baudRate, speed)) return EINVAL;
    termios t{};
    if (::tcgetattr(fd_, &t) < 0) return errno;
    // Raw mode and immediate reads are set again, so settings changed elsewhere cannot leave the
    // port in line mode.
    MakeRaw(t);
    if (cfsetispeed(&t, speed) < 0 || cfsetospeed(&t, speed) < 0) return errno;
    t.c_cflag &= ~CSIZE;
    switch (settings.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        // A dataBits value outside 5 to 7 gives 8.
        default: t.c_cflag |= CS8; break;
    }
    if (settings.parity) {
        t.c_cflag |= PARENB;
    } else {
        t.c_cflag &= ~PARENB;
    }
    // Any stopBits value other than 2 gives one stop bit.
    if (settings.stopBits == 2) {
        t.c_cflag |= CSTOPB;
    } else {
        t.c_cflag &= ~CSTOPB;
    }
    if (settings.rtsCtsFlow) {
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag &= ~CRTSCTS;
    }
    if (settings.xonXoff) {
        t.c_iflag |= IXON | IXOFF;
    } else {
        // IXANY is cleared only here; enabling flow control leaves it as it was.
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
    }
    return ::tcsetattr(fd_, TCSANOW, &t) < 0 ? errno : 0;
}

}  // namespace platform
