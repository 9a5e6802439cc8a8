// A fixed sending side for tests: the local identity (host name, address,
// user) and the clock, installed while in scope, so that requests and other
// time-stamped objects encode to exactly known bytes.
#pragma once

#include <cstdint>
#include <string>

#include "manage/qw_local_identity.h"

namespace testsupport {

class FixedIdentity : public QW_LocalIdentity {
public:
    FixedIdentity(std::string host = "mgmt.example.com", std::string address = "192.0.2.10",
                  std::string user = "operator");
    ~FixedIdentity() override;
    FixedIdentity(const FixedIdentity&) = delete;
    FixedIdentity& operator=(const FixedIdentity&) = delete;

    std::string HostName() override {
        ++hostNameCalls;
        return host_;
    }
    std::string HostAddress() override {
        ++hostAddressCalls;
        return address_;
    }
    std::string UserName() override { return user_; }

    int hostNameCalls = 0;
    int hostAddressCalls = 0;

private:
    std::string host_;
    std::string address_;
    std::string user_;
    QW_LocalIdentity* previous_;
};

// Time::Now() gives the fixed Unix time while in scope.
class FixedClock {
public:
    explicit FixedClock(int64_t unixSeconds);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    void Set(int64_t unixSeconds);

private:
    int64_t (*previous_)();
};

}  // namespace testsupport
