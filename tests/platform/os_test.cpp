#include "platform/os.h"

#include "platform/local_host.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

TEST(PlatformOs, HostAndProcessIdentity) {
    char buf[256] = {};
    ASSERT_EQ(gethostname(buf, sizeof buf - 1), 0);
    EXPECT_EQ(platform::HostName(), buf);
    EXPECT_FALSE(platform::CanonicalHostName().empty());
    EXPECT_EQ(platform::ProcessId(), static_cast<int>(getpid()));
    EXPECT_EQ(platform::CurrentThreadId(), static_cast<int>(gettid()));
    EXPECT_STREQ(platform::kPathSeparator, "/");
}

TEST(PlatformOs, OneLocalHostQueryGivesWhatTheSeparateQueriesGive) {
    platform::LocalHostIdentity identity = platform::LookUpLocalHost();
    EXPECT_EQ(identity.canonicalName, platform::CanonicalHostName());
    EXPECT_EQ(identity.address, platform::LocalHostAddress());
}

TEST(PlatformOs, UserNameComesFromThePasswordDatabase) {
    passwd* pw = getpwuid(geteuid());
    if (pw == nullptr) {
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
    EXPECT_EQ(platform::CurrentDirectory(), ".");
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(PlatformOs, SystemErrorTexts) {
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(platform::SystemErrorText(99999), "");
    EXPECT_EQ(platform::SystemErrorText(-3), "");
    errno = EINTR;
    EXPECT_EQ(platform::LastError(), EINTR);
}

}  // namespace
