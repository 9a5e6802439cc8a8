/*
 * Implements the shared parts of the transfer runs: the reason-code texts, an output file that
 * writes blocks through a raw descriptor, and the held-error helpers. A run's own SetError maps
 * its numbered kinds onto _setError, which picks a description source and stores the value in one
 * debug slot. The throw helpers copy heldError_ into the exception, so the held error stays set
 * after a throw and CheckError raises it again until something replaces it.
 */
#include "connect/qw_transfer_run.h"

#include <unistd.h>

#include <cerrno>

#include "connect/qw_connect_globals.h"
#include "foundation/qw_osa.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "platform/file_access.h"

// Codes 1 to 11 map one to one onto texts; 0, negative codes and 12 or higher all fall to the
// default text.
std::string QW_TransferReasonText(int code) {
    switch (code) {
        case 1: return "pipe not open to SP";
        case 2: return "Exhausted retries on reading data from SP";
        case 3: return "No dump found that matches given disk and SP";
        case 4: return "Null pointer";
        case 5: return "Selected dump size is zero";
        case 6: return "The dump size is not a multiple of the block size";
        case 7: return "Internal error has occurred";
        case 8: return "Cannot select a disk when requesting latest SP A or B";
        case 9: return "No valid dump on arrary";
        case 10:
            return "The bytes written to disk does not match the bytes obtained from page39 of the "
                   "storage processor. Dumps of different SP versions MAY be the cause of this.";
        case 11: return "Failure reading from SP";
        default: return "Unknown error occurred";
    }
}

int QW_TransferFile::Open(const std::string& path, bool& refused) {
    // Closing first keeps a second Open from losing the earlier descriptor; when the new open
    // fails the object is left closed with fd_ at -1.
    Close();
    platform::OpenedFile file = platform::OpenOutputFile(path);
    // refused is set before the open check, so the caller gets a meaningful value on success as
    // well as on failure.
    refused = file.Refused();
    if (!file.IsOpen()) return file.Error();
    // From here the descriptor belongs to this object and is closed only by Close or the
    // destructor.
    fd_ = file.Release();
    return 0;
}

int QW_TransferFile::Write(const uint8_t* data, size_t length) { return platform::WriteAll(fd_, data, length); }

void QW_TransferFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    // Resetting to -1 makes a second Close return early and makes IsOpen report closed.
    fd_ = -1;
}

void QW_TransferRun::_setError(const std::string& applicationText, const std::string& origin,
                               TextSource source, int value, const std::string& extraText) {
    // Only the slot the source names gets the value; for example kReason with value 5 gives the
    // debug values 0, 0, 5, 0.
    uint32_t debug[4] = {0, 0, 0, 0};
    std::string text;
    uint32_t v = static_cast<uint32_t>(value);
    switch (source) {
        case TextSource::kSerialStatus:
            text = QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(value);
            debug[1] = v;
            break;
        case TextSource::kReason:
            text = GetReasonText(value);
            debug[2] = v;
            break;
        case TextSource::kSystem:
            // A zero value means the caller has no error number of its own, so the last system
            // error supplies the text; the debug slot still records 0.
            text = QW_OSA::GetSystemErrorText(value != 0 ? value : QW_OSA::GetLastError());
            debug[0] = v;
            break;
        case TextSource::kStatus:
            text = GetStatusText(value);
            debug[1] = v;
            break;
    }
    // extraText is joined to the chosen text with no separator, so callers include any leading
    // space themselves.
    heldError_.SetError(applicationText, origin, text + extraText, debug[0], debug[1], debug[2],
                        debug[3]);
}

void QW_TransferRun::CheckError() {
    if (!heldError_.IsOK()) ThrowError();
}

// heldError_ is not cleared by throwing, so it still describes the failure after the exception is
// caught.
void QW_TransferRun::ThrowError() { throw QW_DebugErrorMessage(heldError_); }

void QW_TransferRun::SetAndThrowError(const std::string& applicationText, const std::string& origin, int kind,
                                      int value, const std::string& extraText) {
    // SetError is the run's own mapping of kind to text source; ThrowError then throws whatever it
    // left in heldError_.
    SetError(applicationText, origin, kind, value, extraText);
    ThrowError();
}

void QW_TransferRun::SetAndThrowReason(const std::string& origin, int reason, uint32_t debug1, uint32_t debug2) {
    // Unlike SetError, the application text is always the connection library's revision text and
    // the description comes from the common reason table rather than GetReasonText; both debug
    // values default to 0.
    heldError_.SetError(QW_ConnectWhatString(), origin, QW_RAIDXX_GLOBALS::WhyString(reason), debug1, debug2);
    ThrowError();
}
