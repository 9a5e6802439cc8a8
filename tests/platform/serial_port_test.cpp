// The termios serial port, against a pseudo-terminal whose master side
// plays the far end of the line.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::SerialPort;
using platform::SerialSettings;

// Opens a pseudo-terminal pair: the port under test opens the slave by Path, while the test reads
// and writes the master as the far end of the line.
class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        ::grantpt(master_);
        ::unlockpt(master_);
        char name[128] = {};
        ::ptsname_r(master_, name, sizeof name);
        // ptsname_r fills name only after unlockpt has made the slave openable; name starts
        // zeroed, so path_ is empty if the call fails.
        path_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    const std::string& Path() const { return path_; }
    int Master() const { return master_; }
    // Closing the master hangs up the line for the slave. master_ becomes -1 so the destructor
    // does not close it again.
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void Send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Collects up to n bytes, waiting at most 2 seconds for each batch. Each read asks only for
    // what is still missing. It returns early with what it has on a time-out or end of file, so a
    // short answer fails the comparison instead of hanging.
    std::vector<uint8_t> Take(size_t n) {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            uint8_t buf[256];
            ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (r <= 0) break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};

// Every byte value a terminal might otherwise act on.
std::vector<uint8_t> AwkwardBytes() {
    return {0x00, 0x01, 0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x1C, 0x7F, 0xFF, 0x0A};
}

// A port that never opened reports EBADF, negated from Read, Write and WaitReadable and positive
// from Purge and the settings calls, while Close still returns 0.
TEST(SerialPort, OpenFailureAndClosedPort) {
    SerialPort port;
    EXPECT_EQ(port.Open("/nonexistent/tty"), ENOENT);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Descriptor(), -1);
    uint8_t b;
    EXPECT_EQ(port.Read(&b, 1), -EBADF);
    EXPECT_EQ(port.Write(&b, 1, 10), -EBADF);
    EXPECT_EQ(port.WaitReadable(0), -EBADF);
    EXPECT_EQ(port.Purge(), EBADF);
    SerialSettings s;
    EXPECT_EQ(port.GetSettings(s), EBADF);
    EXPECT_EQ(port.SetSettings(s), EBADF);
    EXPECT_EQ(port.Close(), 0);
}

TEST(SerialPort, OpensRawSoEveryByteGoesThroughUnchanged) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.Path()), 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(port.Descriptor(), &t), 0);
    // The port must be raw: no line editing, no echo and no signal characters. VMIN and VTIME are
    // both 0, so a read returns at once with whatever is there.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    const std::vector<uint8_t> bytes = AwkwardBytes();
    EXPECT_EQ(port.Write(bytes.data(), bytes.size(), 1000), static_cast<long>(bytes.size()));
    EXPECT_EQ(pty.Take(bytes.size()), bytes);

    pty.Send(bytes);
    std::vector<uint8_t> got(bytes.size());
    size_t have = 0;
    // Reads in pieces until all bytes have arrived or a one-second wait finds nothing.
    while (have < got.size() && port.WaitReadable(1000) == 1) {
        long n = port.Read(got.data() + have, got.size() - have);
        ASSERT_GE(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(got, bytes);
}

TEST(SerialPort, ReadsNeverWaitAndWaitsAreBounded) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.Path()), 0);
    uint8_t buf[8];
    // With nothing received, Read returns 0 at once. WaitReadable(50) returns 0 after its time;
    // the 45 ms lower bound allows for timer rounding.
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.WaitReadable(50), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(45));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    pty.Send({0x42});
    EXPECT_EQ(port.WaitReadable(1000), 1);
    EXPECT_EQ(port.Read(buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 0x42);
}

TEST(SerialPort, PurgeDropsWhatWasReceived) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.Path()), 0);
    pty.Send({1, 2, 3});
    ASSERT_EQ(port.WaitReadable(1000), 1);
    // Purge(true, false) discards received input only, and the following Read finds nothing left.
    EXPECT_EQ(port.Purge(true, false), 0);
    uint8_t buf[8];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_EQ(port.Purge(false, false), 0);
    EXPECT_EQ(port.Purge(), 0);
}

TEST(SerialPort, Settings) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.Path()), 0);
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400}) {
        SerialSettings want;
        want.baudRate = rate;
        ASSERT_EQ(port.SetSettings(want), 0) << rate;
        // got starts with values unlike the defaults, so every field checked must have been
        // written by GetSettings.
        SerialSettings got;
        got.baudRate = 0;
        got.xonXoff = true;
        ASSERT_EQ(port.GetSettings(got), 0);
        EXPECT_EQ(got.baudRate, rate);
        EXPECT_EQ(got.dataBits, 8);
        EXPECT_FALSE(got.parity);
        EXPECT_EQ(got.stopBits, 1);
        EXPECT_FALSE(got.rtsCtsFlow);
        EXPECT_FALSE(got.xonXoff);
    }
    // (A pseudo-terminal always keeps 8 data bits and no parity.)
    SerialSettings other;
    other.stopBits = 2;
    other.xonXoff = true;
    ASSERT_EQ(port.SetSettings(other), 0);
    SerialSettings got;
    ASSERT_EQ(port.GetSettings(got), 0);
    EXPECT_EQ(got.stopBits, 2);
    EXPECT_TRUE(got.xonXoff);
    SerialSettings odd;
    odd.baudRate = 12345;
    // A rate outside the supported list is refused with EINVAL.
    EXPECT_EQ(port.SetSettings(odd), EINVAL);
}

TEST(SerialPort, ExclusiveWhileOpen) {
    PtyPair pty;
    SerialPort first;
    ASSERT_EQ(first.Open(pty.Path()), 0);
    SerialPort second;
    if (::geteuid() != 0) {
        EXPECT_EQ(second.Open(pty.Path()), EBUSY);  // root may always open
    }
    second.Close();
    ASSERT_EQ(first.Close(), 0);
    EXPECT_EQ(second.Open(pty.Path()), 0);
}

TEST(SerialPort, HangUpIsAFailureNotSilence) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.Path()), 0);
    // Once the master is closed, WaitReadable reports -EIO instead of 0, so a hang-up is not
    // mistaken for a quiet line.
    pty.CloseMaster();
    uint8_t b = 0;
    EXPECT_LE(port.Read(&b, 1), 0);
    EXPECT_EQ(port.WaitReadable(1000), -EIO);
}

TEST(SerialPort, NonTerminalOpensButHasNoSettings) {
    char path[] = "/tmp/qrvx-serial-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    SerialPort port;
    // A regular file opens like a port, but both settings calls fail with ENOTTY.
    EXPECT_EQ(port.Open(path), 0);
    SerialSettings s;
    EXPECT_EQ(port.GetSettings(s), ENOTTY);
    EXPECT_EQ(port.SetSettings(s), ENOTTY);
    port.Close();
    ::unlink(path);
}

}  // namespace
