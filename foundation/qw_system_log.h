// The process's one connection to the system event log. Once it is open,
// every trace line is also reported there as a warning with event id 1.
#pragma once

#include <string>
#include <vector>

class QW_SystemLog {
  public:
    // The singleton, created on first use (out of memory ends the program
    // through HandleOutOfMemory).
    static QW_SystemLog* GetSystemLog();
    // 1 when the singleton exists and is open; never creates it.
    static int IsOpen();
    // Opens the log under a source name and returns the open flag; 0 without
    // any change when it is already open.
    static int Open(const std::string& sourceName);
    // Reports one event: type 1 information, 2 warning, 3 and 4 error, any
    // other information. Nothing happens while the log is closed.
    static void Report(int type, const std::string& text, int eventId);
    // Reports the texts, each followed by one blank, as one event.
    static void Report(int type, const std::vector<std::string>& texts, int eventId);
    // Closes an open log and returns 1; 0 when it was not open.
    static int Close();

    ~QW_SystemLog();
    QW_SystemLog(const QW_SystemLog&) = delete;
    QW_SystemLog& operator=(const QW_SystemLog&) = delete;

    const std::string& GetSourceName() const { return name_; }

  private:
    QW_SystemLog() = default;

    int open_ = 0;
    std::string name_;
};
