/*
 * Uploads SP dumps listed in mode page 0x39 into host files. Upload first runs SelectDumps, which
 * reads the page through ReadUploadInformation and fills the parallel lists listSp_ and listDisk_.
 * It then runs _uploadListed, which for each entry sets currentSp_ and disk_, names the file with
 * BuildFileName, opens it and transfers the dump. heldError_ is shared by every step: errors are
 * thrown as QW_DebugErrorMessage, end up there, and Upload returns it after closing the file.
 */
#include "connect/qw_dump_upload.h"

#include <iostream>

#include "connect/qw_connect_log.h"
#include "connect/qw_page39.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_osa.h"
#include "foundation/qw_revision.h"

namespace {

// Accepted selections are 2 through 7: SelectDumps refuses anything at or below kMinSelection, so
// 1 is refused as well.
constexpr int kMinSelection = 1;
constexpr int kMaxSelection = 7;
// A value no caller gives; SelectDumps switches on it when the requested disk cannot exist.
constexpr int kNothingSelected = 0;
constexpr int kSelectA = 2, kSelectB = 3, kSelectAll = 4, kLatestA = 5, kLatestB = 6, kLatestAB = 7;
// Reason codes; 12 is the unknown failure here, while QW_CruBlockRead uses 13 for that.
constexpr int kNoMatchingDump = 3;
constexpr int kNullPointer = 4;
constexpr int kZeroSize = 5;
constexpr int kNotWholeBlocks = 6;
constexpr int kInternalError = 7;
constexpr int kDiskWithLatest = 8;
constexpr int kNoDumps = 9;
constexpr int kSizeMismatch = 10;
constexpr int kReadFailure = 11;
constexpr int kUnknownFailure = 12;
constexpr uint8_t kUploadPageCode = 0x39;
constexpr int kUnableToOpenFile = 25;  // common reason code

bool TraceEnabled() { return QW_ConnectLog().ShouldLog(QW_LOG_TRACE) != 0; }

}  // namespace

// A disk outside 0 to 255 is stored as 0 in disk_, but requestedDisk_ keeps the raw value so
// SelectDumps can match nothing for it. Any negative disk means no disk was given.
QW_DumpUpload::QW_DumpUpload(QW_Pipe& pipe, const std::string& directory, int disk, int selection)
    : pipe_(pipe),
      directory_(directory),
      disk_(disk < 0 || disk > 255 ? 0 : static_cast<uint8_t>(disk)),
      requestedDisk_(disk),
      selection_(selection),
      diskGiven_(disk >= 0 ? 1 : 0),
      deviceName_(pipe.GetDeviceName()) {}

QW_DumpUpload::~QW_DumpUpload() { CloseFile(); }

// Strips leading slashes, backslashes and dots, then replaces ':', '/', '\\' and NUL with '-', so
// the device name can sit inside a file name. "/dev/sg0" gives "dev-sg0", and a name made only of
// those leading characters gives an empty part.
std::string QW_DumpUpload::DevicePart(const std::string& deviceName) {
    size_t start = deviceName.find_first_not_of("\\/.");
    std::string part = start == std::string::npos ? std::string() : deviceName.substr(start);
    for (char& c : part) {
        if (c == ':' || c == '/' || c == '\\' || c == '\0') c = '-';
    }
    return part;
}

QW_DebugErrorMessage QW_DumpUpload::Upload() {
    try {
        SelectDumps();
        _uploadListed();
    } catch (const QW_DebugErrorMessage& error) {
        heldError_ = error;
    } catch (...) {
        SetError(QW_ConnectWhatString(), QW_HERE, 3, kUnknownFailure, "");
    }
    CloseFile();
    return heldError_;
}

// Every listed dump is tried even after failures; with a single entry, a failure is rethrown to
// Upload instead. heldError_ is cleared after each entry, and the last failure is put back at the
// end. Of three dumps where only the second fails, all three are attempted and the second's error
// is returned.
void QW_DumpUpload::_uploadListed() {
    QW_CONNECT_LOG(QW_LOG_DEBUG) << "Total of " << _listLength() << " dump(s) found that matches criteria."
                                 << std::endl;
    for (size_t i = 0; i < _listLength(); ++i) {
        QW_CONNECT_LOG(QW_LOG_DEBUG) << "Found valid dump for SP " << (listSp_[i] == 0 ? "A" : "B")
                                     << " on disk " << unsigned(listDisk_[i]) << std::endl;
    }
    QW_DebugErrorMessage lastFailure;
    bool failed = false;
    for (size_t i = 0; i < _listLength(); ++i) {
        listPosition_ = static_cast<uint8_t>(i);
        bytesWritten_ = 0;
        currentSp_ = listSp_[i];
        disk_ = listDisk_[i];
        try {
            BuildFileName();
            OpenFile();
            TransferDump();
        } catch (const QW_DebugErrorMessage& error) {
            QW_CONNECT_LOG(QW_LOG_ERROR) << "Upload failure. SP=" << _spLetter() << ", disk=" << unsigned(disk_)
                                         << std::endl;
            // The rethrow skips the CloseFile below; Upload closes the file after catching it.
            if (_listLength() == 1) throw;
            lastFailure = error;
            failed = true;
            if (TraceEnabled()) error.Print();
        }
        heldError_ = QW_DebugErrorMessage();
        CloseFile();
    }
    if (failed) heldError_ = lastFailure;
}

void QW_DumpUpload::SetError(const std::string& applicationText, const std::string& origin, int kind,
                             int value, const std::string& extraText) {
    TextSource source = kind == 1   ? TextSource::kSerialStatus
                        : kind == 2 ? TextSource::kSystem
                        : kind == 3 ? TextSource::kReason
                                    : TextSource::kStatus;
    _setError(applicationText, origin, source, value, extraText);
}

// Logs every field of the held error at debug level before the base class throws it.
void QW_DumpUpload::ThrowError() {
    QW_CONNECT_LOG(QW_LOG_DEBUG) << "Throwing exception: where: " << heldError_.GetErrorOrigination()
                                 << ", why: " << heldError_.GetDescription()
                                 << ", value1: " << heldError_.GetDebugValue1()
                                 << ", value2: " << heldError_.GetDebugValue2()
                                 << ", value3: " << heldError_.GetDebugValue3()
                                 << ", value4: " << heldError_.GetDebugValue4() << std::endl;
    QW_TransferRun::ThrowError();
}

std::string QW_DumpUpload::GetReasonText(int code) const { return QW_TransferReasonText(code); }

void QW_DumpUpload::SelectDumps() {
    if (selection_ <= kMinSelection || selection_ > kMaxSelection) {
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kInternalError,
                         "INTERNAL: Bad SP selection value: " + std::to_string(selection_) +
                             ", min= " + std::to_string(kMinSelection) + ", max= " + std::to_string(kMaxSelection));
    }
    // The latest-for-one-SP selections take no disk: a given disk is refused with reason 8 before
    // the page is read.
    if (diskGiven_ && (selection_ == kLatestA || selection_ == kLatestB)) {
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kDiskWithLatest, "");
    }
    ReadUploadInformation();
    if (dumpCount_ == 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kNoDumps, "");

    listSp_.clear();
    listDisk_.clear();
    listSp_.reserve(dumpCount_);
    listDisk_.reserve(dumpCount_);
    uint8_t index = 0;
    uint8_t disk = disk_;
    int sp = 0;
    // A disk number no descriptor can hold selects nothing.
    const bool diskExists = !diskGiven_ || requestedDisk_ <= 255;
    switch (diskExists ? selection_ : kNothingSelected) {
        case kLatestA:
        case kLatestB:
            currentSp_ = selection_ == kLatestA ? 0 : 1;
            // The SP and disk the page search leaves are appended; at most one entry results.
            if (page_->FindLatestDump(index, currentSp_, disk)) _append(currentSp_, disk);
            break;
        case kLatestAB: {
            // The disk-given and no-disk cases use different page searches; either way, at most
            // one entry is appended.
            int found = diskGiven_ ? page_->FindLatestDumpOnDisk(index, sp, disk)
                                   : page_->FindLatestDumpAB(index, sp, disk);
            if (found) _append(static_cast<uint8_t>(sp), disk);
            break;
        }
        case kNothingSelected:
            break;
        default:
            // Selection A or B with a disk: one entry, only if FindCRUindex reports an index for
            // that disk and SP.
            if (selection_ != kSelectAll && diskGiven_) {
                currentSp_ = selection_ == kSelectA ? 0 : 1;
                if (page_->FindCRUindex(disk_, currentSp_, index)) _append(currentSp_, disk_);
                break;
            }
            // Otherwise every index is walked. A or B take each index where that SP's dump is
            // present; All takes at most one entry per index, SP A before SP B, limited to the
            // given disk if there is one.
            for (uint32_t i = 0; i < dumpCount_; ++i) {
                auto k = static_cast<uint8_t>(i);
                uint8_t d = page_->GetDumpDisk(k);
                if (selection_ == kSelectA) {
                    if (page_->IsSPdumpPresent(k, 0)) _append(0, d);
                } else if (selection_ == kSelectB) {
                    if (page_->IsSPdumpPresent(k, 1)) _append(1, d);
                } else if (!diskGiven_ || d == disk_) {
                    if (page_->IsSPdumpPresent(k, 0)) {
                        _append(0, d);
                    } else if (page_->IsSPdumpPresent(k, 1)) {
                        _append(1, d);
                    }
                }
            }
            break;
    }
    // An empty list after any branch ends the upload with reason 3 before any file exists.
    if (_listLength() == 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kNoMatchingDump, "");
}

void QW_DumpUpload::_append(uint8_t sp, uint8_t disk) {
    listSp_.push_back(sp);
    listDisk_.push_back(disk);
}

// page_ is replaced on each call. The mode sense error is checked before the page code, so a
// transport failure is reported as itself rather than as reason 11.
void QW_DumpUpload::ReadUploadInformation() {
    page_ = std::make_unique<QW_Page39>();
    heldError_ = pipe_.ExecuteModeSense(*page_);
    CheckError();
    // A reply without the page carries no dump index; its bytes must not be
    // taken for one.
    if (page_->GetPageCodeFromBuffer() != kUploadPageCode) {
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kReadFailure, "");
    }
    dumpCount_ = page_->GetNumberOfDumps();
    dumpSize_ = page_->GetDumpSize();
    // The size must be whole blocks: 1024 passes, while 1000 leaves 1000 % 512 = 488 and fails
    // with reason 6.
    if (dumpSize_ == 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kZeroSize, "");
    if (dumpSize_ % kBlockSize != 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kNotWholeBlocks, "");
    if (TraceEnabled()) page_->Dump();
}

void QW_DumpUpload::BuildFileName() {
    // SelectDumps has already checked this pair, so a miss here is logged as internal and reported
    // as reason 3. pageIndex_ is set for the file name and later logs.
    if (!page_->FindCRUindex(disk_, currentSp_, pageIndex_)) {
        QW_CONNECT_LOG(QW_LOG_INTERNAL) << "Validation of dump on disk " << unsigned(disk_) << " and SP "
                                        << _spLetter()
                                        << " failed. Should have already been validated at this point."
                                        << std::endl;
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kNoMatchingDump, "");
    }
    // Example: device "/dev/sg0", disk 3 and SP A give "dump.dev-sg0.3.a." followed by the page's
    // time text for that index.
    std::string name = "dump." + DevicePart(deviceName_) + "." + std::to_string(disk_) + "." +
                       (currentSp_ == 0 ? "a" : "b") + "." + page_->GetDumpTimeString(pageIndex_);
    // An empty directory is the current one.
    fileName_ = directory_.empty() ? name : directory_ + QW_OSA::GetPathSeparator() + name;
}

void QW_DumpUpload::OpenFile() {
    // A dump file is named from the array's data: it is written in the
    // directory itself, never through a link placed under its name.
    bool refused = false;
    int code = file_.Open(fileName_, refused);
    // A name the open refuses becomes reason 25; other failures carry the system code and the file
    // name.
    if (code != 0) {
        QW_CONNECT_LOG(QW_LOG_ERROR) << "failed opening file:" << fileName_ << std::endl;
        if (refused) SetAndThrowReason(QW_HERE, kUnableToOpenFile);
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, code, fileName_);
    }
    QW_CONNECT_LOG(QW_LOG_INFO) << "Found valid dump at index " << unsigned(pageIndex_) << " for SP "
                                << _spLetter() << ". Writing dump to: " << fileName_ << std::endl;
}

void QW_DumpUpload::WriteSegment(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kNullPointer, "");
    int code = file_.Write(data, length);
    if (code == 0) {
        bytesWritten_ += length;
        // The segment number is the running byte count divided by this write's length: a second
        // 4096-byte write into a 16384-byte dump logs "segment 2 of 4".
        QW_CONNECT_LOG(QW_LOG_DEBUG) << "writing segment " << bytesWritten_ / length << " of "
                                     << dumpSize_ / length << std::endl;
        return;
    }
    QW_CONNECT_LOG(QW_LOG_ERROR) << "Host failed to write segment " << bytesWritten_ / length
                                 << " to file: " << fileName_ << std::endl;
    SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, code, fileName_);
}

void QW_DumpUpload::CloseFile() { file_.Close(); }

void QW_DumpUpload::VerifyWrittenSize() {
    // Compares the two counts as 32-bit values; a mismatch is logged in bytes, blocks and
    // segments, then becomes reason 10.
    uint32_t w = bytesWritten_, s = dumpSize_;
    if (w != s) {
        QW_CONNECT_LOG(QW_LOG_INTERNAL)
            << "The segments written to the upload file does not agree with segments obtained from page 39. "
               "written bytes="
            << w << ", page 39 bytes=" << s << ", written blocks=" << w / kBlockSize
            << ", page 39 blocks=" << s / kBlockSize << ", written segments=" << w / kSegmentSize
            << ", page 39 segments=" << s / kSegmentSize << std::endl;
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kSizeMismatch, "");
    }
    QW_CONNECT_LOG(QW_LOG_INFO) << "SP dump " << _spLetter() << " from index " << unsigned(pageIndex_)
                                << " was succesfully copied to file " << fileName_ << std::endl;
}
