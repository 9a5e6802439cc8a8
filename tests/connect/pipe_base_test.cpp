// The pipe base: when a command opens and closes the connection, and which
// error wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/qw_pipe.h"
#include "connect/qw_scsi_commands.h"
#include "foundation/qw_revision.h"

namespace {

// Origin and description both carry the given word, so a test can tell from GetDescription which
// step's error came back.
QW_DebugErrorMessage Err(const char* what) { return QW_ConnectError(what, what); }

class FakePipe : public QW_Pipe {
public:
    using QW_Pipe::QW_Pipe;

    // Default results count as success: after a default open IsOK() is 1, which lets a kept-open
    // pipe skip later opens.
    QW_DebugErrorMessage openResult, sendResult, closeResult;
    std::vector<std::string> calls;
    bool open = false;

    QW_DebugErrorMessage ExecuteModeSense(QW_ModePage&) override { return {}; }
    QW_DebugErrorMessage ExecuteModeSelect(QW_ModePage&) override { return {}; }
    QW_DebugErrorMessage UploadDump(const std::string&, int, int) override { return {}; }
    QW_DebugErrorMessage CruBlockRead(const std::string&, int, int, int) override { return {}; }
    QW_DebugErrorMessage DownloadFirmare(std::istream&, int, int, const QW_DiskMap*) override { return {}; }
    QW_DebugErrorMessage RebootSP(int) override { return {}; }
    // ExecuteCommand learns from this flag whether a kept-open pipe still needs opening.
    int IsClosed() override { return open ? 0 : 1; }

protected:
    QW_DebugErrorMessage _sendCommand(QW_PipeCommand&) override {
        calls.push_back("send");
        return sendResult;
    }
    QW_DebugErrorMessage _openPipe() override {
        calls.push_back("open");
        // The fake counts as open only if the open it reports succeeded.
        open = openResult.IsOK() == 1;
        return openResult;
    }
    QW_DebugErrorMessage _closePipe() override {
        calls.push_back("close");
        open = false;
        return closeResult;
    }
};

TEST(PipeBase, Errors) {
    QW_DebugErrorMessage e = QW_ConnectError("Origin::Op()", "what", 1, 2, 3, 4);
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_STREQ(e.GetApplicationAndRevision(),
                 "@(#)dovaravovi Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:07");
    EXPECT_STREQ(e.GetErrorOrigination(), "Origin::Op()");
    EXPECT_STREQ(e.GetDescription(), "what");
    EXPECT_EQ(e.GetDebugValue4(), 4u);
    int v[5] = {9, 9, 9, 9, 9};
    // QW_ConnectRevision fills all five ints, overwriting the 9s with 3, 2, 0, 0, 0.
    QW_ConnectRevision(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{3, 2, 0, 0, 0}));
}

TEST(PipeBase, OpenAndCloseAroundEveryCommandWhenNotKeptOpen) {
    struct Case {
        const char* what;
        bool openFails, sendFails, closeFails;
        std::vector<std::string> calls;
        const char* result;  // description of the result
    } cases[] = {
        {"all well", false, false, false, {"open", "send", "close"}, "No error"},
        {"open fails: nothing sent, nothing closed", true, false, false, {"open"}, "open"},
        {"send and close fail: the send error", false, true, true, {"open", "send", "close"}, "send"},
        {"only the close fails: the close error", false, false, true, {"open", "send", "close"}, "close"},
        {"only the send fails", false, true, false, {"open", "send", "close"}, "send"},
    };
    // Rules traced by the cases: a failed open ends the command with the open error; after a
    // successful open the close always runs; a send error wins over a close error, and a close
    // error is returned only when the send succeeded.
    for (const Case& c : cases) {
        // The second argument 0 makes the pipe open and close around each command.
        FakePipe pipe("dev", 0);
        if (c.openFails) pipe.openResult = Err("open");
        if (c.sendFails) pipe.sendResult = Err("send");
        if (c.closeFails) pipe.closeResult = Err("close");
        QW_SendDiagnosticCommand command;
        QW_DebugErrorMessage result = pipe.ExecuteCommand(command);
        EXPECT_EQ(pipe.calls, c.calls) << c.what;
        EXPECT_STREQ(result.GetDescription(), c.result) << c.what;
    }
}

TEST(PipeBase, KeptOpenPipeOpensOnceAndNeverCloses) {
    // With 1 the first command opens and the pipe stays open; later commands find IsClosed 0 and
    // send at once, until ClosePipe closes it.
    FakePipe pipe("dev", 1);
    QW_SendDiagnosticCommand command;
    pipe.ExecuteCommand(command);
    pipe.ExecuteCommand(command);
    EXPECT_EQ(pipe.calls, (std::vector<std::string>{"open", "send", "send"}));
    EXPECT_EQ(pipe.ClosePipe().IsOK(), 1);
    EXPECT_EQ(pipe.calls.back(), "close");
}

TEST(PipeBase, NotKeptOpenOpensEvenWhenOpen) {
    FakePipe pipe("dev", 1);
    QW_SendDiagnosticCommand command;
    pipe.ExecuteCommand(command);
    // Switching keep-open off makes the next command open again though the fake is still open,
    // then close afterwards.
    pipe.SetKeepOpen(0);
    EXPECT_EQ(pipe.GetKeepOpen(), 0);
    pipe.ExecuteCommand(command);
    EXPECT_EQ(pipe.calls, (std::vector<std::string>{"open", "send", "open", "send", "close"}));
}

TEST(PipeBase, DeviceNameAndSpeed) {
    FakePipe pipe("COM1", 1);
    // An empty name is ignored and COM1 stays.
    pipe.SetDeviceName("");
    EXPECT_EQ(pipe.GetDeviceName(), "COM1");
    pipe.SetDeviceName("/dev/ttyS1");
    EXPECT_EQ(pipe.GetDeviceName(), "/dev/ttyS1");
    // SetSpeed reports success without opening, sending or closing anything on this pipe.
    EXPECT_EQ(pipe.SetSpeed(12345).IsOK(), 1);
    EXPECT_TRUE(pipe.calls.empty());
}

}  // namespace
