/*
 * Installs a fixed local identity and a fixed clock for each object's lifetime; each destructor
 * reinstalls what its constructor replaced, so nested instances must end in reverse order of
 * creation.
 */
#include "support/fixed_identity.h"

#include <utility>

#include "platform/time.h"

namespace testsupport {

namespace {
// Shared by every FixedClock, so Set on any of them moves them all.
int64_t g_fixedNow = 0;
int64_t FixedNow() { return g_fixedNow; }
}  // namespace

FixedIdentity::FixedIdentity(std::string host, std::string address, std::string user)
    : host_(std::move(host)), address_(std::move(address)), user_(std::move(user)) {
    previous_ = QW_LocalIdentity::Install(this);
}

FixedIdentity::~FixedIdentity() { QW_LocalIdentity::Install(previous_); }

FixedClock::FixedClock(int64_t unixSeconds) {
    g_fixedNow = unixSeconds;
    previous_ = platform::SetClock(&FixedNow);
}

FixedClock::~FixedClock() { platform::SetClock(previous_); }

void FixedClock::Set(int64_t unixSeconds) { g_fixedNow = unixSeconds; }

}  // namespace testsupport
