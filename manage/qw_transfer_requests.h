// Requests that make the agent write data from the array into files on the
// agent host: an SP dump upload into a directory and a read of a range of
// blocks of one CRU (disk) into a file. The client waits without limit for
// every step of their exchanges.
#pragma once

#include <string>

#include "manage/qw_request.h"

// SP dump upload. The path is the directory on the agent host that receives
// the dump files.
class QW_UploadDumpRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_UploadDumpRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_UploadDumpRequest();
    // disk: the disk number (-1 = none); spSelection: the code of the SP or
    // SPs whose dump is wanted. targetHost is not read by the agent.
    QW_UploadDumpRequest(const std::string& hostName, const std::string& deviceName,
                         const std::string& targetHost, const std::string& path, int disk, int spSelection);

    unsigned int GetWaitTime() const override { return 0; }

    std::string GetPath() const { return path_; }
    int GetDisk() const { return disk_; }
    int GetSPSelection() const { return spSelection_; }
    std::string GetTargetHost() const { return targetHost_; }
    int GetSpareValue() const { return spareValue_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.String(self.path_);
        f.Int(self.disk_);
        f.Int(self.spSelection_);
        f.String(self.targetHost_);
        f.Int(self.spareValue_);
    }

    std::string path_;
    int disk_ = 0;
    int spSelection_ = 1;
    std::string targetHost_;
    int spareValue_ = 0;
};

// Reads blockCount blocks of one CRU from startBlock into the file at path.
class QW_CruBlockReadRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_CruBlockReadRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_CruBlockReadRequest();
    QW_CruBlockReadRequest(const std::string& hostName, const std::string& deviceName, const std::string& path,
                           const std::string& targetHost, int cruNumber, int startBlock, int blockCount);

    unsigned int GetWaitTime() const override { return 0; }

    std::string GetPath() const { return path_; }
    int GetCRUNumber() const { return cruNumber_; }
    int GetStartBlock() const { return startBlock_; }
    int GetBlockCount() const { return blockCount_; }
    std::string GetTargetHost() const { return targetHost_; }
    int GetSpareFlag() const { return spareFlag_; }

private:
    // The target host travels before the block count.
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.String(self.path_);
        f.UInt(self.cruNumber_);
        f.UInt(self.startBlock_);
        f.String(self.targetHost_);
        f.UInt(self.blockCount_);
        f.IntReadUnsigned(self.spareFlag_, qw_fields::Boolean);
    }

    std::string path_;
    int cruNumber_ = 0;
    int startBlock_ = 0;
    int blockCount_ = 0;
    std::string targetHost_;
    int spareFlag_ = 0;
};
