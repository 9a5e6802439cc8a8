// Writes the seed requests of the agent request fuzzer, one request stream
// per file, as a client sends them to the agent: each names the simulated
// array ("sim-dpe") and, where it names a file, one beneath the agent's
// file root.
//
//   agent_fuzz_seeds DIR
//
// Exits 0 once every file is written, 2 for usage or file errors.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/qw_class_ids.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_local_identity.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_transfer_requests.h"
#include "platform/persist.h"
#include "platform/time.h"

namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr char kDevice[] = "sim-dpe";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: agent_fuzz_seeds DIR\n");
        return 2;
    }
    QW_RegisterAllClasses();
    // The seeds carry no name of the machine that wrote them.
    QW_BlankLocalIdentity identity;
    QW_LocalIdentity::Install(&identity);
    QW_RAIDXX manager;
    std::vector<std::pair<std::string, std::unique_ptr<QW_Object>>> seeds;
    seeds.emplace_back("revision", std::make_unique<QW_RevisionRequest>(kHost, kDevice));
    seeds.emplace_back("subsystems", std::make_unique<QW_QueryServerSubsystemsRequest>(kHost, kDevice, 1, 1));
    seeds.emplace_back("poll", std::make_unique<QW_PollRequest>(kHost, kDevice, QW_SkelmSubsystem_ClassId,
                                                                platform::Time(), "", "", "", 1));
    seeds.emplace_back("clear_log", std::make_unique<QW_ClearLogRequest>(kHost, kDevice, 1));
    seeds.emplace_back("cru_read", std::make_unique<QW_CruBlockReadRequest>(kHost, kDevice, "cru.bin", kHost, 3, 0, 16));
    seeds.emplace_back("cru_read_out", std::make_unique<QW_CruBlockReadRequest>(kHost, kDevice, "../cru.bin", kHost, 3, 0, 16));
    seeds.emplace_back("upload", std::make_unique<QW_UploadDumpRequest>(kHost, kDevice, kHost, "", -1, 4));
    seeds.emplace_back("firmware", std::make_unique<QW_FirmwareRequest>(kHost, kDevice, kHost, "fw.bin", 0, 0, 0));
    for (const auto& [name, request] : seeds) {
        platform::OutStream out;
        out.WriteHeader();
        out.PutObject(request.get());
        const std::vector<uint8_t> bytes = out.Bytes();
        std::ofstream file(std::string(argv[1]) + "/" + name + ".bin", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "agent_fuzz_seeds: cannot write %s\n", name.c_str());
            return 2;
        }
    }
    return 0;
}
