// A pty pair with nothing on the far end: a serial device (Path()) whose SP
// never answers, for tests of what waits on one.
#pragma once

#include <string>

namespace testsupport {

class SilentLine {
  public:
    SilentLine();
    ~SilentLine();
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;
    // The device's name; empty when no pty could be opened.
    const std::string& Path() const { return path_; }

  private:
    int master_ = -1;
    std::string path_;
};

}  // namespace testsupport
