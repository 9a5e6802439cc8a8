#include "cli/command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_messages.h"
#include "cli/invocation.h"

QW_DebugErrorMessage MakeCliError(const char* origin, const std::string& description) {
    return QW_DebugErrorMessage(climsg::ProgramTitle(), origin, description, 0, 0, 0, 0);
}

// ---- CliOutputFile ----------------------------------------------------------

CliOutputFile::CliOutputFile() : std::ostream(nullptr) { rdbuf(&buffer_); }

CliOutputFile::~CliOutputFile() { Close(); }

bool CliOutputFile::Open(const std::string& name) {
    Close();
    int fd;
    do {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setstate(std::ios::failbit);
        return false;
    }
    fd_ = fd;
    buffer_.fd = fd;
    buffer_.failed = false;
    buffer_.used_ = 0;
    clear();
    return true;
}

bool CliOutputFile::Close() {
    if (fd_ < 0) return true;
    bool ok = buffer_.Flush() && !buffer_.failed;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    buffer_.fd = -1;
    buffer_.used_ = 0;
    return ok;
}

bool CliOutputFile::Buffer::Flush() {
    std::size_t done = 0;
    while (done < used_) {
        ssize_t n = ::write(fd, data_ + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            used_ = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return true;
}

CliOutputFile::Buffer::int_type CliOutputFile::Buffer::overflow(int_type ch) {
    if (fd < 0) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (used_ == sizeof data_ && !Flush()) return traits_type::eof();
    data_[used_++] = traits_type::to_char_type(ch);
    return ch;
}

std::streamsize CliOutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
    if (fd < 0) return 0;
    std::streamsize written = 0;
    while (written < n) {
        if (used_ == sizeof data_ && !Flush()) return written;
        std::size_t room = sizeof data_ - used_;
        std::size_t chunk = static_cast<std::size_t>(n - written);
        if (chunk > room) chunk = room;
        std::memcpy(data_ + used_, s + written, chunk);
        used_ += chunk;
        written += static_cast<std::streamsize>(chunk);
    }
    return written;
}

int CliOutputFile::Buffer::sync() {
    if (fd < 0) return 0;
    return Flush() ? 0 : -1;
}

// ---- Helper -----------------------------------------------------------------

int Helper::ParseDiskName(const std::string& name, int& prefix, int& suffix) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() == 2) {
        if (name[0] < 'a' || name[0] > 'e' || name[1] < '0' || name[1] > '4') return 0;
        prefix = name[0] - 'a' + 1;
        suffix = name[1] - '0' + 4;
        return 1;
    }
    int bus;
    if (name.size() == 3 && digit(name[0]) && name[1] == '_' && digit(name[2])) {
        bus = name[0] - '0';
    } else if (name.size() == 4 && (name[0] == '0' || name[0] == '1') && digit(name[1]) && name[2] == '_' &&
               digit(name[3])) {
        // Only "10" and "11" are two-digit enclosure numbers ("05" is not one).
        if (name[0] != '1' || name[1] > '1') return 0;
        bus = 10 + (name[1] - '0');
    } else {
        return 0;
    }
    prefix = bus + 7;
    suffix = name.back() - '0' + 4;
    return 1;
}

int Helper::ParseDecimal(const std::string& text, uint32_t& value) {
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        result = result * 10 + static_cast<uint64_t>(c - '0');
        if (result > UINT32_MAX) return 0;
    }
    if (!text.empty()) value = static_cast<uint32_t>(result);
    return 1;
}

// ---- Command ----------------------------------------------------------------

Command::~Command() { output_.Close(); }

int Command::IsValidSwitch(const std::string& text) const {
    for (const std::string& name : validSwitches_) {
        if (name == text) return 1;
    }
    return 0;
}

QW_DebugErrorMessage Command::Parse() {
    if (arguments_.empty()) {
        arguments_ = validSwitches_;
        return QW_DebugErrorMessage();
    }
    for (const std::string& argument : arguments_) {
        if (!IsValidSwitch(argument)) {
            return MakeCliError("Command::Parse", std::string(climsg::InvalidSwitch()) + ": " + argument);
        }
    }
    return QW_DebugErrorMessage();
}

void Command::OpenOutputFile() {
    CliInvocation& invocation = GetCliInvocation();
    std::string name = invocation.outputFile.empty() ? climsg::DefaultOutputFile() : invocation.outputFile;
    if (!output_.Open(name)) {
        invocation.outputFile.clear();
        throw MakeCliError("Command::Parse", std::string(climsg::FileNameInvalid()) + name);
    }
}

void Command::WriteHostDeviceLine() {
    const CliInvocation& invocation = GetCliInvocation();
    output_ << invocation.hostName;
    if (!invocation.deviceName.empty()) output_ << ' ' << invocation.deviceName;
    output_ << "  ";
}

int Command::ParseHex(const std::string& text, uint32_t& value) {
    if (text.size() > 8) return 0;
    uint32_t result = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        result = (result << 4) | digit;
    }
    value = result;
    return 1;
}

void Command::EndLine() {
    output_ << '\n';
    output_.flush();
}

void Command::WriteReportHeader(unsigned int headingEntry) {
    OpenOutputFile();
    EndLine();
    output_ << climsg::SectionHeading(headingEntry);
    EndLine();
    EndLine();
    WriteHostDeviceLine();
    EndLine();
}
