// Hand-written wire records of the objects an agent sends, for scripted
// replies and golden vectors. Each writer spells out the class's stream
// layout field by field with testsupport::ByteWriter; none of them uses the
// production encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/model_wire.h"

namespace sim {

// QW_ERROR (class ID 0x0a).
struct WireError {
    uint32_t timeStamp = 0;
    std::string applicationAndRevision;
    std::string description = "No error";
    std::string origination;
    uint32_t debug[4] = {0, 0, 0, 0};
    uint32_t ok = 1;
};
WireError OkError();
WireError FailedError(const std::string& description, const std::string& origination = "Agent::Test");

// QW_AppRevisionObject (class ID 0x47): four revisions of five numbers, then the class level.
struct WireRevision {
    uint32_t timeStamp = 0;
    int32_t numbers[20] = {};
    int32_t classLevel = 93;
};
// The record of an agent of this build: every library at 3.02.00.00.00.
WireRevision AgentRevision(int32_t classLevel = 93);

// An expansion descriptor (class ID 0x4a).
struct WireDescriptor {
    uint32_t classId = 0;
    std::vector<uint8_t> bytes8;
    std::vector<int32_t> values32;
    std::vector<std::string> strings;
};

// QW_HostConnection (class ID 0x14) or QW_FactoryHostConnection (0x23).
struct WireHostConnection {
    uint16_t classId = 0x14;
    uint32_t timeStamp = 0;
    // The factory name travels as the one string item of a class-0x14 descriptor;
    // withFactoryItem false leaves the object part without descriptors.
    bool withFactoryItem = true;
    std::string factoryName;
    std::string hostName;
    std::string hostAddress;
    std::string deviceName;
    WireError status;
    int32_t suffix = 0;
    std::string description;
    std::string contactPerson;
    std::string arrayName;
};

// QW_SubsystemDescriptor (class ID 0x52).
struct WireSubsystemDescriptor {
    uint32_t timeStamp = 0;
    uint32_t subsystemClassId = 0;
    WireHostConnection connection;
    uint32_t kindValue = 0;
    uint32_t spare[3] = {0, 0, 0};
};

// The part every subsystem kind writes first: the object part, the host
// connections (records of class 0x23), poll interval, name, poll countdown.
struct WireSubsystemPart {
    uint32_t timeStamp = 0;
    std::vector<WireHostConnection> connections;
    uint32_t pollInterval = 1;
    std::string name;
    uint32_t countdown = 1;
};

// QW_SkelmSubsystem (class ID 0x0f): the subsystem part, the LUNs (count and
// records), the DPE (its SPs as modeltest::DPESP gives them, with the given
// states), the DAEs (count and records) and the features record.
struct WireSkelmSubsystem {
    WireSubsystemPart base;
    std::vector<modeltest::Wire::LUNValues> luns;
    int spType = 0;
    std::vector<int> daePrefixes;
    uint32_t features[4] = {1, 0, 0, 1};  // auto-format, disk write cache 1 and 0, RAID optimization
    int32_t downloadToDisks = 0;
};

// A connection to one SP as agents describe it (class 0x23, factory item set).
WireHostConnection SPConnection(const std::string& host, const std::string& device, int suffix);

void PutSubsystemPart(testsupport::ByteWriter& w, const WireSubsystemPart& s);
void PutSkelmSubsystem(modeltest::Wire& w, const WireSkelmSubsystem& s);
// QW_InaccessibleSubsys (0x1b): the subsystem part, then the error record.
void PutInaccessibleSubsys(testsupport::ByteWriter& w, const WireSubsystemPart& s, const WireError& e);
// QW_UnsupportedSubsys (0x1c): the subsystem part, then the reason text.
void PutUnsupportedSubsys(testsupport::ByteWriter& w, const WireSubsystemPart& s, const std::string& reason);
// QW_ComponentList (0x22): object part, type, count, the numbers.
void PutComponentList(testsupport::ByteWriter& w, uint32_t timeStamp, int type, const std::vector<int>& numbers);

// The QW_Object part: time stamp, descriptor count, each descriptor record.
void PutObjectPart(testsupport::ByteWriter& w, uint32_t timeStamp,
                   const std::vector<WireDescriptor>& descriptors = {});
void PutDescriptor(testsupport::ByteWriter& w, const WireDescriptor& d);
void PutError(testsupport::ByteWriter& w, const WireError& e);
void PutRevision(testsupport::ByteWriter& w, const WireRevision& r);
void PutHostConnection(testsupport::ByteWriter& w, const WireHostConnection& c);
void PutSubsystemDescriptor(testsupport::ByteWriter& w, const WireSubsystemDescriptor& d);

// An agent's side of an exchange: its stream header, then records.
class ReplyStream {
public:
    explicit ReplyStream(bool bigEndian = false) : w_(bigEndian) { w_.Header(); }
    ReplyStream& Error(const WireError& e) {
        PutError(w_, e);
        return *this;
    }
    ReplyStream& Revision(const WireRevision& r) {
        PutRevision(w_, r);
        return *this;
    }
    ReplyStream& HostConnection(const WireHostConnection& c) {
        PutHostConnection(w_, c);
        return *this;
    }
    ReplyStream& SubsystemDescriptor(const WireSubsystemDescriptor& d) {
        PutSubsystemDescriptor(w_, d);
        return *this;
    }
    testsupport::ByteWriter& Writer() { return w_; }
    const std::vector<uint8_t>& Bytes() const { return w_.Bytes(); }

private:
    testsupport::ByteWriter w_;
};

}  // namespace sim
