/*
 * Builds, copies and serializes a request that moves one mode page. Built from a caller's page, it
 * only points at the page's bytes and owns nothing; the copy constructor and the stream restore
 * give it a zeroed buffer of its own through _allocateBuffer. saveGuts and restoreGuts run the
 * base fields, then the shared _fields list, then a byte count and the bytes, so both sides must
 * read and write in that same order.
 */
#include "manage/qw_mode_page_request.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "connect/qw_page.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_trace.h"

// pageData_ is the caller's own buffer, not a copy, and owned_ stays empty, so OwnsBuffer returns
// 0 and the page must outlive this request.
QW_ModePageRequest::QW_ModePageRequest(const std::string& hostName, const std::string& deviceName,
                                       QW_ModePage& page, int modeSelect, int featureSelect,
                                       int featureValue, int useScsi)
    : QW_ObjectReturningRequest(hostName, deviceName),
      pageData_(page.GetData()),
      pageDataLength_(page.GetBufferLength()),
      pageCode_(page.GetPageCode()),
      allocationLength_(page.GetAllocationLength()),
      pageLength_(page.GetPageLength()),
      modeSelect_(modeSelect),
      featureSelect_(featureSelect),
      featureValue_(featureValue),
      useScsi_(useScsi) {}

QW_ModePageRequest::QW_ModePageRequest(const QW_ModePageRequest& other)
    : QW_ObjectReturningRequest(other),
      pageDataLength_(other.pageDataLength_),
      pageCode_(other.pageCode_),
      allocationLength_(other.allocationLength_),
      pageLength_(other.pageLength_),
      modeSelect_(other.modeSelect_),
      featureSelect_(other.featureSelect_),
      featureValue_(other.featureValue_),
      useScsi_(other.useScsi_) {
    // pageData_ is not taken from other; it keeps its null default until a buffer of this
    // request's own is made below.
    returned_.clear();
    // With a zero length no buffer is made and pageData_ stays null, which saveGuts treats as
    // nothing to send.
    if (pageDataLength_ == 0) return;
    _allocateBuffer();
    // A source without bytes leaves the new buffer all zero.
    if (other.pageData_ != nullptr) std::memcpy(pageData_, other.pageData_, pageDataLength_);
}

void QW_ModePageRequest::_allocateBuffer() {
    // The trailing () zero-fills the bytes; the nothrow form gives null on failure instead of
    // throwing.
    owned_.reset(new (std::nothrow) uint8_t[pageDataLength_]());
    if (!owned_) HandleOutOfMemory();
    pageData_ = owned_.get();
}

void QW_ModePageRequest::saveGuts(platform::OutStream& out) const {
    QW_Request::saveGuts(out);
    QW_FieldWriter writer(out);
    _fields(*this, writer);
    // A sense needs no bytes on the way out; a request without a buffer has none to send.
    uint32_t count = (modeSelect_ == 1 && pageData_ != nullptr) ? pageDataLength_ : 0;
    // The count is always written, even when zero, because _restoreData always reads one.
    out.PutUInt(count);
    if (count != 0) out.PutBytes(pageData_, count);
}

void QW_ModePageRequest::restoreGuts(platform::InStream& in) {
    QW_Request::restoreGuts(in);
    QW_FieldReader reader(in);
    _fields(*this, reader);
    _restoreData(in);
}

void QW_ModePageRequest::_restoreData(platform::InStream& in) {
    // Any earlier buffer is dropped first, so a failed restore leaves a null pointer rather than
    // bytes from before.
    owned_.reset();
    pageData_ = nullptr;
    // The length sizes the buffer: it is checked before anything is allocated.
    if (pageDataLength_ > kMaxPageDataLength) {
        QW_Trace("QW_ModePageRequest::restoreGuts() page data length %u", pageDataLength_);
        // The length is cleared so that it agrees with the null buffer when the stream is marked
        // failed.
        pageDataLength_ = 0;
        in.SetFail();
        return;
    }
    _allocateBuffer();
    uint32_t count = in.GetUInt();
    if (!in.CheckCount(count, 1)) return;
    // Bytes beyond a short count stay zero.
    uint32_t kept = std::min<uint32_t>(count, pageDataLength_);
    // For example, a length of 16 with a count of 10 reads 10 bytes and leaves the last 6 zero; a
    // count of 20 reads 16 bytes.
    if (!in.GetBytes(pageData_, kept)) return;
    // A count longer than the buffer is traced and its extra bytes are skipped, so the stream
    // stays in step for whatever follows.
    if (count > kept) {
        QW_Trace("QW_ModePageRequest::restoreGuts() %d %d %d %x", static_cast<int>(kept),
                 static_cast<int>(pageDataLength_), static_cast<int>(count), static_cast<unsigned>(pageCode_));
        in.Skip(count - kept);
    }
}
