/*
 * Checks the host, process, user, directory and error-text queries of the platform layer against
 * the answers got straight from the C library, the resolver and the kernel. ResolverAnswer builds
 * the expected local host identity with two separate getaddrinfo calls. One test swaps in a
 * counting query function through SetAddressQuery to see how many resolver calls the identity
 * functions make, then puts the previous function back. The thread-id test also forks and judges
 * the child only by its exit status.
 */
#include "platform/os.h"

#include "platform/local_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(PlatformOs, HostAndProcessIdentity) {
    char buf[256] = {};
    // One byte is held back so the zeroed buffer stays NUL-terminated even when the name fills it,
    // since a truncated name from gethostname need not be terminated.
    ASSERT_EQ(gethostname(buf, sizeof buf - 1), 0);
    EXPECT_EQ(platform::HostName(), buf);
    EXPECT_FALSE(platform::CanonicalHostName().empty());
    EXPECT_EQ(platform::ProcessId(), static_cast<int>(getpid()));
    EXPECT_EQ(platform::CurrentThreadId(), static_cast<int>(gettid()));
    EXPECT_STREQ(platform::kPathSeparator, "/");
}

// The resolver asked directly, as the identity functions are meant to ask
// it: the canonical name (else the host name) and the first IPv4 address.
platform::LocalHostIdentity ResolverAnswer() {
    char buf[256] = {};
    platform::LocalHostIdentity expected;
    // With no host name nothing can be resolved, so expected stays default-constructed and the
    // test then demands the same from LookUpLocalHost.
    if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return expected;
    expected.canonicalName = buf;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* info = nullptr;
    // The first query only asks for the canonical name; a missing or empty one keeps the plain
    // host name set above.
    if (getaddrinfo(buf, nullptr, &hints, &info) == 0 && info != nullptr) {
        if (info->ai_canonname != nullptr && info->ai_canonname[0] != '\0') expected.canonicalName = info->ai_canonname;
        freeaddrinfo(info);
    }
    // The hints are cleared so the canonical-name flag does not carry over; this query is limited
    // to IPv4 and only its first result is formatted.
    hints = addrinfo{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    info = nullptr;
    if (getaddrinfo(buf, nullptr, &hints, &info) == 0 && info != nullptr) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(info->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) expected.address = text;
        freeaddrinfo(info);
    }
    return expected;
}

// The id is kept per thread after the first ask: another thread, and the
// one thread of a forked child, must still see their own.
TEST(PlatformOs, ThreadIdIsEachThreadsOwnAlsoAfterFork) {
    const int mine = platform::CurrentThreadId();
    ASSERT_EQ(mine, static_cast<int>(gettid()));
    int other = 0, otherKernel = -1;
    std::thread([&] {
        other = platform::CurrentThreadId();
        otherKernel = static_cast<int>(gettid());
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, mine);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports only through its exit code: 0 when its cached id matches its own kernel
    // thread id, 1 otherwise.
    if (child == 0) _exit(platform::CurrentThreadId() == static_cast<int>(gettid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Neither the other thread nor the fork may change what the parent thread gets back.
    EXPECT_EQ(platform::CurrentThreadId(), mine);
}

TEST(PlatformOs, OneLocalHostQueryGivesWhatTheSeparateQueriesGive) {
    const platform::LocalHostIdentity expected = ResolverAnswer();
    platform::LocalHostIdentity identity = platform::LookUpLocalHost();
    EXPECT_EQ(identity.canonicalName, expected.canonicalName);
    EXPECT_EQ(identity.address, expected.address);
    EXPECT_EQ(platform::CanonicalHostName(), expected.canonicalName);
    EXPECT_EQ(platform::LocalHostAddress(), expected.address);
}

int g_queries = 0;
// Counts each call, then forwards to getaddrinfo so the results stay those of the system resolver.
int CountingQuery(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    ++g_queries;
    return getaddrinfo(node, service, hints, result);
}

TEST(PlatformOs, LocalHostQueriesGoThroughTheInstalledResolver) {
    // SetAddressQuery returns the function it replaced, which is installed again at the end so
    // later tests use the usual resolver.
    platform::AddressQuery previous = platform::SetAddressQuery(&CountingQuery);
    g_queries = 0;
    platform::LookUpLocalHost();
    EXPECT_EQ(g_queries, 1);  // name and address from one query
    // LocalHostAddress alone adds one more query, so nothing from the earlier lookup is reused.
    platform::LocalHostAddress();
    EXPECT_EQ(g_queries, 2);
    EXPECT_EQ(platform::SetAddressQuery(previous), &CountingQuery);
}

TEST(PlatformOs, UserNameComesFromThePasswordDatabase) {
    passwd* pw = getpwuid(geteuid());
    if (pw == nullptr) {
        // With no password entry for the effective user, UserName gives an empty string.
        EXPECT_EQ(platform::UserName(), "");
    } else {
        EXPECT_EQ(platform::UserName(), pw->pw_name);
    }
}

TEST(PlatformOs, CurrentDirectoryFollowsChdir) {
    std::string before = platform::CurrentDirectory();
    char tmpl[] = "/tmp/qrvx-cwd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    EXPECT_EQ(platform::CurrentDirectory(), tmpl);
    // A directory removed under our feet cannot be read back.
    ASSERT_EQ(rmdir(tmpl), 0);
    // The fallback for a current directory that cannot be read is ".", not an empty string.
    EXPECT_EQ(platform::CurrentDirectory(), ".");
    // The working directory is process-wide, so it is restored for the tests that follow.
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(PlatformOs, SystemErrorTexts) {
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
    // Numbers with no system text, too large or negative, give an empty string.
    EXPECT_EQ(platform::SystemErrorText(99999), "");
    EXPECT_EQ(platform::SystemErrorText(-3), "");
    // LastError reads errno as it stands at the moment of the call.
    errno = EINTR;
    EXPECT_EQ(platform::LastError(), EINTR);
}

}  // namespace
