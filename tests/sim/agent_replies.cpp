#include "sim/agent_replies.h"

#include <array>

#include "support/wire_records.h"

namespace sim {

WireError OkError() { return WireError{}; }

WireError FailedError(const std::string& description, const std::string& origination) {
    WireError e;
    e.applicationAndRevision = "@(#)agent test";
    e.description = description;
    e.origination = origination;
    e.ok = 0;
    return e;
}

WireRevision AgentRevision(int32_t classLevel) {
    WireRevision r;
    for (int lib = 1; lib < 4; ++lib) {
        r.numbers[lib * 5] = 3;
        r.numbers[lib * 5 + 1] = 2;
    }
    r.classLevel = classLevel;
    return r;
}

void PutObjectPart(testsupport::ByteWriter& w, uint32_t timeStamp,
                   const std::vector<WireDescriptor>& descriptors) {
    w.U32(timeStamp).U32(static_cast<uint32_t>(descriptors.size()));
    for (const WireDescriptor& d : descriptors) PutDescriptor(w, d);
}

void PutDescriptor(testsupport::ByteWriter& w, const WireDescriptor& d) {
    w.Begin(0x4a).U32(d.classId);
    w.U32(static_cast<uint32_t>(d.bytes8.size()));
    for (uint8_t b : d.bytes8) w.U8(b);
    w.U32(static_cast<uint32_t>(d.values32.size()));
    for (int32_t v : d.values32) w.I32(v);
    w.U32(static_cast<uint32_t>(d.strings.size()));
    for (const std::string& s : d.strings) w.Str(s);
    w.U32(0).End();
}

void PutError(testsupport::ByteWriter& w, const WireError& e) {
    testsupport::ErrorRecord(w, e.timeStamp, e.applicationAndRevision, e.description, e.origination,
                             {e.debug[0], e.debug[1], e.debug[2], e.debug[3]},
                             static_cast<int32_t>(e.ok));
}

void PutRevision(testsupport::ByteWriter& w, const WireRevision& r) {
    std::array<uint32_t, 20> numbers{};
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<uint32_t>(r.numbers[i]);
    testsupport::RevisionRecord(w, r.timeStamp, numbers, static_cast<uint32_t>(r.classLevel));
}

void PutHostConnection(testsupport::ByteWriter& w, const WireHostConnection& c) {
    w.Begin(c.classId);
    std::vector<WireDescriptor> descriptors;
    if (c.withFactoryItem) descriptors.push_back(WireDescriptor{0x14, {}, {}, {c.factoryName}});
    PutObjectPart(w, c.timeStamp, descriptors);
    w.Str(c.hostName).Str(c.hostAddress).Str(c.deviceName);
    PutError(w, c.status);
    w.I32(c.suffix).Str(c.description).Str(c.contactPerson).Str(c.arrayName).End();
}

void PutSubsystemDescriptor(testsupport::ByteWriter& w, const WireSubsystemDescriptor& d) {
    w.Begin(0x52);
    PutObjectPart(w, d.timeStamp);
    w.U32(d.subsystemClassId);
    PutHostConnection(w, d.connection);
    w.U32(d.kindValue).U32(d.spare[0]).U32(d.spare[1]).U32(d.spare[2]).End();
}

}  // namespace sim
