#include "cli/batch_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/cli_entry.h"
#include "cli/command.h"
#include "platform/os.h"

namespace batch {

namespace {

const char kUsage[] = "Usage is: qrvxall scriptfile reportfile <-h hostname> <-d device>";

bool Exists(const std::string& name) {
    struct stat info;
    return ::stat(name.c_str(), &info) == 0;
}

void UnableToOpen(const std::string& name) {
    std::fprintf(stderr, "Error: Unable to open %s\n", name.c_str());
    std::fflush(stderr);
}

// Reads at most limit bytes; sets tooLarge when the file holds more.
bool ReadLimited(const std::string& name, std::size_t limit, std::string& bytes, bool& tooLarge) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return false;
    bytes.assign(limit, '\0');
    std::size_t n = std::fread(bytes.data(), 1, limit, in);
    bytes.resize(n);
    tooLarge = n == limit && std::fgetc(in) != EOF;
    const bool failed = std::ferror(in) != 0;  // a directory, for one
    std::fclose(in);
    return !failed;
}

// Appends the whole temporary file to the report; the number of bytes
// copied, or -1 when the file cannot be opened.
long long AppendFile(const std::string& name, CliOutputFile& report) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return -1;
    char block[65536];
    long long total = 0;
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        report.write(block, static_cast<std::streamsize>(n));
        total += static_cast<long long>(n);
    }
    std::fclose(in);
    report.flush();
    return total;
}

}  // namespace

Hooks DefaultHooks() {
    Hooks hooks;
    hooks.runLine = [](std::string& result, int argc, const char* const* argv) {
        std::string fresh;
        int status = RunCliInvocation(fresh, argc, argv);
        result = fresh;
        return status;
    };
    hooks.wait = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); };
    return hooks;
}

std::vector<ScriptLine> SplitScript(const std::string& bytes) {
    std::vector<ScriptLine> lines;
    std::string line;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) == 0xFF) break;
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back({line, true});
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back({line, false});
    return lines;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::vector<std::string> BuildArguments(const std::vector<std::string>& words, const std::string& host,
                                        const std::string& device, const std::string& temporaryName) {
    std::vector<std::string> arguments;
    arguments.reserve(words.size() + 6);
    arguments.push_back(words.empty() ? std::string() : words.front());
    if (!host.empty()) {
        arguments.push_back("-h");
        arguments.push_back(host);
    }
    if (!device.empty()) {
        arguments.push_back("-d");
        arguments.push_back(device);
    }
    arguments.push_back("-f");
    arguments.push_back(temporaryName);
    for (std::size_t i = 1; i < words.size(); ++i) arguments.push_back(words[i]);
    return arguments;
}

std::string ChooseTemporaryName(unsigned int start) {
    unsigned int number = start % 100000;
    for (;;) {
        std::string name = "out" + std::to_string(number) + ".txt";
        if (!Exists(name)) return name;
        ++number;
    }
}

int RunBatch(int argc, const char* const* argv, const Hooks& hooks) {
    // 1. and 2. The argument count and names that cannot be file names.
    if (argc != 3 && argc != 5 && argc != 7) {
        std::fputs("Error: Wrong number of arguments\n", stderr);
        std::fputs(kUsage, stderr);
        std::fflush(stderr);
        return 8;
    }
    const std::string script = argv[1];
    const std::string reportName = argv[2];
    if (script.starts_with("-") || reportName.starts_with("-")) {
        std::fputs(kUsage, stderr);
        std::fflush(stderr);
        return 8;
    }

    // 3. -h and -d; an option without its value is refused like a wrong count.
    std::string host, device;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word != "-h" && word != "-d") continue;
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            std::fflush(stderr);
            return 8;
        }
        (word == "-h" ? host : device) = argv[++i];
    }

    // 4. The report must not overwrite the script, under its own name or
    //    another one (a link, "./" in front).
    struct stat scriptInfo, reportInfo;
    const bool sameFile = ::stat(script.c_str(), &scriptInfo) == 0 && ::stat(reportName.c_str(), &reportInfo) == 0 &&
                          scriptInfo.st_dev == reportInfo.st_dev && scriptInfo.st_ino == reportInfo.st_ino;
    if (reportName == script || sameFile) {
        std::fputs("\nError: Output file has the same name as input file.\n\n", stdout);
        std::fflush(stdout);
        return 1;
    }

    // 5. The script, at most 1 MB; a larger one is refused rather than cut
    //    in the middle of a line.
    std::string bytes;
    bool tooLarge = false;
    if (!ReadLimited(script, kMaxScriptBytes, bytes, tooLarge)) {
        UnableToOpen(script);
        return 2;
    }
    if (tooLarge) {
        std::fprintf(stderr, "Error: The script file is larger than %zu bytes: %s\n", kMaxScriptBytes,
                     script.c_str());
        std::fflush(stderr);
        return 2;
    }

    // 6. and 7. The temporary output name and the report.
    const std::string temporary = ChooseTemporaryName(static_cast<unsigned int>(platform::CurrentThreadId()));
    CliOutputFile report;
    if (!report.Open(reportName)) {
        UnableToOpen(reportName);
        return 3;
    }

    for (const ScriptLine& line : SplitScript(bytes)) {
        std::vector<std::string> words = SplitWords(line.text);
        if (words.empty()) return 4;
        std::vector<std::string> arguments = BuildArguments(words, host, device, temporary);
        if (words.front() != "qrvxcli") {
            std::fputs(line.ended ? "Warning: The script file is invalid." : "Warning: script file is invalid.",
                       stdout);
            std::fflush(stdout);
        }
        std::vector<const char*> argvLine;
        argvLine.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argvLine.push_back(a.c_str());
        argvLine.push_back(nullptr);
        // A line that leaves no output must not pass off the previous line's.
        ::unlink(temporary.c_str());
        std::string result;
        hooks.runLine(result, static_cast<int>(arguments.size()), argvLine.data());
        hooks.wait();

        long long copied = AppendFile(temporary, report);
        if (copied < 0) {
            UnableToOpen(temporary);
            return 5;
        }
        if (copied == 0) {
            UnableToOpen(reportName);
            return 6;
        }
    }

    report.Close();
    if (Exists(temporary)) ::unlink(temporary.c_str());
    return 0;
}

}  // namespace batch
