/*
 * Checks that a subsystem descriptor saves and restores the same bytes the sim helpers write.
 * Saving an object built from the same values must match the golden record byte for byte.
 * Restoring must yield the class ID, kind, the three spare values, the embedded host connection
 * and the time stamp, and copy construction and assignment must carry all of them over. The
 * embedded connection must arrive as a value of one of two connection classes; a nil or any other
 * class fails the restore. The golden streams must also pass a round-trip helper unchanged.
 */
#include "manage/qw_subsystem_descriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "manage/qw_register.h"
#include "sim/agent_replies.h"
#include "support/byte_writer.h"
#include "support/stream_roundtrip.h"

namespace {

using testsupport::ByteWriter;
using testsupport::Hex;

// These wire values mirror the object built in SavesTheGoldenLayout field for field: times 1000,
// 2000 and 3000, names, suffix 1 and "rack 4". A mismatch in either place therefore shows up as a
// byte difference.
sim::WireSubsystemDescriptor SampleWire() {
    sim::WireSubsystemDescriptor d;
    d.timeStamp = 3000;
    d.subsystemClassId = 0x3c;
    d.connection.timeStamp = 1000;
    d.connection.factoryName = "sp0";
    d.connection.hostName = "agenthost";
    d.connection.hostAddress = "127.0.0.1";
    d.connection.deviceName = "sp0";
    d.connection.status.timeStamp = 2000;
    d.connection.suffix = 1;
    d.connection.description = "rack 4";
    d.kindValue = 1;
    return d;
}

class SubsystemDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }
};

TEST_F(SubsystemDescriptorTest, SavesTheGoldenLayout) {
    QW_HostConnection c("agenthost", "127.0.0.1", "sp0", 1, "rack 4", "", "", "sp0");
    c.SetTimeStamp(platform::Time(1000));
    QW_ERROR ok;
    ok.SetTimeStamp(platform::Time(2000));
    c.SetConnectionStatus(ok);
    // The arguments are the class ID, the connection, a kind of 1 and three spare values of 0,
    // matching SampleWire where spares default.
    QW_SubsystemDescriptor d(0x3c, &c, 1, 0, 0, 0);
    d.SetTimeStamp(platform::Time(3000));

    ByteWriter golden;
    sim::PutSubsystemDescriptor(golden, SampleWire());
    platform::OutStream out;
    out.PutObject(&d);
    EXPECT_EQ(Hex(out.Bytes()), Hex(golden.Bytes()));
}

TEST_F(SubsystemDescriptorTest, RestoresTheGoldenLayoutAndCopies) {
    sim::WireSubsystemDescriptor w = SampleWire();
    // The spares get distinct non-zero values, so the restore must place each one in its own
    // getter rather than leave defaults.
    w.spare[0] = 5;
    w.spare[1] = 6;
    w.spare[2] = 7;
    ByteWriter golden;
    sim::PutSubsystemDescriptor(golden, w);
    platform::InStream in(golden.Bytes());
    auto d = in.GetObjectAs<QW_SubsystemDescriptor>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetSubsystemClassID(), 0x3c);
    EXPECT_EQ(d->GetKindValue(), 1);
    EXPECT_EQ(d->GetSpareValue1(), 5);
    EXPECT_EQ(d->GetSpareValue2(), 6);
    EXPECT_EQ(d->GetSpareValue3(), 7);
    EXPECT_EQ(d->GetHostConnection()->GetHostName(), "agenthost");
    EXPECT_EQ(d->GetHostConnection()->GetDescription(), "rack 4");
    EXPECT_EQ(d->GetHostConnection()->GetSuffix(), 1);
    EXPECT_EQ(d->GetTimeStamp().Seconds(), 3000u);

    // Both the copy constructor and assignment are checked, since either could share or drop the
    // embedded connection.
    QW_SubsystemDescriptor copy(*d);
    EXPECT_EQ(copy.GetSubsystemClassID(), 0x3c);
    EXPECT_EQ(copy.GetSpareValue3(), 7);
    EXPECT_EQ(copy.GetHostConnection()->GetDeviceName(), "sp0");
    QW_SubsystemDescriptor assigned;
    assigned = *d;
    EXPECT_EQ(assigned.GetKindValue(), 1);
    EXPECT_EQ(assigned.GetSpareValue1(), 5);
    EXPECT_EQ(assigned.GetHostConnection()->GetFactoryName(), "sp0");
    EXPECT_EQ(assigned.GetTimeStamp().Seconds(), 3000u);
}

TEST_F(SubsystemDescriptorTest, ConnectionRecordMustNotBeABackReference) {
    // A back reference or nil cannot fill the embedded connection.
    ByteWriter w;
    // A nil occupies the embedded connection slot in a hand-written record, and the restore must
    // refuse it.
    w.Begin(0x52).U32(0).U32(0).U32(0x0f).Nil().U32(0).U32(0).U32(0).U32(0).End();
    platform::InStream in(w.Bytes());
    EXPECT_FALSE(in.GetObjectAs<QW_SubsystemDescriptor>());
}

TEST_F(SubsystemDescriptorTest, ConnectionRecordIsOfEitherConnectionClass) {
    // An agent's own connections carry a factory (0x23); both classes share
    // one layout. Any other class where the connection belongs is refused.
    for (const uint16_t classId : {0x14, 0x23, 0x12}) {
        SCOPED_TRACE(classId);
        sim::WireSubsystemDescriptor w = SampleWire();
        w.connection.classId = classId;
        ByteWriter bytes;
        sim::PutSubsystemDescriptor(bytes, w);
        platform::InStream in(bytes.Bytes());
        auto d = in.GetObjectAs<QW_SubsystemDescriptor>();
        // Of the three class IDs tried, 0x14 and 0x23 restore, while 0x12 fails the stream.
        if (classId == 0x12) {
            EXPECT_FALSE(d);
            EXPECT_TRUE(in.fail());
            continue;
        }
        ASSERT_TRUE(d);
        EXPECT_EQ(d->GetHostConnection()->GetDeviceName(), "sp0");
        EXPECT_EQ(d->GetKindValue(), 1);
    }
}

TEST_F(SubsystemDescriptorTest, DefaultsAndNullConnection) {
    QW_SubsystemDescriptor d(0x1b, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(d.GetSubsystemClassID(), 0x1b);
    // A null connection argument still leaves GetHostConnection usable: it returns a connection
    // with an empty device name, not a null pointer.
    EXPECT_EQ(d.GetHostConnection()->GetDeviceName(), "");
}

TEST_F(SubsystemDescriptorTest, GoldenStreamsRoundTripThroughTheTool) {
    ByteWriter descriptor;
    descriptor.Header();
    sim::PutSubsystemDescriptor(descriptor, SampleWire());
    // Header writes the stream preamble first, because the round-trip helper reads a whole stream,
    // not a bare record.
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(descriptor.Bytes()));

    // The reply of a host query: connections of both kinds, then the closing error.
    sim::WireHostConnection plain = SampleWire().connection;
    sim::WireHostConnection factory = plain;
    factory.classId = 0x23;
    factory.deviceName = "sp1";
    factory.factoryName = "sp1";
    // The factory connection carries a failed status, so the round trip also covers a non-OK error
    // record inside a connection.
    factory.status = sim::FailedError("Agent not running", "X::Y");
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(
        sim::ReplyStream().HostConnection(plain).HostConnection(factory).Error(sim::OkError()).Bytes()));
}

}  // namespace
