// Feeds arbitrary bytes to the agent's handling of a request: the bytes are
// restored as the agent restores a request, the request runs through its
// agent-side Execute against a simulated DPE array behind the simulated
// SCSI pass-through (no serial line, so nothing waits on a line's time-out),
// and the reply is encoded. The agent's file root is a scratch folder: the
// files requests name (CRU read output, dump directory, firmware image) may
// only appear there, and it is emptied after every input.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/qw_trace.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "platform/persist.h"
#include "sim/fake_agent.h"
#include "sim/sim_agent.h"

namespace {

class DropTrace : public QW_TraceSink {
public:
    void Write(const std::string&) override {}
};

void NoSleep(int) {}

struct Agent {
    Agent() {
        char folder[] = "/tmp/qrvx-agent-fuzz-XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        root = folder;
        QW_SetTraceSink(&trace);
        QW_RegisterAllClasses();
        // A poll in the second of the last one waits a second: not here.
        QW_PollRequest::SetSleep(&NoSleep);
        manager = std::make_unique<QW_RAIDXX>();
        sim::SimAgent::Options options;
        options.fileRoot = root;
        agent = std::make_unique<sim::SimAgent>(options);
        // A firmware image for the seeds that name one.
        std::vector<uint8_t> image(9000, 0x5a);
        if (std::FILE* f = std::fopen((root + "/fw.bin").c_str(), "wb")) {
            std::fwrite(image.data(), 1, image.size(), f);
            std::fclose(f);
        }
    }
    // Everything the last request made beneath the root goes, but the image.
    void Sweep() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            if (entry.path().filename() == "fw.bin") continue;
            std::filesystem::remove_all(entry.path(), error);
        }
    }

    DropTrace trace;
    std::string root;
    std::unique_ptr<QW_RAIDXX> manager;
    std::unique_ptr<sim::SimAgent> agent;
};

Agent* g_agent = nullptr;

void RemoveRoot() {
    std::error_code error;
    if (g_agent != nullptr) std::filesystem::remove_all(g_agent->root, error);
}

Agent& TheAgent() {
    // Lives as long as the process: the manager is a process-wide singleton
    // that requests reach through QW_RAIDXX::GetRAIDXX. Only the scratch
    // folder goes at exit.
    if (g_agent == nullptr) {
        g_agent = new Agent();
        std::atexit(&RemoveRoot);
    }
    return *g_agent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Agent& agent = TheAgent();
    sim::Received received;
    received.bytes.assign(data, data + size);
    {
        platform::InStream in(std::span<const uint8_t>(received.bytes.data(), received.bytes.size()));
        sim::DecodeRequest(in, received);
    }
    std::vector<uint8_t> reply = agent.agent->Answer(received);
    if (reply.empty()) std::abort();  // every request gets an answer, if only an error
    agent.Sweep();
    return 0;
}
