// The serial pipe against a simulated SP on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "connect/qw_page.h"
#include "connect/qw_serial_commands.h"
#include "connect/qw_sync_pipe.h"
#include "sim/serial_timing.h"
#include "sim/sim_sp.h"
#include "support/trace_capture.h"

namespace {

using sim::Bytes;
using sim::SimSerialLine;
using sim::SimSp;
using Names = std::vector<std::string>;

// Page 0x26 as the SP holds it: code, length, 38 bytes of body.
Bytes Page26() {
    // Drives QW_SyncPipe against a SimSp on a pseudo-terminal and checks the frame names the SP
    // recorded in order, the speed each end settles on, and the pipe's state flags and
    // descriptors. A session opens with AMODE, may switch speed with BAUD, and ends with PMODE on
    // close or destruction; with keep-open 0 each command runs a session of its own. The fixture
    // installs page 0x26 from Page26, and each Page wraps a 48-byte buffer so a test sees which
    // bytes a sense or select writes. BareSyncPipe exposes _sendCommand so a send can be tried on
    // a port never opened.
    Bytes p(40);
    p[0] = 0x26;
    p[1] = 38;
    // Body bytes run from 0x42 to 0x67, so each offset in the buffer holds a distinct value.
    for (size_t i = 2; i < p.size(); ++i) p[i] = static_cast<uint8_t>(0x40 + i);
    return p;
}

class SyncPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        sp_.SetPage(0x26, Page26());
    }

    // A page buffer for page 0x26: 8-byte header and the 40-byte page.
    struct Page {
        // The 0xEE fill marks bytes that no reply has touched.
        Bytes storage = Bytes(48, 0xEE);
        // The 38 and 0x26 match the length and code bytes that Page26 puts first.
        QW_GenericModePage page{storage.data(), 48, 48, 38, 0x26, 0};
    };

    // Members initialize in declaration order, so timing_ exists before sp_ and line_, and sp_
    // before the line that wraps it.
    sim::FastSerialTiming timing_;
    SimSp sp_;
    SimSerialLine line_{sp_};
};

// A pipe whose command sending can be driven without an open.
class BareSyncPipe : public QW_SyncPipe {
public:
    using QW_SyncPipe::_sendCommand;
    using QW_SyncPipe::QW_SyncPipe;
};

TEST_F(SyncPipeTest, SpAnsweringAtOnceAtTheRequestedSpeed) {
    {
        QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
        // Constructing the pipe does not open the port; the first command does.
        EXPECT_EQ(pipe.IsClosed(), 1);
        Page p;
        QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        // The sense leaves the 8 header bytes zero with the 40 page bytes behind them, overwriting
        // all of the 0xEE.
        Bytes want(8, 0);
        Bytes page = Page26();
        want.insert(want.end(), page.begin(), page.end());
        EXPECT_EQ(p.storage, want);
        EXPECT_EQ(pipe.IsClosed(), 0);
        EXPECT_EQ(pipe.IsAmodeDone(), 1);
        // No speed switch: the requested 9600 already matches the SP, so no BAUD frame is sent.
        EXPECT_EQ(pipe.IsSpeedSwitched(), 0);
        EXPECT_EQ(line_.HostBaud(), 9600);
        EXPECT_EQ(pipe.ClosePipe().IsOK(), 1);
        EXPECT_EQ(pipe.IsClosed(), 1);
    }
    EXPECT_EQ(sp_.FrameNames(), (Names{"AMODE", "MODE_SEN", "PMODE"}));
    EXPECT_TRUE(sp_.BaudChanges().empty());
    // After PMODE the SP is out of command mode.
    EXPECT_FALSE(sp_.InCommandMode());
}

TEST_F(SyncPipeTest, FasterSpeedIsNegotiatedAndUndoneOnClose) {
    QW_SyncPipe pipe(line_.DevicePath(), 38400, 1);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    EXPECT_EQ(line_.HostBaud(), 38400);
    EXPECT_EQ(sp_.Baud(), 38400);
    EXPECT_EQ(pipe.IsSpeedSwitched(), 1);
    // The BAUD frame: speed code 5, flag set.
    Bytes sent = line_.Received();
    Bytes baud = {0x01, 0x00, 0x09, 'B', 'A', 'U', 'D', 0x01, 0x51};
    EXPECT_NE(std::search(sent.begin(), sent.end(), baud.begin(), baud.end()), sent.end());
    pipe.ClosePipe();
    // One BAUD raises the speed after AMODE and a second, before PMODE, brings both ends back to
    // 9600.
    EXPECT_EQ(sp_.FrameNames(), (Names{"AMODE", "BAUD", "MODE_SEN", "BAUD", "PMODE"}));
    EXPECT_EQ(sp_.BaudChanges(), (std::vector<int>{38400, 9600}));
    EXPECT_EQ(line_.HostBaud(), 9600);
    EXPECT_FALSE(sp_.InCommandMode());
}

TEST_F(SyncPipeTest, SpListeningAtAnotherSpeedIsFoundAndSwitched) {
    sp_.SetBaud(19200);
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Page p;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
    ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
    // The SP at 19200 never hears the first AMODE at 9600; the retry at 19200 gets through, and
    // the BAUD that follows moves the SP down to the requested 9600.
    EXPECT_EQ(line_.DroppedFrames(), 1);  // the first AMODE, at 9600
    EXPECT_EQ(sp_.BaudChanges(), (std::vector<int>{9600}));
    EXPECT_EQ(line_.HostBaud(), 9600);
    EXPECT_EQ(pipe.IsSpeedSwitched(), 1);
    pipe.ClosePipe();
    // Both ends already talk at 9600: no BAUD on close.
    EXPECT_EQ(sp_.FrameNames(), (Names{"AMODE", "BAUD", "MODE_SEN", "PMODE"}));
}

TEST_F(SyncPipeTest, GarbledAmodeReplyAlsoStartsTheRetry) {
    // A garbled reply is handled like silence and starts the speed retry.
    sp_.QueueRawReply({0x7F, 0x00, 0x08});  // noise at the wrong speed
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Page p;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
    // The SP does sit at 9600, so the retry at 19200 goes unheard; the sense
    // then opens afresh and succeeds.
    EXPECT_EQ(e.IsOK(), 1) << e.GetDescription();
    EXPECT_EQ(line_.DroppedFrames(), 1);
}

TEST_F(SyncPipeTest, SilentSpFailsTheOpenAndLeavesThePortClosed) {
    sp_.SetBaud(4800);  // hears nothing the host sends at 9600 or 19200
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Page p;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::_readTTY()");
    // The silent SP ends in a time-out with 8 as first debug value, and the port is left closed
    // rather than half open.
    EXPECT_STREQ(e.GetDescription(), "Serial port time-out");
    EXPECT_EQ(e.GetDebugValue1(), 8u);
    EXPECT_EQ(pipe.IsClosed(), 1);
    // Two opens (the sense tries twice), each at 9600 and at 19200.
    EXPECT_EQ(line_.DroppedFrames(), 4);
}

TEST_F(SyncPipeTest, ErrReplyToTheSenseIsTriedTwice) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Bytes storage(48);
    QW_GenericModePage page(storage.data(), 48, 48, 38, 0x2B, 0);  // a page the SP lacks
    // The SP answers ERR with code 7 for a page it does not hold; the frames show the first
    // session closed with PMODE and a second AMODE and MODE_SEN tried before the error is
    // returned.
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(page);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::_readTTY() ERROR returned from TRELK");
    EXPECT_STREQ(e.GetDescription(), "Illegal page code");
    EXPECT_EQ(e.GetDebugValue1(), 7u);
    EXPECT_EQ(sp_.FrameNames(), (Names{"AMODE", "MODE_SEN", "PMODE", "AMODE", "MODE_SEN"}));
}

TEST_F(SyncPipeTest, SenseRecoversOnAFreshOpen) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    // The SP ignores the next frame, so the second sense fails once and must reopen to succeed;
    // its bytes then equal the first sense's.
    sp_.QueueSilence();
    Page q;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(q.page);
    EXPECT_EQ(e.IsOK(), 1) << e.GetDescription();
    EXPECT_EQ(q.storage, p.storage);
}

TEST_F(SyncPipeTest, ModeSelectSendsThePageAndReadsTheStatus) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    std::fill(p.storage.begin(), p.storage.begin() + 8, 0);
    // Byte 20 of the buffer is byte 12 of the page, changed so the SP's copy proves the buffer was
    // sent as it stood.
    p.storage[20] = 0x99;
    // What the SP should receive: the 40 page bytes behind the 8-byte header.
    const Bytes sent(p.storage.begin() + 8, p.storage.end());
    ASSERT_EQ(pipe.ExecuteModeSelect(p.page).IsOK(), 1);
    ASSERT_EQ(sp_.Selections().size(), 1u);
    EXPECT_EQ(sp_.Selections()[0].page, sent);
    // The reply overwrote the page: its data from offset 8, status 0 at 10-11.
    EXPECT_EQ(Bytes(p.storage.begin(), p.storage.begin() + 12), Bytes(12, 0));

    // A nonzero status from the select handler must come back as an error with its own origin and
    // description.
    sp_.SetSelectHandler([](uint8_t, const Bytes&) -> uint16_t { return 0x0113; });
    Page q;
    ASSERT_EQ(pipe.ExecuteModeSense(q.page).IsOK(), 1);
    QW_DebugErrorMessage e = pipe.ExecuteModeSelect(q.page);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::ExecuteModeSelect() error");
    EXPECT_STREQ(e.GetDescription(), "The Control byte in the mode select CDB is not zero.");
}

TEST_F(SyncPipeTest, ModeSelectRefusesLengthsOutsideThePage) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    Bytes storage(48);
    // 49 exceeds the 48-byte buffer and 7 is under the 8-byte header; -1 and 70000 fall outside
    // the page as well, and each is refused.
    for (int allocation : {49, 7, -1, 70000}) {
        QW_GenericModePage page(storage.data(), 48, allocation, 0, 0x26, 0);
        QW_DebugErrorMessage e = pipe.ExecuteModeSelect(page);
        EXPECT_STREQ(e.GetDescription(), "Value out of range") << allocation;
        // The allocation is reported as uint32_t, so -1 shows as 4294967295; the buffer length 48
        // is the second debug value.
        EXPECT_EQ(e.GetDebugValue1(), static_cast<uint32_t>(allocation));
        EXPECT_EQ(e.GetDebugValue2(), 48u);
    }
    EXPECT_EQ(pipe.IsClosed(), 1);
    // No refused length reached the port: it stays closed and nothing was sent.
    EXPECT_TRUE(line_.Received().empty());
}

TEST_F(SyncPipeTest, Reboot) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    EXPECT_EQ(pipe.RebootSP(1).IsOK(), 1);  // DRESET, reply read
    EXPECT_EQ(pipe.RebootSP(0).IsOK(), 1);  // RESET, no reply
    pipe.ClosePipe();
    Names names = sp_.FrameNames();
    ASSERT_GE(names.size(), 3u);
    // Both reboots share one session: AMODE once, then DRESET and RESET.
    EXPECT_EQ(Names(names.begin(), names.begin() + 3), (Names{"AMODE", "DRESET", "RESET"}));
}

TEST_F(SyncPipeTest, PipeNotKeptOpenRunsTheWholeSequencePerCommand) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 0);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    EXPECT_EQ(pipe.IsClosed(), 1);
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    // With keep-open 0 each sense is a full AMODE, MODE_SEN, PMODE session and the port is closed
    // between them.
    EXPECT_EQ(sp_.FrameNames(), (Names{"AMODE", "MODE_SEN", "PMODE", "AMODE", "MODE_SEN", "PMODE"}));
}

TEST_F(SyncPipeTest, DestructorClosesTheSession) {
    {
        QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
        Page p;
        ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    }
    // Leaving the scope without ClosePipe still ends the session with PMODE.
    EXPECT_EQ(sp_.FrameNames().back(), "PMODE");
}

TEST_F(SyncPipeTest, OpenFailure) {
    QW_SyncPipe pipe("/nonexistent/ttyQW", 9600, 1);
    Page p;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::_openPipe() error");
    // The description is the errno message with its code, and that code, 2, is also the first
    // debug value.
    EXPECT_STREQ(e.GetDescription(), "No such file or directory (Error code 2)");
    EXPECT_EQ(e.GetDebugValue1(), 2u);
    EXPECT_EQ(pipe.IsClosed(), 1);
}

TEST_F(SyncPipeTest, SetSpeed) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    // 57600 is not among the accepted rates and is refused with EINVAL's text.
    QW_DebugErrorMessage e = pipe.SetSpeed(57600);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::SetSpeed() Unsupported Baud Rate provided.");
    EXPECT_STREQ(e.GetDescription(), "Invalid argument (Error code 22)");
    // A supported rate with no open port fails at tcgetattr, with EBADF as its first debug value.
    e = pipe.SetSpeed(2400);  // no port yet
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::SetSpeed() tcgetattr() failed.");
    EXPECT_EQ(e.GetDebugValue1(), static_cast<uint32_t>(EBADF));
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    // Once the port is open, each supported rate takes effect on the host side of the line.
    for (int rate : {1200, 2400, 4800, 38400}) {
        EXPECT_EQ(pipe.SetSpeed(rate).IsOK(), 1);
        EXPECT_EQ(line_.HostBaud(), rate);
    }
}

TEST_F(SyncPipeTest, SecondDescriptorIsCachedAndClosedWithThePort) {
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 1);
    // Before any open there is no second descriptor to hand out.
    EXPECT_EQ(pipe.GetFileDescriptor(0), -1);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    int port = pipe.GetFileDescriptor(1);
    int second = pipe.GetFileDescriptor(0);
    EXPECT_GE(port, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(second, port);
    // Asking with 7 returns the same cached second descriptor as asking with 0.
    EXPECT_EQ(pipe.GetFileDescriptor(7), second);
    EXPECT_NE(::fcntl(second, F_GETFD), -1);
    pipe.ClosePipe();
    EXPECT_EQ(::fcntl(second, F_GETFD), -1);  // no descriptor of a closed port stays behind
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(pipe.GetFileDescriptor(0), -1);
    EXPECT_EQ(pipe.GetFileDescriptor(1), -1);
    // After a reopen the second descriptor is created again and then cached.
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    int again = pipe.GetFileDescriptor(0);
    EXPECT_GE(again, 0);
    EXPECT_EQ(pipe.GetFileDescriptor(0), again);
}

TEST_F(SyncPipeTest, WritesThatNeverGoThroughEndInATimeOut) {
    BareSyncPipe pipe(line_.DevicePath(), 9600, 1);  // never opened
    QW_ReplyBuffer reply(18);
    QW_AmodeCommand amode(reply);
    // On a port never opened the write does not go through, and the result is the same serial
    // time-out, first debug value 8, that a read gives.
    QW_DebugErrorMessage e = pipe._sendCommand(amode);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::_sendCommand()");
    EXPECT_STREQ(e.GetDescription(), "Serial port time-out");
    EXPECT_EQ(e.GetDebugValue1(), 8u);
}

}  // namespace
