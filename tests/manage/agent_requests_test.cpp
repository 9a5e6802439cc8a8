/*
 * Checks how the revision, host and subsystem-query requests travel on the wire. Each request is
 * stamped as the agent client stamps it, encoded, and compared byte for byte with a golden record
 * built by hand. The golden bytes are then decoded on their own and the rebuilt request's fields
 * are read. The query's two flags travel as 32-bit items of a class-0x43 expansion descriptor, so
 * the tests cover saving twice, a record with no items and a flag value out of range. Copies,
 * assignment and a byte-for-byte round trip through the tool are checked last.
 */
#include "manage/qw_agent_requests.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/qw_expansion.h"
#include "manage/qw_host_connection.h"
#include "request_wire.h"
#include "sim/agent_replies.h"
#include "support/byte_writer.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using requesttest::Encode;
using requesttest::WriteRequestPart;
using testsupport::ByteWriter;
using testsupport::Hex;
using testsupport::TraceCapture;

// Reads one persistent object from the bytes and hands ownership to the caller; the tests then
// dynamic_cast it to the class they expect.
std::unique_ptr<platform::Persistent> Decode(const std::vector<uint8_t>& bytes) {
    platform::InStream in(bytes);
    return in.GetOwnedObject();
}

class AgentRequestsTest : public requesttest::RequestTest {
protected:
    // Stamps a request the way the agent client does before sending it.
    static void Stamp(QW_Request& r) {
        // These three stamps must equal what the golden writers put into the request part. In
        // QueryGolden they follow the host and device names as kUser, 0 and 120, so any other
        // stamp changes the encoded bytes and fails the hex comparison.
        r.SetClientName(requesttest::kUser);
        r.SetClientCode(0);
        r.SetWaitTime(120);
    }

    // The request part with the query's flags as the class-0x43 expansion items.
    static ByteWriter QueryGolden(int32_t sendEventLogs, int32_t pollFirst) {
        // Written field by field in wire order: the record start for class 0x43, two 32-bit
        // values, the expansion descriptor holding sendEventLogs and pollFirst as its two 32-bit
        // items, the stamped request fields, a revision record, and the local host name and
        // address. Calling it with (1, 0) gives the bytes of a query built with sendEventLogs 1
        // and pollFirst 0.
        ByteWriter w;
        w.Begin(0x43).U32(requesttest::kWireNow).U32(1);
        sim::PutDescriptor(w, sim::WireDescriptor{0x43, {}, {sendEventLogs, pollFirst}, {}});
        w.Str("agenthost").Str("sp0").Str(requesttest::kUser).I32(0).U32(120);
        testsupport::RevisionRecord(w, requesttest::kWireNow,
                                    {0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0});
        w.Str(requesttest::kLocalHost).Str(requesttest::kLocalAddress).End();
        return w;
    }
};

TEST_F(AgentRequestsTest, RevisionAndHostRequestsCarryTheRequestPartOnly) {
    QW_RevisionRequest revision("agenthost", "sp0");
    QW_HostRequest host("agenthost", "sp0");
    Stamp(revision);
    Stamp(host);
    // Revision requests are class 0x48 and host requests are class 0x53. Neither adds fields of
    // its own, so each golden record is the shared request part between Begin and End.
    for (auto [object, id] : {std::pair<QW_Request*, uint16_t>{&revision, 0x48}, {&host, 0x53}}) {
        ByteWriter golden;
        golden.Begin(id);
        WriteRequestPart(golden);
        golden.End();
        EXPECT_EQ(Hex(Encode(*object)), Hex(golden.Bytes())) << id;
        EXPECT_EQ(object->ReturnsObjects(), 1);
        EXPECT_EQ(object->GetWaitTime(), 120u);

        // The golden bytes are decoded instead of the encoder's output, so the reader is checked
        // apart from the writer.
        std::unique_ptr<platform::Persistent> back = Decode(golden.Bytes());
        ASSERT_TRUE(back);
        auto* request = dynamic_cast<QW_Request*>(back.get());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->isA(), id);
        EXPECT_EQ(request->GetClientName(), requesttest::kUser);
        EXPECT_EQ(request->GetDeviceName(), "sp0");
        EXPECT_EQ(request->GetRevision()->GetClassLevel(), 93);
    }
}

TEST_F(AgentRequestsTest, QueryFlagsTravelAsExpansionItems) {
    QW_QueryServerSubsystemsRequest query("agenthost", "sp0", 1, 0);
    Stamp(query);
    // The query reports twice its stored wait: 120 is stored after Stamp and 240 is reported. The
    // decoded copy below shows the same pair.
    EXPECT_EQ(query.GetWaitTime(), 240u);
    EXPECT_EQ(Hex(Encode(query)), Hex(QueryGolden(1, 0).Bytes()));
    // Saving again replaces the items instead of adding to them.
    EXPECT_EQ(Hex(Encode(query)), Hex(QueryGolden(1, 0).Bytes()));
    // One descriptor for 0x43 that holds exactly two 32-bit items shows that the second save
    // replaced the first save's items instead of adding two more.
    QW_ExpansionDescriptor* d = query._locateDescriptorByClassID(0x43);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Get32BitCount(), 2);
    EXPECT_EQ(query.ExpansionDescriptorCount(), 1u);

    std::unique_ptr<platform::Persistent> back = Decode(QueryGolden(1, 0).Bytes());
    auto* restored = dynamic_cast<QW_QueryServerSubsystemsRequest*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetSendEventLogs(), 1);
    EXPECT_EQ(restored->GetPollFirst(), 0);
    // The stored wait is the 120 that crossed the wire, and GetWaitTime still doubles it for this
    // class.
    EXPECT_EQ(restored->GetStoredWaitTime(), 120u);
    EXPECT_EQ(restored->GetWaitTime(), 240u);
}

// This 0x43 record holds the request part and no expansion descriptor. It decodes with both flags
// at 1, not 0.
TEST_F(AgentRequestsTest, QueryWithoutItemsKeepsBothFlagsSet) {
    ByteWriter w;
    w.Begin(0x43);
    WriteRequestPart(w);
    w.End();
    std::unique_ptr<platform::Persistent> back = Decode(w.Bytes());
    auto* restored = dynamic_cast<QW_QueryServerSubsystemsRequest*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetSendEventLogs(), 1);
    EXPECT_EQ(restored->GetPollFirst(), 1);
}

// The pollFirst item is 5, which is neither 0 nor 1. The decoded query traces it once and treats
// it as set, while the event-log item of 0 decodes as 0.
TEST_F(AgentRequestsTest, QueryFlagOtherThanZeroOrOneIsTracedAndSet) {
    TraceCapture trace;
    std::unique_ptr<platform::Persistent> back = Decode(QueryGolden(0, 5).Bytes());
    auto* restored = dynamic_cast<QW_QueryServerSubsystemsRequest*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetSendEventLogs(), 0);
    EXPECT_EQ(restored->GetPollFirst(), 1);
    EXPECT_EQ(trace.Count(), 1u);
}

// A copy-constructed query stores 120 from a source whose wait was set to 60, which is twice the
// source's value, while assignment keeps the stored 60. The copy also carries over the
// returned-object list.
TEST_F(AgentRequestsTest, CopiesAndAssignment) {
    QW_QueryServerSubsystemsRequest query("agenthost", "sp0", 0, 1);
    query.SetWaitTime(60);
    QW_HostConnection returned("sp0");
    query.SetReturnedObjects({&returned});
    QW_QueryServerSubsystemsRequest copy(query);
    EXPECT_EQ(copy.GetSendEventLogs(), 0);
    EXPECT_EQ(copy.GetPollFirst(), 1);
    EXPECT_EQ(copy.GetStoredWaitTime(), 120u);  // the source's doubled wait
    QW_ObjectList objects;
    copy.GetReturnedObjects(objects);
    EXPECT_EQ(objects.size(), 1u);

    QW_QueryServerSubsystemsRequest assigned;
    assigned = query;
    EXPECT_EQ(assigned.GetSendEventLogs(), 0);
    EXPECT_EQ(assigned.GetStoredWaitTime(), 60u);

    // Unlike the query and the revision request, a copied host request does not bring the source's
    // returned objects along.
    QW_HostRequest host("agenthost", "sp1");
    host.SetReturnedObjects({&returned});
    QW_HostRequest hostCopy(host);
    hostCopy.GetReturnedObjects(objects);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(hostCopy.GetDeviceName(), "sp1");

    QW_RevisionRequest revision("agenthost", "sp0");
    revision.SetReturnedObjects({&returned});
    QW_RevisionRequest revisionCopy(revision);
    revisionCopy.GetReturnedObjects(objects);
    EXPECT_EQ(objects.size(), 1u);
    // The lists never own: emptying them leaves the object alone.
    revision.SetReturnedObjects({});
    revisionCopy.SetReturnedObjects({});
    query.SetReturnedObjects({});
    copy.SetReturnedObjects({});
    assigned.SetReturnedObjects({});
}

// Unlike Encode's output, these records begin with the stream header, as a whole stream does. The
// query's golden record is appended raw after that header, and the tool must give back each stream
// unchanged.
TEST_F(AgentRequestsTest, GoldenRequestsRoundTripThroughTheTool) {
    for (uint16_t id : {uint16_t{0x48}, uint16_t{0x53}}) {
        ByteWriter w;
        w.Header().Begin(id);
        WriteRequestPart(w);
        w.End();
        EXPECT_TRUE(testsupport::RoundTripsUnchanged(w.Bytes())) << id;
    }
    ByteWriter query;
    query.Header().Raw(QueryGolden(0, 1).Bytes());
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(query.Bytes()));
}

}  // namespace
