// The CRU block read: a range of 512-byte blocks of one disk (CRU) of the
// array copied into a file on the host. The host cannot address the disk
// itself: every chunk of 8192 bytes is a READ(10) the SP runs on the disk
// through the pass-through page 0x30. Only the SCSI pipe can do it; the
// serial form always fails.
//
// A run opens the file, moves the blocks and closes the file; every failure
// ends the run with its error, and the blocks already written stay in the
// file. The file is opened as platform::OpenOutputFile opens one; a name it
// refuses ends the run with reason 25 ("Unable to open file").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/qw_transfer_run.h"

class QW_Pipe;

class QW_CruBlockRead : public QW_TransferRun {
public:
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kChunkSize = 8192;
    // The most blocks one read takes, as many as the command line allows.
    static constexpr int kMaxBlocks = 128;

    QW_CruBlockRead(QW_Pipe& pipe, const std::string& path, int cru, int firstBlock, int blockCount);
    ~QW_CruBlockRead() override;

    // Runs the read; returns the run's result. A count other than 1 to
    // kMaxBlocks is refused with reason 1 ("Value out of range", debug
    // values the count and kMaxBlocks), and a block range that a READ(10)
    // cannot address (a negative first block, blocks beyond the 32-bit block
    // numbers) with reason 7; both before the file is created.
    QW_DebugErrorMessage Run();

    uint64_t GetBytesDone() const { return bytesDone_; }

protected:
    // kind 1: serial status text (debug value 2); kind 2: reason text (debug
    // value 3); kind 3: system text of the value, of the last error when 0
    // (debug value 1); any other kind: the status text (debug value 2).
    void SetError(const std::string& applicationText, const std::string& origin, int kind, int value,
                  const std::string& extraText) override;
    std::string GetReasonText(int code) const override;
    virtual void WriteSegment(const uint8_t* data, uint32_t length);
    virtual void CloseFile();
    virtual void OpenFile();
    virtual void VerifyWrittenSize();
    virtual void Transfer() = 0;

    QW_Pipe& pipe_;
    int cru_;
    // Counted in 64 bits: a range may end within one chunk of 4 GB, where a
    // 32-bit count would wrap past the end of the last chunk.
    uint64_t bytesDone_ = 0;
    uint64_t totalBytes_;
    uint32_t lba_;
    std::string path_;
    QW_TransferFile file_;
    std::string deviceName_;
    uint32_t chunkSize_ = kChunkSize;
    std::vector<uint8_t> chunk_;

private:
    bool rangeValid_;
    int firstBlock_;
    int blockCount_;
};

// Through SCSI pass-through: page 0x30 select and sense, chunk by chunk.
class QW_ScsiCruBlockRead : public QW_CruBlockRead {
public:
    using QW_CruBlockRead::QW_CruBlockRead;

protected:
    // "page 30 SCSI mode sense failure=" and the value in decimal.
    std::string GetStatusText(int value) const override;
    void Transfer() override;
    void ReadChunk();
};

// The serial line has no pass-through: the run fails without reading.
class QW_SyncCruBlockRead : public QW_CruBlockRead {
public:
    using QW_CruBlockRead::QW_CruBlockRead;

protected:
    std::string GetStatusText(int value) const override;
    void Transfer() override;
};
