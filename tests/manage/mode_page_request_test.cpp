// The mode-page request's buffer: pointing into the caller's page, owned
// copies, and the data part of the stream with its bounds.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/qw_page.h"
#include "manage/qw_mode_page_request.h"
#include "request_wire.h"
#include "support/trace_capture.h"

namespace requesttest {
namespace {

using testsupport::ByteWriter;
using testsupport::TraceCapture;

// Uses RequestTest's Encode and WriteRequestPart to compare a request's encoded bytes with a
// hand-built record.
class ModePageRequest : public RequestTest {
protected:
    // A mode-page request record: the request part, the eight fields with the
    // given data length and mode-select flag, the count and the data bytes.
    static std::vector<uint8_t> Record(uint32_t length, uint32_t count, const std::vector<uint8_t>& data,
                                       uint32_t modeSelect = 1) {
        ByteWriter w;
        w.Begin(0x59);
        WriteRequestPart(w);
        // The data length appears twice, then length minus 10, or 0 when length is 10 or less.
        // 0x2b is the page code the stream tests build their pages with.
        w.U32(length).U8(0x2b).U32(length).U32(length > 10 ? length - 10 : 0);
        // count is written just before the data bytes, so a record may carry fewer or more bytes
        // than length.
        w.U32(modeSelect).U32(0).U32(0).U32(1).U32(count).Raw(data);
        return w.End().Bytes();
    }

    // Reads one object from bytes and gives null when the stream fails.
    static std::unique_ptr<QW_ModePageRequest> Restore(const std::vector<uint8_t>& bytes) {
        platform::InStream in(bytes);
        return in.GetObjectAs<QW_ModePageRequest>();
    }

    static std::vector<uint8_t> Data(const QW_ModePageRequest& r) {
        // Copies GetPageDataLength bytes from the page pointer, so the request must hold a
        // non-null buffer.
        return std::vector<uint8_t>(r.GetPageData(), r.GetPageData() + r.GetPageDataLength());
    }
};

TEST_F(ModePageRequest, BuiltAroundAPageItPointsIntoTheCallersBuffer) {
    std::vector<uint8_t> buffer(48, 0x11);
    QW_GenericModePage page(buffer.data(), 48, 40, 30, 0x26, 0);
    QW_ModePageRequest r("hostA", "sp0", page, 0, 1, 7, 1);
    EXPECT_EQ(r.GetPageData(), buffer.data());
    EXPECT_EQ(r.OwnsBuffer(), 0);
    EXPECT_EQ(r.GetPageDataLength(), 48u);
    EXPECT_EQ(r.GetPageCode(), 0x26);
    EXPECT_EQ(r.GetAllocationLength(), 40);
    EXPECT_EQ(r.GetPageLength(), 30);
    EXPECT_EQ(r.IsModeSelect(), 0);
    EXPECT_EQ(r.IsFeatureSelect(), 1);
    EXPECT_EQ(r.GetFeatureValue(), 7);
    EXPECT_EQ(r.UsesScsi(), 1);

    // The original points into buffer without owning it. A copy allocates its own bytes, so a
    // later change to buffer does not reach the copy.
    QW_ModePageRequest copy(r);
    EXPECT_EQ(copy.OwnsBuffer(), 1);
    EXPECT_NE(copy.GetPageData(), buffer.data());
    EXPECT_EQ(Data(copy), buffer);
    buffer[0] = 0;
    EXPECT_EQ(copy.GetPageData()[0], 0x11);
}

TEST_F(ModePageRequest, CopyOfAnEmptyRequestOwnsNothing) {
    QW_ModePageRequest empty;
    QW_ModePageRequest copy(empty);
    // With no source buffer, the copy allocates nothing and claims no ownership.
    EXPECT_EQ(copy.GetPageData(), nullptr);
    EXPECT_EQ(copy.OwnsBuffer(), 0);
}

TEST_F(ModePageRequest, SenseTravelsWithoutItsBufferAndSelectWithIt) {
    std::vector<uint8_t> buffer(200);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i);
    QW_GenericModePage page(buffer.data(), 200, 200, 190, 0x2b, 0);
    QW_ModePageRequest sense("agenthost", "sp0", page, 0, 0, 0, 1);
    QW_ModePageRequest select("agenthost", "sp0", page, 1, 0, 0, 1);
    sense.SetClientName(kUser);
    select.SetClientName(kUser);
    sense.SetClientCode(0);
    select.SetClientCode(0);
    sense.SetWaitTime(120);
    select.SetWaitTime(120);
    // With page length 190 = 200 - 10, both records match the page. A sense request (mode-select
    // 0) writes count 0 and no data. A select writes a count of 200 and all 200 buffer bytes.
    EXPECT_EQ(Encode(sense), Record(200, 0, {}, 0));
    EXPECT_EQ(Encode(select), Record(200, 200, buffer));
}

TEST_F(ModePageRequest, RestoredRequestOwnsItsBytes) {
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xC0 + i);
    auto r = Restore(Record(16, 16, data));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->OwnsBuffer(), 1);
    EXPECT_EQ(Data(*r), data);
}

TEST_F(ModePageRequest, SurplusBytesAreReadAndDroppedWithOneTrace) {
    std::vector<uint8_t> data(20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> bytes = Record(16, 20, data);
    TraceCapture trace;
    platform::InStream in(bytes);
    // Count 20 exceeds length 16. All 20 bytes are consumed so the stream ends, only the first 16
    // are kept, and one trace line gives both lengths, the count and the page code.
    auto r = in.GetObjectAs<QW_ModePageRequest>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Data(*r), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_ModePageRequest::restoreGuts() 16 16 20 2b"});
}

TEST_F(ModePageRequest, BytesBeyondAShortCountAreZero) {
    auto r = Restore(Record(16, 4, {9, 8, 7, 6}));
    ASSERT_NE(r, nullptr);
    // Count 4 is below length 16, so the remaining 12 bytes of the owned buffer are zero.
    EXPECT_EQ(Data(*r), (std::vector<uint8_t>{9, 8, 7, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ModePageRequest, DataLengthIsBoundedBeforeAnythingIsAllocated) {
    std::vector<uint8_t> largest = Record(65535, 0, {});
    auto ok = Restore(largest);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetPageDataLength(), 65535u);
    // 65535 is accepted and gets a zero-filled buffer, so the last byte reads 0.
    EXPECT_EQ(ok->GetPageData()[65534], 0);

    for (uint32_t length : {65536u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes = Record(length, 0, {});
        TraceCapture trace;
        platform::InStream in(bytes);
        // 65536 and the largest 32-bit value fail the stream before any allocation, with one trace
        // line giving the length.
        EXPECT_EQ(in.GetObjectAs<QW_ModePageRequest>(), nullptr);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(trace.Lines(),
                  std::vector<std::string>{"QW_ModePageRequest::restoreGuts() page data length " + std::to_string(length)});
    }
}

TEST_F(ModePageRequest, CountBeyondTheStreamFails) {
    std::vector<uint8_t> bytes = Record(16, 0xFFFFFFFFu, {1, 2, 3});
    platform::InStream in(bytes);
    // A count larger than the bytes left in the stream fails the read instead of allocating or
    // reading past the end.
    EXPECT_EQ(in.GetObjectAs<QW_ModePageRequest>(), nullptr);
    EXPECT_TRUE(in.fail());
}

TEST_F(ModePageRequest, SelectOverAPageWithoutBufferSendsNoBytes) {
    QW_GenericModePage page(nullptr, 32, 32, 22, 0x2b, 0);
    QW_ModePageRequest r("agenthost", "sp0", page, 1, 0, 0, 1);
    r.SetClientName(kUser);
    r.SetClientCode(0);
    r.SetWaitTime(120);
    std::vector<uint8_t> bytes = Encode(r);
    // The page has no buffer, so a select writes count 0 and no bytes even though mode-select is
    // 1.
    EXPECT_EQ(bytes, Record(32, 0, {}));
}

}  // namespace
}  // namespace requesttest
