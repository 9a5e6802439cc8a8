// Requests that name files on the agent's host (CRU read output, dump
// directory, firmware image), sent to the simulated agent program started
// with a file root: a name that leaves the root, goes through a link, or
// names anything but a regular file is refused with "Unable to open file"
// and touches nothing; a CRU read of a count the command line would not
// send is refused; the names beneath the root work as before, and no name
// renamed beneath the root meanwhile leads the agent to a file outside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_test_util.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_transfer_requests.h"
#include "sim/agent_process.h"
#include "support/loopback_listener.h"
#include "support/name_swap.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

using testsupport::TempDir;
using testsupport::TreeSnapshot;

constexpr char kHost[] = "127.0.0.1";
constexpr char kDevice[] = "sim-dpe";

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SimAgentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        clitest::ForgetLoopbackAgent();  // a manager for the requests, classes for the replies
        root_ = std::filesystem::canonical(top_.Path()).string() + "/root";
        outside_ = std::filesystem::canonical(top_.Path()).string() + "/outside";
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root_ + "/dir").c_str(), 0755), 0);
        Write(outside_ + "/victim", "keep");
        Write(root_ + "/fw.bin", std::string(20000, '\x5a'));
        ASSERT_EQ(::symlink((outside_ + "/victim").c_str(), (root_ + "/link").c_str()), 0);
        ASSERT_EQ(::symlink(outside_.c_str(), (root_ + "/sublink").c_str()), 0);
        ASSERT_EQ(::mkfifo((root_ + "/fifo").c_str(), 0644), 0);
        ASSERT_EQ(::link((outside_ + "/victim").c_str(), (root_ + "/hard").c_str()), 0);
        agent_ = std::make_unique<sim::AgentProcess>(logs_.Path(), std::vector<std::string>{"--file-root", root_});
        ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
    }

    void TearDown() override {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
    }

    std::string Send(const QW_Object& request) { return sim::OnlyErrorOf(sim::ExchangeOnce(agent_->Port(), sim::RequestBytes(request))); }
    std::string ReadCru(const std::string& path, int count = 16) {
        return Send(QW_CruBlockReadRequest(kHost, kDevice, path, kHost, 3, 0, count));
    }
    std::string Upload(const std::string& directory) {
        return Send(QW_UploadDumpRequest(kHost, kDevice, kHost, directory, -1, 4));
    }
    std::string Firmware(const std::string& path) {
        return Send(QW_FirmwareRequest(kHost, kDevice, kHost, path, 0, 0, 0));
    }

    testsupport::TraceCapture trace_;
    TempDir top_;   // holds the root and a folder beside it
    TempDir logs_;  // the agent's port file and log, apart from both
    std::string root_, outside_;
    std::unique_ptr<sim::AgentProcess> agent_;
};

TEST_F(SimAgentFiles, NamesOutsideTheRootOrNotRegularFilesAreRefusedAndTouchNothing) {
    const std::string unable = QW_RAIDXX_GLOBALS::WhyString(25);
    const std::string outOfRange = QW_RAIDXX_GLOBALS::WhyString(1);
    struct Case {
        const char* what;
        char kind;  // c: CRU read, u: dump upload, f: firmware image
        std::string path;
        int count;
        std::string reply;
        const char* logged;  // what the agent's log says why, when a name was refused
    };
    const std::vector<Case> cases = {
        {"link to a file outside", 'c', "link", 16, unable, "it is a symbolic link"},
        {"hard link to a file outside", 'c', "hard", 16, unable, "it is a hard link"},
        {"up and out", 'c', "../outside/new", 16, unable, "it leaves the file root"},
        {"absolute outside", 'c', outside_ + "/victim", 16, unable, "it leaves the file root"},
        {"FIFO", 'c', "fifo", 16, unable, "it is a FIFO"},
        {"device", 'c', "/dev/zero", 16, unable, "it leaves the file root"},
        {"directory", 'c', "dir", 16, unable, "it is a directory"},
        {"NUL in the name", 'c', std::string("new\0/../../outside/victim", 25), 16, unable, "NUL byte"},
        {"through a linked directory", 'c', "sublink/victim", 16, unable, "symbolic link"},
        {"empty", 'c', "", 16, unable, "the name is empty"},
        {"no blocks", 'c', "out.bin", 0, outOfRange, nullptr},
        {"one block too many", 'c', "out.bin", 129, outOfRange, nullptr},
        {"2^31 blocks", 'c', "out.bin", INT32_MIN, outOfRange, nullptr},
        {"dumps up and out", 'u', "../outside", 0, unable, "it leaves the file root"},
        {"dumps outside", 'u', outside_, 0, unable, "it leaves the file root"},
        {"dumps through a linked directory", 'u', "sublink", 0, unable, "symbolic link"},
        {"dumps with a NUL", 'u', std::string("dir\0/..", 7), 0, unable, "NUL byte"},
        {"image outside", 'f', "/etc/hostname", 0, unable, "it leaves the file root"},
        {"image through a link", 'f', "link", 0, unable, "it is a symbolic link"},
        {"image through a hard link", 'f', "hard", 0, unable, "it is a hard link"},
        {"image up and out", 'f', "../outside/victim", 0, unable, "it leaves the file root"},
        {"image FIFO", 'f', "fifo", 0, unable, "it is a FIFO"},
        {"image device", 'f', "/dev/zero", 0, unable, "it leaves the file root"},
        {"image directory", 'f', "dir", 0, unable, "it is a directory"},
        {"image missing", 'f', "missing.bin", 0, unable, "cannot open file 'missing.bin': No such file or directory"},
        {"image empty name", 'f', "", 0, unable, "the name is empty"},
        {"image with a NUL", 'f', std::string("fw.bin\0x", 8), 0, unable, "NUL byte"},
    };
    const std::map<std::string, std::string> before = TreeSnapshot(top_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logged = agent_->Log().size();
        const std::string reply = c.kind == 'c' ? ReadCru(c.path, c.count) : c.kind == 'u' ? Upload(c.path) : Firmware(c.path);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(TreeSnapshot(top_.Path()), before) << "nothing changes, inside the root or out";
        const std::string log = agent_->Log().substr(logged);
        EXPECT_NE(log.find(c.reply), std::string::npos) << log;
        if (c.logged != nullptr) {
            if (std::string(c.logged).rfind("cannot open", 0) != 0) {
                EXPECT_NE(log.find("refused file '"), std::string::npos) << log;
            }
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

TEST_F(SimAgentFiles, NamesBeneathTheRootWorkAsBefore) {
    Write(root_ + "/old.bin", "previous contents");
    EXPECT_EQ(ReadCru("out.bin"), "OK") << agent_->Log();
    EXPECT_EQ(testsupport::ReadFileBytes(root_ + "/out.bin").size(), 8192u);
    EXPECT_EQ(ReadCru(root_ + "/dir/../old.bin", 128), "OK") << agent_->Log();
    EXPECT_EQ(testsupport::ReadFileBytes(root_ + "/old.bin").size(), 65536u) << "an existing file is replaced";
    EXPECT_EQ(ReadCru("dir/one.bin", 1), "OK");
    EXPECT_EQ(testsupport::ReadFileBytes(root_ + "/dir/one.bin").size(), 512u);

    EXPECT_EQ(Upload("dir"), "OK") << agent_->Log();
    EXPECT_EQ(Upload(""), "OK") << "an empty directory is the root" << agent_->Log();
    size_t dumps = 0;
    for (const std::string& where : {root_ + "/dir", root_}) {
        for (const auto& entry : std::filesystem::directory_iterator(where))
            if (entry.path().filename().string().rfind("dump.", 0) == 0) ++dumps;
    }
    EXPECT_EQ(dumps, 4u) << "two dumps in each directory";

    EXPECT_EQ(Firmware("fw.bin"), "OK") << agent_->Log();
    EXPECT_EQ(Firmware(root_ + "/fw.bin"), "OK") << agent_->Log();
    EXPECT_EQ(testsupport::ReadFileBytes(outside_ + "/victim").size(), 4u);
}

// A local user puts, in turn, a new hard link to a file outside the root and
// a regular file in one name's place beneath it, as fast as it can and, in
// between, holding each state for longer than a request takes, while
// requests name it: CRU reads (an output) and firmware downloads (an input)
// in turn, then firmware downloads alone. The outside file is never opened
// for writing, never read and never changes, and each request is done or
// refused as a hard link (or a name renamed while it was opened) is. Each
// race goes on until each kind of request was done and refused a few times
// (a proof that both states of the name were met), three seconds at least.
TEST_F(SimAgentFiles, ASwapRaceNeverReachesTheFileOutside) {
    using Clock = std::chrono::steady_clock;
    const std::string secret = outside_ + "/secret";
    Write(secret, std::string(700, 's'));
    const std::string unable = QW_RAIDXX_GLOBALS::WhyString(25);
    constexpr int kEnough = 5;
    struct Case {
        const char* what;
        std::vector<std::string> kinds;  // in turn
    };
    const std::vector<Case> cases = {
        {"CRU reads and firmware downloads in turn", {"read: ", "firmware: "}},
        {"firmware downloads alone", {"firmware: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FileWatch watch(secret);
        std::map<std::string, int> replies;
        int requests = 0;
        {
            testsupport::NameSwapper swapper(root_ + "/race.bin", secret, std::string(2048, '\x5a'));
            const Clock::time_point start = Clock::now();
            auto enough = [&] {
                if (Clock::now() - start < std::chrono::seconds(3) || swapper.LinkSwaps() < 100) return false;
                for (const std::string& kind : c.kinds)
                    if (replies[kind + "OK"] < kEnough || replies[kind + unable] < kEnough) return false;
                return true;
            };
            for (; !enough() && Clock::now() - start < std::chrono::seconds(50); ++requests) {
                const std::string& kind = c.kinds[static_cast<size_t>(requests) % c.kinds.size()];
                const Clock::time_point sent = Clock::now();
                const std::string reply = kind == "read: " ? ReadCru("race.bin", 1) : Firmware("race.bin");
                swapper.Took(Clock::now() - sent);
                ++replies[kind + reply];
            }
            swapper.Stop();
            EXPECT_GE(swapper.LinkSwaps(), 100u);
        }
        EXPECT_EQ(watch.Writes(), 0) << "the outside file is never opened for writing";
        EXPECT_EQ(watch.Reads(), 0) << "nor read";
        EXPECT_EQ(watch.Changed(), "");
        // Both states of the name were met by each kind of request, or the
        // race proved nothing.
        for (const std::string& kind : c.kinds) {
            EXPECT_GE(replies[kind + "OK"], kEnough) << kind;
            EXPECT_GE(replies[kind + unable], kEnough) << kind;
        }
        EXPECT_EQ(replies.size(), 2 * c.kinds.size()) << "nothing but done or refused, in " << requests << " requests";
    }
    const std::string log = agent_->Log();
    EXPECT_NE(log.find("it is a hard link"), std::string::npos);
}

TEST(SimAgentFileRoot, ARootThatIsNoDirectoryIsAUsageError) {
    TempDir dir;
    Write(dir.File("plain"), "x");
    for (const std::string& root : {dir.File("plain"), dir.File("missing")}) {
        sim::AgentProcess agent(dir.Path(), {"--file-root", root});
        EXPECT_TRUE(agent.Port().empty());
        EXPECT_EQ(agent.ExitStatus(), 2);
        EXPECT_NE(agent.Log().find("file root"), std::string::npos) << agent.Log();
    }
}

// An agent that cannot start says why in the system's words.
TEST(SimAgentStart, APortInUseIsNamedWithTheSystemsReason) {
    TempDir dir;
    testsupport::LoopbackListener taken;
    sim::AgentProcess agent(dir.Path(), {"--port", std::to_string(taken.Port())});
    EXPECT_TRUE(agent.Port().empty());
    EXPECT_EQ(agent.ExitStatus(), 1);
    EXPECT_NE(agent.Log().find("cannot listen on 127.0.0.1: Address already in use"), std::string::npos)
        << agent.Log();
}

}  // namespace
