/*
 * FdCapture points a standard descriptor at a temporary file. Stop then restores the descriptor,
 * reads the file into text and unlinks it.
 */
#include "support/trace_capture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

bool TraceCapture::Contains(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

FdCapture::FdCapture(int fd) : fd_(fd) {
    char tmpl[] = "/tmp/qrvx-capture-XXXXXX";
    int tmp = mkstemp(tmpl);
    if (tmp < 0) return;
    path_ = tmpl;
    // Pending stdio buffers are flushed first so that output written before the capture does not
    // end up in the file.
    std::fflush(fd == 1 ? stdout : stderr);
    saved_ = dup(fd);
    dup2(tmp, fd);
    close(tmp);
}

void FdCapture::Stop() {
    // If mkstemp failed, saved_ stays -1 and Stop does nothing, so Text returns an empty string.
    if (stopped_ || saved_ < 0) return;
    stopped_ = true;
    std::fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    text_ = ss.str();
    unlink(path_.c_str());
}

FdCapture::~FdCapture() { Stop(); }

std::string FdCapture::Text() {
    Stop();
    return text_;
}

}  // namespace testsupport
