/*
 * Defines the constructors of the two transfer requests. Each one passes the host and device names
 * to the base request and stores the remaining arguments in the fields that are streamed. Each
 * constructor sets the wait time to zero, so the client waits without limit.
 */
#include "manage/qw_transfer_requests.h"

QW_UploadDumpRequest::QW_UploadDumpRequest() { SetWaitTime(0); }

QW_UploadDumpRequest::QW_UploadDumpRequest(const std::string& hostName, const std::string& deviceName,
                                           const std::string& targetHost, const std::string& path, int disk,
                                           int spSelection)
    : QW_Request(hostName, deviceName),
      path_(path),
      disk_(disk),
      spSelection_(spSelection),
      targetHost_(targetHost) {
    SetWaitTime(0);
}

QW_CruBlockReadRequest::QW_CruBlockReadRequest() { SetWaitTime(0); }

QW_CruBlockReadRequest::QW_CruBlockReadRequest(const std::string& hostName, const std::string& deviceName,
                                               const std::string& path, const std::string& targetHost,
                                               int cruNumber, int startBlock, int blockCount)
    : QW_Request(hostName, deviceName),
      path_(path),
      cruNumber_(cruNumber),
      startBlock_(startBlock),
      blockCount_(blockCount),
      targetHost_(targetHost) {
    SetWaitTime(0);
}
