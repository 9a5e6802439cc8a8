#include "platform/file_access.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::TreeSnapshot;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const std::string& path) {
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

enum class Outcome { kOpened, kRefused, kFailed };

const char* Name(Outcome o) { return o == Outcome::kOpened ? "opened" : o == Outcome::kRefused ? "refused" : "failed"; }

Outcome Of(const platform::OpenedFile& f) {
    return f.IsOpen() ? Outcome::kOpened : f.Refused() ? Outcome::kRefused : Outcome::kFailed;
}

// A root with a file, a directory, a FIFO, a socket and links inside it,
// and a directory outside it whose contents must never change.
class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = top_.File("root");
        outside_ = top_.File("outside");
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside_.c_str(), 0755), 0);
        root_ = std::filesystem::canonical(root_).string();
        ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root_ + "/dir").c_str(), 0755), 0);
        Write(root_ + "/file", "old contents");
        Write(outside_ + "/victim", "keep");
        ASSERT_EQ(::symlink((outside_ + "/victim").c_str(), (root_ + "/link").c_str()), 0);
        ASSERT_EQ(::symlink("file", (root_ + "/inlink").c_str()), 0);
        ASSERT_EQ(::symlink(outside_.c_str(), (root_ + "/sublink").c_str()), 0);
        ASSERT_EQ(::symlink("sub", (root_ + "/insublink").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (root_ + "/dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo((root_ + "/fifo").c_str(), 0644), 0);
        // A second name, inside the root, of a file outside it.
        ASSERT_EQ(::link((outside_ + "/victim").c_str(), (root_ + "/hardvictim").c_str()), 0);
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = root_ + "/socket";
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
        before_ = TreeSnapshot(outside_);
    }
    void TearDown() override {
        platform::ClearFileRoot();
        platform::ForceComponentWalkForTesting(false);
        platform::SetFileRefusalLog(nullptr);
        EXPECT_EQ(TreeSnapshot(outside_), before_) << "nothing outside the root changes";
    }
    void SetRoot() {
        std::string why;
        ASSERT_TRUE(platform::SetFileRoot(root_, why)) << why;
    }

    TempDir top_;
    std::string root_, outside_;
    std::map<std::string, std::string> before_;
};

struct Case {
    std::string path;  // "@" stands for the root's absolute path, "#" for the outside folder's
    Outcome output;
    Outcome input;
};

std::string Expand(std::string path, const std::string& root, const std::string& outside) {
    if (!path.empty() && path[0] == '@') path = root + path.substr(1);
    if (!path.empty() && path[0] == '#') path = outside + path.substr(1);
    return path;
}

// The names a client may send, beneath a root, both through the one-call
// resolution and through the component walk.
TEST_F(FileAccessTest, NamesBeneathTheRoot) {
    using O = Outcome;
    const std::vector<Case> cases = {
        {"file", O::kOpened, O::kOpened},
        {"./sub/../file", O::kOpened, O::kOpened},
        {"@/file", O::kOpened, O::kOpened},
        {"@//sub/./new", O::kOpened, O::kFailed},
        {"sub/new", O::kOpened, O::kFailed},
        {"missing/new", O::kFailed, O::kFailed},
        {"", O::kRefused, O::kRefused},
        {std::string("file\0../../x", 12), O::kRefused, O::kRefused},
        {"link", O::kRefused, O::kRefused},
        {"inlink", O::kRefused, O::kRefused},
        {"dangling", O::kRefused, O::kRefused},
        {"sublink/victim", O::kRefused, O::kRefused},
        {"sublink/new", O::kRefused, O::kRefused},
        {"insublink/new", O::kRefused, O::kRefused},
        {"../outside/victim", O::kRefused, O::kRefused},
        {"sub/../../outside/new", O::kRefused, O::kRefused},
        {"..", O::kRefused, O::kRefused},
        {"#/victim", O::kRefused, O::kRefused},
        {"@-other/file", O::kRefused, O::kRefused},  // shares the root's spelling, not its place
        {"/etc/hostname", O::kRefused, O::kRefused},
        {"/dev/zero", O::kRefused, O::kRefused},
        {"fifo", O::kRefused, O::kRefused},
        {"socket", O::kRefused, O::kRefused},
        {"dir", O::kRefused, O::kRefused},
        {"hardvictim", O::kRefused, O::kRefused},
        {"@/hardvictim", O::kRefused, O::kRefused},
        {"@", O::kRefused, O::kRefused},
        {".", O::kRefused, O::kRefused},
    };
    SetRoot();
    std::vector<std::string> logged;
    platform::SetFileRefusalLog([&](const std::string& line) { logged.push_back(line); });
    for (bool walk : {false, true}) {
        platform::ForceComponentWalkForTesting(walk);
        for (const Case& c : cases) {
            const std::string path = Expand(c.path, root_, outside_);
            SCOPED_TRACE((walk ? "walk: " : "one call: ") + path);
            Write(root_ + "/file", "old contents");
            logged.clear();
            platform::OpenedFile in = platform::OpenInputFile(path, 1 << 20);
            EXPECT_STREQ(Name(Of(in)), Name(c.input));
            if (in.IsOpen()) {
                platform::BoundedFileBuffer buffer(std::move(in), 1 << 20);
                std::istream stream(&buffer);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "old contents");
            }
            platform::OpenedFile out = platform::OpenOutputFile(path);
            EXPECT_STREQ(Name(Of(out)), Name(c.output));
            if (out.IsOpen()) {
                EXPECT_EQ(platform::WriteAll(out.Descriptor(), "new", 3), 0);
                out = platform::OpenedFile();
                const std::string placed = path[0] == '/' ? path : root_ + "/" + path;
                EXPECT_EQ(Read(placed), "new") << "an existing file is replaced";
                if (path.find("new") != std::string::npos) {
                    EXPECT_EQ(testsupport::FileMode(placed), 0644);
                    ::unlink(placed.c_str());
                }
            }
            if (out.Refused()) {
                EXPECT_FALSE(out.Why().empty());
                ASSERT_FALSE(logged.empty()) << "a refusal is logged with why";
                EXPECT_NE(logged.back().find(out.Why()), std::string::npos) << logged.back();
            }
        }
    }
    EXPECT_FALSE(testsupport::FileMode(root_ + "/nowhere") >= 0) << "a dangling link is not created through";
}

// Without a root the system resolves the name, but the last component is
// still never a link and only a regular file is opened.
TEST_F(FileAccessTest, WithoutARootOnlyTheAlwaysOnChecksHold) {
    using O = Outcome;
    const std::vector<Case> cases = {
        {"@/file", O::kOpened, O::kOpened},
        {"@/sublink/victim", O::kOpened, O::kOpened},  // a linked directory is the user's own business
        {"@/hardvictim", O::kOpened, O::kOpened},      // and so is a file of several names
        {"@/link", O::kRefused, O::kRefused},
        {"@/fifo", O::kRefused, O::kRefused},
        {"/dev/zero", O::kRefused, O::kRefused},
        {"/dev/null", O::kRefused, O::kRefused},
        {"@/dir", O::kRefused, O::kRefused},
        {"", O::kRefused, O::kRefused},
        {std::string("@/file\0x", 8), O::kRefused, O::kRefused},
    };
    for (const Case& c : cases) {
        const std::string path = Expand(c.path, root_, outside_);
        SCOPED_TRACE(path);
        EXPECT_STREQ(Name(Of(platform::OpenInputFile(path, 100))), Name(c.input));
        // Only probed for writing where writing cannot reach outside.
        if (path.find("victim") == std::string::npos) {
            EXPECT_STREQ(Name(Of(platform::OpenOutputFile(path))), Name(c.output));
        }
    }
}

TEST_F(FileAccessTest, SizeBoundsAndNewFiles) {
    SetRoot();
    EXPECT_TRUE(platform::OpenInputFile("file", 12).IsOpen());
    platform::OpenedFile big = platform::OpenInputFile("file", 11);
    EXPECT_TRUE(big.Refused());
    EXPECT_EQ(big.Error(), EFBIG);

    // A file read through the buffer ends at its bound even when it is longer.
    platform::BoundedFileBuffer buffer(platform::OpenInputFile("file", 100), 3);
    std::istream stream(&buffer);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "old");

    platform::OpenedFile again = platform::OpenOutputFile("file", platform::OutputMode::kCreateNew);
    EXPECT_FALSE(again.Refused());
    EXPECT_EQ(again.Error(), EEXIST);
    EXPECT_EQ(Read(root_ + "/file"), "old contents");
    EXPECT_TRUE(platform::OpenOutputFile("sub/fresh", platform::OutputMode::kCreateNew, 0600).IsOpen());
    EXPECT_EQ(testsupport::FileMode(root_ + "/sub/fresh"), 0600);
}

TEST_F(FileAccessTest, TheRootIsResolvedOnceAndMustBeADirectory) {
    std::string why;
    EXPECT_FALSE(platform::SetFileRoot(root_ + "/file", why));
    EXPECT_FALSE(platform::SetFileRoot(root_ + "/missing", why));
    EXPECT_FALSE(platform::SetFileRoot("", why));
    EXPECT_EQ(platform::FileRoot(), "");
    // A root named through a link is its target: names beneath the link's
    // spelling are outside it.
    ASSERT_TRUE(platform::SetFileRoot(root_ + "/insublink", why)) << why;
    EXPECT_EQ(platform::FileRoot(), root_ + "/sub");
    EXPECT_TRUE(platform::OpenOutputFile(root_ + "/sub/x").IsOpen());
    EXPECT_TRUE(platform::OpenOutputFile(root_ + "/insublink/y").Refused());
    EXPECT_TRUE(platform::OpenOutputFile("z").IsOpen());
    EXPECT_EQ(testsupport::FileMode(root_ + "/sub/z"), 0644) << "a relative name is taken from the root";
}

}  // namespace
