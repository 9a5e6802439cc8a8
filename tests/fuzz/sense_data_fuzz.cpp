// Feeds arbitrary sense data to the sense reader and the error texts, and
// arbitrary command outcomes (status, sense bytes, sense length, transport
// errors) to the SCSI pipe, and arbitrary device names to its name parser.
// The pipe is named by path, by SCSI address (the unit's INQUIRY is read) or
// as SP B (every generic device's INQUIRY and page 0x26 are read).
//
// Input for the pipe: blocks of 36 bytes, one per command sent: a transport
// error selector, the status byte, the sense length, a spare byte, then the
// 32 sense bytes. The device name to parse is the input as text.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/qw_connect_globals.h"
#include "connect/qw_page.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sense_data.h"
#include "foundation/qw_trace.h"
#include "platform/scsi_generic.h"

namespace {

class DropTrace : public QW_TraceSink {
public:
    void Write(const std::string&) override {}
};

struct Script {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

class ScriptedDevice : public platform::ScsiDevice {
public:
    explicit ScriptedDevice(Script& script) : script_(script) {}
    platform::ScsiOutcome Execute(const platform::ScsiCommand& command) override {
        platform::ScsiOutcome o;
        if (script_.pos + 36 > script_.size) return o;  // good, no sense
        const uint8_t* b = script_.data + script_.pos;
        script_.pos += 36;
        static const int kErrors[] = {0, 0, 0, 0, EIO, ETIMEDOUT, EBUSY, ENXIO};
        o.error = kErrors[b[0] % 8];
        o.status = b[1];
        o.senseLength = b[2] % 2 == 0 ? b[2] : size_t(b[2]) * 1000;  // lengths beyond the buffer too
        std::memcpy(o.sense, b + 4, 32);
        if (command.data != nullptr && command.direction == platform::ScsiDirection::kIn) {
            // One byte throughout, or the 32 sense bytes over and over (so
            // that an INQUIRY can name the array and a page 0x26 an SP).
            for (size_t i = 0; i < command.dataLength; ++i) command.data[i] = b[3] % 2 == 0 ? b[3] : b[4 + i % 32];
        }
        return o;
    }
    int Close() override { return 0; }

private:
    Script& script_;
};

class ScriptedBackend : public platform::ScsiBackend {
public:
    explicit ScriptedBackend(Script& script) : script_(script) {}
    int Open(const std::string&, std::unique_ptr<platform::ScsiDevice>& device) override {
        device = std::make_unique<ScriptedDevice>(script_);
        return 0;
    }
    std::string FindByAddress(const platform::ScsiAddress&) override { return "/dev/sg0"; }
    std::vector<std::string> ListGenericDevices() override { return {"/dev/sg0", "/dev/sg1", "/dev/sg2"}; }

private:
    Script& script_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DropTrace drop;
    QW_SetTraceSink(&drop);

    QW_SenseData sense = QW_SenseData::Parse(data, size);
    (void)sense.Text();
    uint8_t five[5] = {};
    std::memcpy(five, data, std::min<size_t>(size, 5));
    (void)QW_CONNECT_GLOBALS::TranslateSenseBuffer(five[0], five[1], five[2], five[3], five[4]);
    (void)QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(static_cast<int>(five[0]) - 128);
    (void)QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{five[1]});

    std::string name(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    QW_ScsiPipe::ParsedName parsed = QW_ScsiPipe::ParseDeviceName(name);
    (void)parsed;

    Script script{data, size, 0};
    ScriptedBackend backend(script);
    platform::ScsiBackend* previous = platform::SetScsiBackend(&backend);
    {
        std::vector<uint8_t> storage(48);
        QW_GenericModePage page(storage.data(), 48, 48, 38, 0x26, 0);
        static const char* const kNames[] = {"/dev/sg0", "SCSI0:0:0:0", "SPB"};
        QW_ScsiPipe pipe(kNames[size > 0 ? data[0] % 3 : 0], 0, "", 0);
        for (int i = 0; i < 4 && script.pos + 36 <= size; ++i) {
            QW_DebugErrorMessage e = pipe.ExecuteModeSense(page);
            (void)e;
            e = pipe.ExecuteModeSelect(page);
            (void)pipe.RebootSP(i & 1);
        }
    }
    platform::SetScsiBackend(previous);
    QW_SetTraceSink(nullptr);
    return 0;
}
