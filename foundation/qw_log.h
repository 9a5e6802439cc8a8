// The levelled log of the utility library. The log is itself the output
// stream records are written to: BeginRecord writes the record's prefix
// fields and returns the stream, the caller writes the text and the line end.
// Targets: a file, a descriptor (standard output, standard error, any other)
// or an in-core buffer. The log never throws; its failures set an error code
// and, with QW_LOG_FLAG_REPORT, go to the system event log.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

enum QW_LogLevel : int {
    QW_LOG_TRACE = 0,
    QW_LOG_DEBUG = 1,
    QW_LOG_INFO = 2,
    QW_LOG_WARNING = 3,
    QW_LOG_ERROR = 4,
    QW_LOG_FATAL = 5,
    QW_LOG_INTERNAL = 6,
    QW_LOG_NONE = 7,  // as a threshold: nothing is written
};

enum QW_LogFlag : int {
    QW_LOG_FLAG_LEVEL = 1,    // prefix: the level name
    QW_LOG_FLAG_NAME = 2,     // prefix: the log name
    QW_LOG_FLAG_TIME = 8,     // prefix: the time
    QW_LOG_FLAG_PID = 16,     // prefix: the process id
    QW_LOG_FLAG_HOST = 32,    // prefix: the host name
    QW_LOG_FLAG_REPORT = 64,  // report failures to the system event log
    QW_LOG_FLAG_FILE = 128,   // writes to a file, which also takes standard output and error
    QW_LOG_FLAG_ALL = 255,
};

class QW_Log : public std::ostream {
  public:
    // Threshold 7, every flag, no target: writes nothing until opened.
    explicit QW_Log(const std::string& name);
    // Writes to a file (created with mode 0644, emptied).
    QW_Log(const std::string& name, const std::string& fileName, int level, int flags);
    // Writes to a descriptor (Open by descriptor; its result is the error code).
    QW_Log(const std::string& name, int descriptor, int level, int flags);
    // An in-core log: holds one record in memory (flags 0, threshold 7).
    QW_Log();
    ~QW_Log() override;
    QW_Log(const QW_Log&) = delete;
    QW_Log& operator=(const QW_Log&) = delete;

    // Stores the fields, validates them and opens the target; with
    // QW_LOG_FLAG_FILE and a file name, also sends standard output and
    // standard error to the file. Returns the error code.
    int Open(bool byDescriptor, int level, int flags, int descriptor, const std::string& fileName);
    // Keeps the file name.
    int Open(int descriptor, int level, int flags);
    // Keeps the descriptor.
    int Open(const std::string& fileName, int level, int flags);
    // An in-core log frees its buffer; any other closes its stream.
    void Close();

    // Sets the error code from the fields (-99 in-core, -97 level, -96 flags, else 0).
    int Validate();
    void SetLevel(int level);
    int GetLevel() const { return level_; }
    // Values outside 0 to 255 become 255; mode 1 adds the bits, any other replaces them.
    void SetFlags(int flags, int mode);
    int GetFlags() const { return flags_; }
    int IsFlagSet(int bit) const { return (flags_ & bit) != 0 ? 1 : 0; }
    int IsLevelEnabled(int level) const { return level >= level_ ? 1 : 0; }
    // 1 when a record of the level would reach a target.
    int ShouldLog(int level) const;

    // Starts a record: writes the enabled prefix fields, each followed by a
    // blank, and returns the stream for the text. A level below the
    // threshold gives a stream that swallows everything; an in-core log
    // starts a new held record instead.
    std::ostream& BeginRecord(int level);
    // Writes an in-core log's held record into this log at its level.
    void LogIncore(const QW_Log& incore);
    std::string GetIncoreText() const;
    int GetIncoreLevel() const { return incoreLevel_; }
    int IsIncore() const { return isIncore_ ? 1 : 0; }

    int HasFailed() const { return error_ != 0 || fail() ? 1 : 0; }
    int GetError() const { return error_; }
    const std::string& GetName() const { return name_; }
    int GetDescriptor() const { return descriptor_; }
    const std::string& GetFileName() const { return fileName_; }

    // The current time in the default date-and-time text form.
    static std::string TimeStampText();
    // "INTERNAL: ..." for the log's own codes (0 or less), "ERROR: " and the
    // system's text for a system error code; 0 means the current code.
    std::string ErrorText(int code = 0) const;
    // Reports the current error to the system event log when the log's
    // reporting flag is set (opening the event log under the log's name).
    void ReportError();
    // Sends standard output (unless it is the log's descriptor) and standard
    // error (likewise) to the end of the log's file.
    void RedirectStandardStreams();

  private:
    class FdBuffer;

    // Sets a system error code (EIO when the failure left none) and reports it.
    void SetErrorFromSystem(int code);

    std::string name_;
    int level_ = QW_LOG_NONE;
    int flags_ = QW_LOG_FLAG_ALL;
    int descriptor_ = -1;
    std::string fileName_;
    std::ostream discard_{nullptr};
    bool isIncore_ = false;
    std::unique_ptr<std::ostringstream> incore_;
    int incoreLevel_ = QW_LOG_NONE;
    int error_ = 0;
    std::unique_ptr<FdBuffer> buffer_;
};
