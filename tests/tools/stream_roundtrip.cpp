// Restores every top-level object of a stream file, as an agent sends it
// (header, then object records), through the class registry and saves them
// again into a new stream file.
//
//   stream_roundtrip IN OUT      write the re-saved stream to OUT
//   stream_roundtrip --check IN  also require the re-saved stream to equal IN
//
// Exits 0 on success; 1 with the reader's error text on standard error when a
// record cannot be restored; 2 for usage or file errors; 3 when --check finds
// a difference.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "manage/qw_local_identity.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "platform/persist.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Restores and re-saves; on failure fills error and returns false.
bool RoundTrip(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, std::string& error) {
    platform::InStream in(input);
    platform::OutStream out;
    int record = 0;
    try {
        in.ReadHeader();
        if (!in.good()) {
            error = "[STREAM] Bad input stream";
            return false;
        }
        out.WriteHeader();
        while (in.Remaining() > 0) {
            ++record;
            std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
            if (!in.good()) {
                char text[128];
                std::snprintf(text, sizeof text, "record %d could not be restored (stream failed at byte %llu)",
                              record, static_cast<unsigned long long>(in.Consumed()));
                error = text;
                return false;
            }
            out.PutObject(object.get());
        }
    } catch (const platform::StreamError& e) {
        error = e.what();
        return false;
    } catch (const QW_ERROR& e) {
        error = std::string(e.GetErrorOrigination()) + ": " + e.GetDescription();
        return false;
    }
    output = out.Take();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT | --check IN\n", argv[0]);
        return 2;
    }
    const char* inPath = check ? argv[2] : argv[1];
    std::vector<uint8_t> input;
    if (!ReadFile(inPath, input)) {
        std::fprintf(stderr, "cannot read %s\n", inPath);
        return 2;
    }
    QW_RegisterAllClasses();
    // Requests are built with the sending side's revision record and host,
    // which the manager holds; restoring overwrites them with what was sent,
    // so the system is not asked for them.
    QW_BlankLocalIdentity identity;
    QW_LocalIdentity::Install(&identity);
    QW_RAIDXX manager;

    std::vector<uint8_t> output;
    std::string error;
    if (!RoundTrip(input, output, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (check) {
        if (output != input) {
            size_t at = 0;
            while (at < output.size() && at < input.size() && output[at] == input[at]) ++at;
            std::fprintf(stderr, "re-saved stream differs from %s at byte %zu (%zu bytes in, %zu out)\n", inPath,
                         at, input.size(), output.size());
            return 3;
        }
        return 0;
    }
    if (!WriteFile(argv[2], output)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
