/*
 * Opens a pty master and keeps it open for the object's lifetime; the slave's name becomes the
 * path, left empty if any step fails.
 */
#include "support/silent_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace testsupport {

SilentLine::SilentLine() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
        if (const char* name = ::ptsname(master_)) path_ = name;
    }
}

SilentLine::~SilentLine() {
    if (master_ >= 0) ::close(master_);
}

}  // namespace testsupport
