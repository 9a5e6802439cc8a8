// What the CRU block read and the dump upload share: the run's held error,
// built from one of four text sources, and the output file the blocks are
// written to.
//
// Every error of a run carries the library's revision text and, as its
// origin, the source position of the raising statement ("file.cpp:123").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/qw_error.h"

// The source position of the statement that uses it, "file:line".
#define QW_HERE (std::string(__FILE_NAME__) + ":" + std::to_string(__LINE__))

// The reason texts the transfer runs share (codes 1 to 11); any other code
// gives "Unknown error occurred".
std::string QW_TransferReasonText(int code);

// An output file for binary data, created (an existing one emptied or,
// beneath a file root, replaced by a new file never more open than it) with
// mode 0644 less the umask as platform::OpenOutputFile opens one: a regular
// file only, never through a link in its last component, beneath the
// process's file root when one is set. Writes go straight to the system, so
// a written block is never held back.
class QW_TransferFile {
public:
    QW_TransferFile() = default;
    ~QW_TransferFile() { Close(); }
    QW_TransferFile(const QW_TransferFile&) = delete;
    QW_TransferFile& operator=(const QW_TransferFile&) = delete;

    // 0 or the errno value; an open file is closed first. refused tells a
    // name refused as a place to write (see platform/file_access.h) from a
    // failure of the system.
    int Open(const std::string& path, bool& refused);
    // Writes all length bytes: 0 or the errno value (EBADF when not open).
    int Write(const uint8_t* data, size_t length);
    // Harmless when not open.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The held error of a run and the ways it is filled.
class QW_TransferRun {
public:
    virtual ~QW_TransferRun() = default;
    const QW_DebugErrorMessage& GetHeldError() const { return heldError_; }

protected:
    // Where an error's description comes from.
    enum class TextSource {
        kSerialStatus,  // the serial status text of the value; debug value 2
        kReason,        // GetReasonText of the value; debug value 3
        kSystem,        // the system's text of the value (0: of the last error); debug value 1
        kStatus,        // GetStatusText of the value; debug value 2
    };

    // Sets the held error: the text chosen by the source followed directly
    // by extraText, the value as the source's debug value, the others 0.
    void _setError(const std::string& applicationText, const std::string& origin, TextSource source,
                   int value, const std::string& extraText);

    // Throws the held error when it is not OK.
    virtual void CheckError();
    // Sets the held error; each run has its own numbering of the kinds.
    virtual void SetError(const std::string& applicationText, const std::string& origin, int kind,
                          int value, const std::string& extraText) = 0;
    // Throws a copy of the held error.
    virtual void ThrowError();
    virtual void SetAndThrowError(const std::string& applicationText, const std::string& origin,
                                  int kind, int value, const std::string& extraText);
    // Sets the held error to one of the libraries' reason codes (its text
    // from the common reason table, such as 25 "Unable to open file") with
    // the connection library's revision text, and throws it.
    void SetAndThrowReason(const std::string& origin, int reason, uint32_t debug1 = 0, uint32_t debug2 = 0);
    virtual std::string GetReasonText(int code) const = 0;
    virtual std::string GetStatusText(int value) const = 0;

    QW_DebugErrorMessage heldError_;
};
