#include "platform/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/name_swap.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::TreeSnapshot;
using Clock = std::chrono::steady_clock;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const std::string& path) {
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string ReadAll(platform::OpenedFile file) {
    platform::BoundedFileBuffer buffer(std::move(file), 1 << 20);
    std::istream stream(&buffer);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The names in a folder that an output left while it was made.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".qrvx-", 0) == 0) left.push_back(name);
    }
    return left;
}

std::string Octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

enum class Outcome { kOpened, kRefused, kFailed };

const char* Name(Outcome o) { return o == Outcome::kOpened ? "opened" : o == Outcome::kRefused ? "refused" : "failed"; }

Outcome Of(const platform::OpenedFile& f) {
    return f.IsOpen() ? Outcome::kOpened : f.Refused() ? Outcome::kRefused : Outcome::kFailed;
}

// A root with a file, a directory, a FIFO, a socket and links inside it,
// and a directory outside it whose contents must never change. Files are
// made under a known umask, whatever the runner's.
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

    testsupport::ScopedUmask umask_{022};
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
                EXPECT_EQ(ReadAll(std::move(in)), "old contents");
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
            for (const std::string& folder : {root_, root_ + "/sub"}) {
                EXPECT_EQ(Temporaries(folder).size(), 0u) << "an output leaves no temporary name";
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

// Beneath a root an output that replaces a file is a new file, renamed over
// the name before a byte is written: the old file keeps its bytes for
// whoever holds it (or another name of it), and the new file is no more
// open than the old one.
TEST_F(FileAccessTest, AnOutputThatReplacesAFileIsANewFile) {
    SetRoot();
    const std::string file = root_ + "/file";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    platform::OpenedFile out = platform::OpenOutputFile("file");
    ASSERT_TRUE(out.IsOpen());
    EXPECT_EQ(Read(file), "") << "the name names the new file at once";
    EXPECT_EQ(platform::WriteAll(out.Descriptor(), "new", 3), 0);
    out = platform::OpenedFile();
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u) << "a private file stays private";
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(ReadAll(platform::OpenedFile::Open(held)), "old contents");
    EXPECT_EQ(Temporaries(root_).size(), 0u);
}

// The mode of an output beneath a root: the bits a new file gets (the asked
// mode less the umask) that the regular file it replaces also has; all of
// them for a new name.
TEST_F(FileAccessTest, AReplacingOutputIsNeverMoreOpenThanTheFileItReplaces) {
    struct ModeCase {
        mode_t umask;
        int replaced;  // the mode of the file the output replaces; -1: none
        mode_t asked;
        int expected;
    };
    const std::vector<ModeCase> cases = {
        {022, 0600, 0644, 0600},
        {022, 0640, 0644, 0640},
        {022, 0604, 0644, 0604},
        {022, 0644, 0644, 0644},
        {022, 0666, 0644, 0644},  // never more open than a new file either
        {022, 0777, 0644, 0644},
        {022, 0400, 0644, 0400},  // still written: the descriptor is open for it
        {022, 0000, 0644, 0000},
        {022, -1, 0644, 0644},
        {077, 0644, 0644, 0600},
        {077, 0640, 0644, 0600},
        {077, 0400, 0644, 0400},
        {077, -1, 0644, 0600},
        {002, 0666, 0644, 0644},
        {022, 0644, 0600, 0600},  // a caller's narrower mode (a private dump)
        {022, 0640, 0600, 0600},
        {022, 0604, 0600, 0600},
    };
    SetRoot();
    const std::string name = root_ + "/sub/out";
    for (const ModeCase& c : cases) {
        const std::string replaced = c.replaced < 0 ? "nothing" : Octal(c.replaced);
        SCOPED_TRACE("umask " + Octal(c.umask) + ", replaced " + replaced + ", asked " +
                     Octal(c.asked));
        ::unlink(name.c_str());
        if (c.replaced >= 0) {
            Write(name, "old");
            ASSERT_EQ(::chmod(name.c_str(), static_cast<mode_t>(c.replaced)), 0);
        }
        testsupport::ScopedUmask mask(c.umask);
        platform::OpenedFile out =
            platform::OpenOutputFile("sub/out", platform::OutputMode::kReplace, c.asked);
        ASSERT_TRUE(out.IsOpen()) << std::strerror(out.Error());
        EXPECT_EQ(testsupport::FileMode(name), c.expected) << "from the moment the name shows it";
        EXPECT_EQ(platform::WriteAll(out.Descriptor(), "new", 3), 0);
        out = platform::OpenedFile();
        EXPECT_EQ(testsupport::FileMode(name), c.expected);
        EXPECT_EQ(Temporaries(root_ + "/sub").size(), 0u);
    }
}

// Without a root an existing file is emptied in place, its mode untouched;
// a new file only (with a root or without) gets the asked mode less the
// umask, whatever else is around.
TEST_F(FileAccessTest, OutsideTheReplaceBeneathARootTheModeIsTheSystems) {
    const std::string file = root_ + "/file";
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        testsupport::ScopedUmask mask(077);
        platform::OpenedFile out = platform::OpenOutputFile(file);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(platform::WriteAll(out.Descriptor(), "new", 3), 0);
    }
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "emptied, not replaced";
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(Read(file), "new");

    for (bool root : {false, true}) {
        SCOPED_TRACE(root ? "with a root" : "without a root");
        if (root) SetRoot();
        for (mode_t mask : {022, 077}) {
            const std::string name = root_ + "/sub/fresh";
            ::unlink(name.c_str());
            testsupport::ScopedUmask scoped(mask);
            EXPECT_TRUE(platform::OpenOutputFile(name, platform::OutputMode::kCreateNew).IsOpen());
            EXPECT_EQ(testsupport::FileMode(name), static_cast<int>(0644 & ~mask));
        }
    }
}

// A hostile user beneath the root puts, in turn, a new hard link to a file
// outside and a regular file in one name's place, as fast as it can and, in
// between, holding each state for longer than an open here takes, while
// outputs and inputs name it, through both ways of resolving: the outside
// file (no other name inside) is never opened for writing, never read and
// never changes. The race goes on until each kind was done and refused
// many times (a proof that both states were met), two seconds at least.
TEST_F(FileAccessTest, ASwapRaceNeverReachesTheFileOutside) {
    ASSERT_EQ(::unlink((root_ + "/hardvictim").c_str()), 0);
    const std::string victim = outside_ + "/victim";
    SetRoot();
    testsupport::FileWatch watch(victim);
    ASSERT_EQ(watch.Writes(), 0);
    const std::string output(512, 'a');
    constexpr int kEnough = 10;
    int written = 0, read = 0, failed = 0, readOutside = 0;
    int refused[2] = {0, 0};  // outputs, inputs
    {
        testsupport::NameSwapper swapper(root_ + "/sub/image", victim, "inside file");
        const Clock::time_point start = Clock::now();
        auto enough = [&] {
            return Clock::now() - start >= std::chrono::seconds(2) && written >= kEnough && read >= kEnough &&
                   refused[0] >= kEnough && refused[1] >= kEnough && swapper.RegularSwaps() >= 100 &&
                   swapper.LinkSwaps() >= 100;
        };
        for (int turn = 0; !enough() && Clock::now() - start < std::chrono::seconds(60); ++turn) {
            const bool out = turn % 2 == 0;
            platform::ForceComponentWalkForTesting(turn % 4 >= 2);
            const Clock::time_point opening = Clock::now();
            platform::OpenedFile file = out ? platform::OpenOutputFile("sub/image")
                                            : platform::OpenInputFile("sub/image", 1 << 20);
            swapper.Took(Clock::now() - opening);
            if (!file.IsOpen()) {
                ++(file.Refused() ? refused[out ? 0 : 1] : failed);
                continue;
            }
            if (out) {
                ++written;
                EXPECT_EQ(platform::WriteAll(file.Descriptor(), output.data(), output.size()), 0);
            } else {
                ++read;
                if (ReadAll(std::move(file)) == "keep") ++readOutside;
            }
        }
        swapper.Stop();
        // Each state of the name was met many times, or the race proved nothing.
        EXPECT_GE(swapper.RegularSwaps(), 100u);
        EXPECT_GE(swapper.LinkSwaps(), 100u);
    }
    EXPECT_GE(written, kEnough);
    EXPECT_GE(read, kEnough);
    EXPECT_GE(refused[0], kEnough) << "outputs";
    EXPECT_GE(refused[1], kEnough) << "inputs";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readOutside, 0);
    EXPECT_EQ(watch.Writes(), 0) << "the outside file is never opened for writing";
    EXPECT_EQ(watch.Reads(), 0) << "nor read";
    EXPECT_EQ(watch.Changed(), "");
    EXPECT_EQ(Temporaries(root_ + "/sub").size(), 0u);
}

// An output whose name becomes a directory between the first look and the
// rename fails there: its file made under a temporary name goes too.
TEST_F(FileAccessTest, AnOutputThatFailsAtTheRenameLeavesNothing) {
    SetRoot();
    const std::string name = root_ + "/sub/flip";
    std::atomic<bool> stop{false};
    // Each state is held a moment (a sleep): on a single CPU a flipper that
    // never sleeps gets few turns, and its directory was never met by an
    // open (0 refusals in 60,000 opens).
    std::thread flipper([&] {
        while (!stop.load()) {
            ::mkdir(name.c_str(), 0755);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            ::rmdir(name.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // At least a second, and on until a refusal came, however slow the
    // machine (bounded all the same).
    int refused = 0;
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(1) ||
           (refused == 0 && Clock::now() - start < std::chrono::seconds(30))) {
        platform::OpenedFile out = platform::OpenOutputFile("sub/flip");
        if (out.Refused()) ++refused;
        if (out.IsOpen()) ::unlink(name.c_str());
    }
    stop.store(true);
    flipper.join();
    EXPECT_GT(refused, 0);
    EXPECT_EQ(Temporaries(root_ + "/sub").size(), 0u);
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
