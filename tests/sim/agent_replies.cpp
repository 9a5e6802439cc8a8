/*
 * Builds, field by field, the byte records an agent sends: errors, revisions, host connections,
 * subsystem descriptors and several subsystem kinds. Each composite record opens with Begin and
 * its class ID, writes the shared object part (a time stamp and the descriptor records), then its
 * own fields, and closes with End. Subsystem kinds nest further: the subsystem part carries whole
 * host-connection records. OkError, FailedError, AgentRevision and SPConnection build ready-made
 * values for these writers.
 */
#include "sim/agent_replies.h"

#include "support/enclosure_wire.h"

#include <array>

#include "support/wire_records.h"

namespace sim {

WireError OkError() { return WireError{}; }

// An ok of 0 marks the failure; OkError keeps the default 1 and the default "No error" text.
WireError FailedError(const std::string& description, const std::string& origination) {
    WireError e;
    e.applicationAndRevision = "@(#)agent test";
    e.description = description;
    e.origination = origination;
    e.ok = 0;
    return e;
}

// Numbers sit in groups of five at index lib * 5. Only groups 1 to 3 get 3 and 2 in their first
// two slots, so lib 2 sets numbers[10] = 3 and numbers[11] = 2. Group 0 stays all zero.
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
    // The count comes first so a reader knows how many records follow. An empty list writes only
    // the time stamp and a 0.
    w.U32(timeStamp).U32(static_cast<uint32_t>(descriptors.size()));
    for (const WireDescriptor& d : descriptors) PutDescriptor(w, d);
}

void PutDescriptor(testsupport::ByteWriter& w, const WireDescriptor& d) {
    // Each of the three arrays is written with its length in front, so any of them may be empty.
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
    // RevisionRecord takes unsigned words, so each int32 is converted, and this wraps: -1 becomes
    // 0xFFFFFFFF.
    std::array<uint32_t, 20> numbers{};
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<uint32_t>(r.numbers[i]);
    testsupport::RevisionRecord(w, r.timeStamp, numbers, static_cast<uint32_t>(r.classLevel));
}

void PutHostConnection(testsupport::ByteWriter& w, const WireHostConnection& c) {
    // Begin takes c.classId, so one writer serves both 0x14 and 0x23. With withFactoryItem set,
    // the object part holds one class-0x14 descriptor whose only string is factoryName.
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

// The factory name and the device name are the same string, and the status is an ok error.
WireHostConnection SPConnection(const std::string& host, const std::string& device, int suffix) {
    WireHostConnection c;
    c.classId = 0x23;
    c.factoryName = device;
    c.hostName = host;
    c.hostAddress = "127.0.0.1";
    c.deviceName = device;
    c.status = OkError();
    c.suffix = suffix;
    c.description = "array on " + host;
    c.contactPerson = "ops";
    c.arrayName = "array-" + device;
    return c;
}

void PutSubsystemPart(testsupport::ByteWriter& w, const WireSubsystemPart& s) {
    // This writes no Begin or End of its own, so each caller wraps it in its record.
    PutObjectPart(w, s.timeStamp);
    w.U32(static_cast<uint32_t>(s.connections.size()));
    for (const WireHostConnection& c : s.connections) PutHostConnection(w, c);
    w.U32(s.pollInterval).Str(s.name).U32(s.countdown);
}

void PutSkelmSubsystem(modeltest::Wire& w, const WireSkelmSubsystem& s) {
    w.Restart();
    w.Begin(0x0f);
    PutSubsystemPart(w.w, s.base);
    w.U32(static_cast<uint32_t>(s.luns.size()));
    for (const auto& lun : s.luns) w.LUN(lun);
    modeltest::DPE(w, s.spType, modeltest::DPESP(1), modeltest::DPESP(2), 99, false);
    w.U32(static_cast<uint32_t>(s.daePrefixes.size()));
    for (int prefix : s.daePrefixes) modeltest::DAE(w, prefix, -1, false);
    // The features record holds one class-0x45 descriptor whose only 32-bit value is
    // downloadToDisks, followed by the four feature words.
    w.w.Begin(0x45);
    PutObjectPart(w.w, 0, {WireDescriptor{0x45, {}, {s.downloadToDisks}, {}}});
    for (uint32_t v : s.features) w.U32(v);
    // The two End calls balance the Begin of 0x45 and then of 0x0f.
    w.End();
    w.End();
}

void PutInaccessibleSubsys(testsupport::ByteWriter& w, const WireSubsystemPart& s, const WireError& e) {
    w.Begin(0x1b);
    PutSubsystemPart(w, s);
    PutError(w, e);
    w.End();
}

void PutUnsupportedSubsys(testsupport::ByteWriter& w, const WireSubsystemPart& s, const std::string& reason) {
    w.Begin(0x1c);
    PutSubsystemPart(w, s);
    w.Str(reason).End();
}

void PutComponentList(testsupport::ByteWriter& w, uint32_t timeStamp, int type, const std::vector<int>& numbers) {
    w.Begin(0x22);
    PutObjectPart(w, timeStamp);
    // The type and each number are cast to uint32, so a negative value wraps modulo 2^32.
    w.U32(static_cast<uint32_t>(type)).U32(static_cast<uint32_t>(numbers.size()));
    for (int n : numbers) w.U32(static_cast<uint32_t>(n));
    w.End();
}

}  // namespace sim
