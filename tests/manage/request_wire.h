// Shared pieces of the request tests: a fixed sending side (clock, host,
// user, manager), the hand-written request part of the wire layout, and
// encode/decode of one top-level object record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "platform/persist.h"
#include "support/byte_writer.h"
#include "support/fixed_identity.h"
#include "support/wire_records.h"

namespace requesttest {

// 1998-12-14 07:42:41 UTC, and the same instant as the wire counts it
// (seconds since 1901).
inline constexpr int64_t kUnixNow = 913621361;
inline constexpr uint32_t kWireNow = 3091074161u;

inline const char kLocalHost[] = "mgmt.example.com";
inline const char kLocalAddress[] = "192.0.2.10";
inline const char kUser[] = "operator";

// The values the request part carries in a golden vector.
struct RequestPart {
    std::string host = "agenthost";
    std::string device = "sp0";
    std::string client = kUser;
    int32_t clientCode = 0;
    uint32_t waitTime = 120;
};

// The request part: QW_Object part, host, device, client, client code, wait
// time, revision record, local host name, local address.
inline testsupport::ByteWriter& WriteRequestPart(testsupport::ByteWriter& w, const RequestPart& p = {}) {
    w.ObjectPart(kWireNow).Str(p.host).Str(p.device).Str(p.client).I32(p.clientCode).U32(p.waitTime);
    // The manager's record: application 0.0.0.0.0, the three libraries 3.2.0.0.0.
    testsupport::RevisionRecord(w, kWireNow, {0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0});
    return w.Str(kLocalHost).Str(kLocalAddress);
}

inline std::vector<uint8_t> Encode(const platform::Persistent& object) {
    platform::OutStream out;
    out.PutObject(&object);
    return out.Take();
}

// The sending side every request test runs with.
class RequestTest : public ::testing::Test {
protected:
    RequestTest() { QW_RegisterAllClasses(); }

    testsupport::FixedClock clock_{kUnixNow};
    testsupport::FixedIdentity identity_{kLocalHost, kLocalAddress, kUser};
    QW_RAIDXX manager_;
};

}  // namespace requesttest
