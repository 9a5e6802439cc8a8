// The SP dump upload: one or more SP dumps copied from the array's disks
// into files on the host. This part does not depend on the kind of pipe: it
// reads the upload information page 0x39, selects the dumps that match the
// disk and the SP selection, names and creates one file per dump, lets the
// pipe's form move the dump's segments into the file, and turns every
// failure into the run's one error value.
//
// Selection codes:
//   2  a    with a disk: the first SP A dump on it; without: every SP A dump
//   3  b    the same for SP B
//   4  ab   every descriptor with a dump (SP A when it has both); with a
//           disk only that disk's descriptors
//   5  la   the latest SP A dump (a disk is refused)
//   6  lb   the latest SP B dump (a disk is refused)
//   7  lab  the later of the latest SP A and SP B dumps, on the disk when one
//           is given
//
// A dump file is named directory/dump.<device>.<disk>.<a|b>.<time stamp>;
// the device part is the pipe's device name made into one plain name, so a
// file never lands outside the directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/qw_transfer_run.h"

class QW_Pipe;
class QW_Page39;

class QW_DumpUpload : public QW_TransferRun {
public:
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kSegmentSize = 8192;

    // A negative disk means that no disk was given.
    QW_DumpUpload(QW_Pipe& pipe, const std::string& directory, int disk, int selection);
    ~QW_DumpUpload() override;

    // Copies every selected dump; OK when all were copied, else the error of
    // the run (with several dumps, every one is attempted and the last
    // failure is returned).
    QW_DebugErrorMessage Upload();

    // The name the device part of a dump file's name is made from the
    // pipe's device name: without its leading run of '\', '/' and '.', every
    // ':', '/' and '\' made '-'.
    static std::string DevicePart(const std::string& deviceName);

protected:
    // kind 1: serial status text (debug value 2); kind 2: system text of the
    // value, of the last error when 0 (debug value 1); kind 3: reason text
    // (debug value 3); any other kind: the status text (debug value 2).
    void SetError(const std::string& applicationText, const std::string& origin, int kind, int value,
                  const std::string& extraText) override;
    // Logs the error at DEBUG level and throws it.
    void ThrowError() override;
    std::string GetReasonText(int code) const override;
    virtual void ReadUploadInformation();
    virtual void WriteSegment(const uint8_t* data, uint32_t length);
    virtual void BuildFileName();
    virtual void CloseFile();
    virtual void OpenFile();
    virtual void SelectDumps();
    virtual void VerifyWrittenSize();
    // Moves the current dump into the open file and ends with VerifyWrittenSize.
    virtual void TransferDump() = 0;

    // "A" or "B".
    const char* _spLetter() const { return currentSp_ == 0 ? "A" : "B"; }
    size_t _listLength() const { return listSp_.size(); }

    QW_Pipe& pipe_;
    std::string directory_;
    uint8_t disk_;
    int requestedDisk_;  // as given: a disk beyond 255 holds no dump
    int32_t selection_;
    uint8_t diskGiven_;
    uint8_t currentSp_ = 0;
    uint32_t bytesWritten_ = 0;
    std::unique_ptr<QW_Page39> page_;
    uint32_t dumpCount_ = 0;
    uint32_t dumpSize_ = 0;
    std::string fileName_;
    QW_TransferFile file_;
    std::string deviceName_;
    std::vector<uint8_t> listSp_;
    std::vector<uint8_t> listDisk_;
    uint8_t listPosition_ = 0;
    uint8_t pageIndex_ = 0;

private:
    void _append(uint8_t sp, uint8_t disk);
    void _uploadListed();
};
