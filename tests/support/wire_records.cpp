/*
 * Builds the QW_ERROR and revision records field by field on a ByteWriter. Each record sits
 * between Begin with its class number and End, and the writer is returned so calls can chain.
 */
#include "support/wire_records.h"

namespace testsupport {

ByteWriter& ErrorRecord(ByteWriter& w, uint32_t timeStamp, std::string_view applicationAndRevision,
                        std::string_view description, std::string_view origination,
                        const std::array<uint32_t, 4>& debug, int32_t ok) {
    w.Begin(0x0a).ObjectPart(timeStamp).Str(applicationAndRevision).Str(description).Str(origination);
    for (uint32_t d : debug) w.U32(d);
    return w.I32(ok).End();
}

ByteWriter& OkErrorRecord(ByteWriter& w, uint32_t timeStamp) {
    // Empty texts, zero debug values and an OK flag of 1 give the record of a successful reply.
    return ErrorRecord(w, timeStamp, "", "No error", "", {0, 0, 0, 0}, 1);
}

ByteWriter& RevisionRecord(ByteWriter& w, uint32_t timeStamp, const std::array<uint32_t, 20>& revisions,
                           uint32_t classLevel) {
    w.Begin(0x47).ObjectPart(timeStamp);
    for (uint32_t r : revisions) w.U32(r);
    return w.U32(classLevel).End();
}

}  // namespace testsupport
