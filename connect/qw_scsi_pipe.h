// The pipe to an SP through SCSI pass-through.
//
// Device names:
//   SPA, SPB      the array's SP A or SP B: the first SCSI generic device
//                 whose unit answers INQUIRY with the array's vendor
//                 identification and whose page 0x26 gives that SP's ID
//                 (the device found is tried first at the next open)
//   SP<x>         any other name beginning "SP": the device node
//                 /dev/KELVORA_SP<x>
//   SCSIh:c:t:l   the unit at that SCSI address (also written \\.\SCSIh:c:t:l):
//                 its generic device is looked up by address, and the unit
//                 must answer INQUIRY with the array's vendor identification
//   <digits>      the generic device /dev/sg<digits>
//   anything else a device path, used as it is
// The prefixes ignore case. Only SCSI generic and SCSI disk nodes are opened
// (platform/scsi_generic.h); any other node is refused with an error that
// names it.
//
// Every command opens and closes the device unless a caller sets keepOpen.
// A check condition becomes an error whose description is the text of its
// sense data; a unit attention after a reset or power-up is answered by
// sending the command again (a few times at most).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connect/qw_pipe.h"
#include "platform/scsi_generic.h"

// The system's text of an errno value with " (Error code N)" appended;
// "SCSI Driver Returned Error 0x<code>" when the system has none.
std::string QW_ScsiPipeErrorText(int code);

class QW_ScsiPipe : public QW_Pipe {
public:
    enum class NameForm { kSpNode, kScsiAddress, kDriveNumber, kPath, kInvalid, kSpSearch };

    // What a device name stands for.
    struct ParsedName {
        NameForm form = NameForm::kInvalid;
        std::string devicePath;  // empty for kScsiAddress (looked up when opened)
        uint8_t portNumber = 0;
        uint8_t pathId = 0;
        uint8_t targetId = 0;
        uint8_t lun = 0;
        int spId = -1;  // kSpSearch: 0 for SP A, 1 for SP B
    };
    static ParsedName ParseDeviceName(const std::string& name);

    // The pipe always starts with keepOpen 0, whatever keepOpen says; the
    // creator's text and number are kept only.
    QW_ScsiPipe(const std::string& deviceName, int keepOpen, const std::string& creatorText,
                int creatorNumber);
    ~QW_ScsiPipe() override;

    // MODE SENSE(10) of the page's code into the page's buffer, the mode
    // parameter header included.
    QW_DebugErrorMessage ExecuteModeSense(QW_ModePage& page) override;
    // MODE SELECT(10) of the page. A page whose allocation length is below 8
    // or beyond its buffer is refused ("Value out of range") before anything
    // is sent.
    QW_DebugErrorMessage ExecuteModeSelect(QW_ModePage& page) override;
    QW_DebugErrorMessage UploadDump(const std::string& directory, int disk, int selection) override;
    QW_DebugErrorMessage CruBlockRead(const std::string& path, int cru, int firstBlock,
                                      int blockCount) override;
    QW_DebugErrorMessage DownloadFirmare(std::istream& image, int installOption, int downloadOption,
                                         const QW_DiskMap* diskMap) override;
    // SEND DIAGNOSTIC with byte 1 = 0x07, or 0x0F for mode 1.
    QW_DebugErrorMessage RebootSP(int resetMode) override;
    int IsClosed() override { return device_ ? 0 : 1; }

    // The path the last open used, and the unit's address from the name.
    const std::string& GetDevicePath() const { return devicePath_; }
    uint8_t GetPortNumber() const { return portNumber_; }
    uint8_t GetPathId() const { return pathId_; }
    uint8_t GetTargetId() const { return targetId_; }
    uint8_t GetLun() const { return lun_; }
    const std::string& GetCreatorText() const { return creatorText_; }
    int GetCreatorNumber() const { return creatorNumber_; }

    // Sends after a unit attention for a reset or power-up, at most.
    static constexpr int kResetRetries = 4;

protected:
    QW_DebugErrorMessage _sendCommand(QW_PipeCommand& command) override;
    QW_DebugErrorMessage _openPipe() override;
    QW_DebugErrorMessage _closePipe() override;

private:
    platform::ScsiOutcome _execute(QW_PipeCommand& command);
    // INQUIRY of an addressed unit: its vendor identification must be the array's.
    QW_DebugErrorMessage _checkUnit();
    // Opens the first SCSI generic device that answers as the SP (0 = A, 1 = B).
    QW_DebugErrorMessage _openSp(int spId);
    // Whether the open device's unit is the array's and its page 0x26 gives spId.
    bool _answersAsSp(int spId);

    std::unique_ptr<platform::ScsiDevice> device_;
    std::string creatorText_;
    int creatorNumber_;
    uint8_t portNumber_ = 0;
    uint8_t pathId_ = 0;
    uint8_t targetId_ = 0;
    uint8_t lun_ = 0;
    std::string devicePath_;
    std::string spPath_;  // the device found for the SP name at the last open
};
