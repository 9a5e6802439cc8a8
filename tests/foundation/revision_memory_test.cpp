/*
 * Checks the fixed revision banners and numbers of three libraries, and the out-of-memory path,
 * which ends the process with exit status 255 whether or not a handler is installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/qw_memory.h"
#include "foundation/qw_revision.h"

namespace {

TEST(Revision, BannersAndNumbers) {
    EXPECT_STREQ(QW_RaidWhatString(),
                 "@(#)zoreduv++ Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:17");
    EXPECT_STREQ(QW_UtilWhatString(),
                 "@(#)libqwutil Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:12");
    EXPECT_STREQ(QW_ConnectWhatString(),
                 "@(#)dovaravovi Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:07");
    using Fill = void (*)(int&, int&, int&, int&, int&);
    // The three revision functions share one signature, so one loop checks that each fills 3, 2,
    // 0, 0, 0; the starting 9s prove that every output is written.
    const Fill fills[] = {&QW_RaidRevision, &QW_UtilRevision, &QW_ConnectRevision};
    for (Fill f : fills) {
        int v[5] = {9, 9, 9, 9, 9};
        f(v[0], v[1], v[2], v[3], v[4]);
        EXPECT_EQ(v[0], 3);
        EXPECT_EQ(v[1], 2);
        EXPECT_EQ(v[2], 0);
        EXPECT_EQ(v[3], 0);
        EXPECT_EQ(v[4], 0);
    }
}

// Writes a marker to standard error for the death test to match.
void StderrHandler() { std::fputs("handled\n", stderr); }

TEST(OutOfMemoryDeathTest, DefaultHandlerEndsWithStatusMinusOne) {
    // On POSIX an exit status of -1 reaches the parent as 255, hence the test name.
    EXPECT_EXIT(HandleOutOfMemory(), testing::ExitedWithCode(255), "");
}

TEST(OutOfMemoryDeathTest, InstalledHandlerRunsBeforeTheEnd) {
    // The handler's "handled" must appear on stderr and the process must still exit with 255, so
    // an installed handler runs first but does not prevent the exit.
    EXPECT_EXIT(
        {
            QW_SetOutOfMemoryHandler(&StderrHandler);
            HandleOutOfMemory();
        },
        testing::ExitedWithCode(255), "handled");
}

}  // namespace
