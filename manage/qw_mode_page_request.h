// QW_ModePageRequest: carries one raw SCSI mode page to or from an SP
// through the agent: a mode sense (read the page into a buffer) or a mode
// select (write the buffer as the page), optionally preceded by the selection
// of one feature of the advanced configuration page 0x37.
//
// Built around a caller's page, the request points into the caller's buffer
// and must not outlive the page. Restored from a stream or copied, it owns a
// buffer of its own. A sense travels without its buffer; a select, and a
// sensed request sent back as the reply, travel with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "manage/qw_request.h"

class QW_ModePage;

class QW_ModePageRequest : public QW_ObjectReturningRequest {
    QW_DECLARE_PERSISTENT(QW_ModePageRequest)

public:
    // No page can be longer than a 16-bit page length allows.
    static constexpr uint32_t kMaxPageDataLength = 65535;

    QW_ModePageRequest() = default;
    QW_ModePageRequest(const std::string& hostName, const std::string& deviceName, QW_ModePage& page,
                       int modeSelect, int featureSelect, int featureValue, int useScsi);
    // Copies the fields and the bytes into a buffer of its own; the returned
    // objects are not copied.
    QW_ModePageRequest(const QW_ModePageRequest& other);
    QW_ModePageRequest& operator=(const QW_ModePageRequest&) = delete;
    ~QW_ModePageRequest() override = default;

    unsigned int GetWaitTime() const override { return 2 * GetStoredWaitTime(); }

    uint8_t* GetPageData() const { return pageData_; }
    unsigned int GetPageDataLength() const { return pageDataLength_; }
    uint8_t GetPageCode() const { return pageCode_; }
    int GetAllocationLength() const { return allocationLength_; }
    int GetPageLength() const { return pageLength_; }
    int IsModeSelect() const { return modeSelect_; }
    int IsFeatureSelect() const { return featureSelect_; }
    int GetFeatureValue() const { return featureValue_; }
    int UsesScsi() const { return useScsi_; }
    // 1 when the buffer belongs to this request.
    int OwnsBuffer() const { return owned_ ? 1 : 0; }

    // Agent side: the subsystem that manages the device transfers the page;
    // when none does, a pipe opened on the device name for this execution
    // only. A successful sense marks the request as carrying its data and
    // returns the request itself.
    void Execute(QW_ERROR& result) override;

    // The device name comes from a network peer: only names the agent
    // allowed (those it was started with) are ever opened directly; any
    // other unmanaged name is refused with reason 9.
    static void AllowDirectDevice(const std::string& deviceName);
    static void ForgetDirectDevices();
    static int IsDirectDeviceAllowed(const std::string& deviceName);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.pageDataLength_);
        f.UChar(self.pageCode_);
        f.UInt(self.allocationLength_);
        f.UInt(self.pageLength_);
        f.UInt(self.modeSelect_, qw_fields::Boolean);
        f.UInt(self.featureSelect_, qw_fields::Boolean);
        f.UInt(self.featureValue_);
        f.UInt(self.useScsi_, qw_fields::Boolean);
    }
    // A zeroed buffer of the page data length, owned by this request.
    void _allocateBuffer();
    void _restoreData(platform::InStream& in);

    uint8_t* pageData_ = nullptr;
    unsigned int pageDataLength_ = 0;
    uint8_t pageCode_ = 0;
    int allocationLength_ = 0;
    int pageLength_ = 0;
    int modeSelect_ = 0;
    int featureSelect_ = 0;
    int featureValue_ = 0;
    int useScsi_ = 0;
    std::unique_ptr<uint8_t[]> owned_;  // set when pageData_ is this request's own buffer
};
