/*
 * Answers decoded client requests with the production manager, backed by simulated DPE arrays
 * behind a simulated SCSI backend. The constructor sets process-wide state (host name override,
 * file root, refusal log) that the destructor clears. ManageAll then registers each device with
 * the manager; Answer executes one request and encodes the returned objects followed by the error
 * record. Dropped and Cut report connection failures through the rate-limited log, which FlushLog
 * drains.
 */
#include "sim/sim_agent.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "foundation/qw_class_ids.h"
#include "foundation/qw_error.h"
#include "foundation/qw_revision.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_request.h"
#include "manage/qw_subsystem.h"
#include "platform/file_access.h"
#include "platform/os.h"
#include "platform/persist.h"
#include "sim/dump_pages.h"

namespace sim {

namespace {

constexpr char kOrigin[] = "QW_Agent::ProcessRequest";
constexpr int kScsiPipe = 1;
constexpr int kSerialPipe = 2;

std::vector<uint8_t> Encode(const QW_ObjectList& objects, const QW_ERROR& result) {
    platform::OutStream out;
    out.WriteHeader();
    for (const QW_Object* object : objects) out.PutObject(object);
    // The error record always comes last, after any returned objects.
    out.PutObject(&result);
    return out.Take();
}

// A client's text as it may appear in a log line.
std::string Printable(const std::string& text) { return platform::PrintableText(text, 64); }

std::string ClassName(uint16_t classId) {
    const char* name = platform::ClassRegistry::NameOf(classId);
    // Unregistered IDs still get a name, e.g. "class 512".
    return name != nullptr ? name : "class " + std::to_string(classId);
}

}  // namespace

std::vector<uint8_t> SampleDumpIndex() {
    // Two dumps: disk 3 with SP A's only (flags 0x01), disk 5 with both SPs' (0x03).
    return UploadPage(0x1000, 0x9000, 3,
                      {{3, 0x01, PackedDumpTime(1998, 11, 18, 14, 55, 7)},
                       {5, 0x03, PackedDumpTime(1999, 2, 1, 8, 30, 0)}});
}

SimAgent::SimAgent(const Options& options, Log log)
    : options_(options), log_(std::move(log)), limited_([this](const std::string& line) { _log(line); }) {
    // The arrays' connections carry the local host's name: the agent goes
    // by the name clients are told to use, so that the connections it
    // reports and the clients' own are the same.
    platform::SetHostNameOverride(options_.hostName);
    // A request names files on this host: they must stay beneath the root.
    std::string why;
    // An empty fileRoot falls back to the current directory.
    const std::string root = options_.fileRoot.empty() ? platform::CurrentDirectory() : options_.fileRoot;
    if (!platform::SetFileRoot(root, why)) {
        // A throwing constructor runs no destructor, so the host name override is undone here.
        platform::SetHostNameOverride("");
        throw std::invalid_argument(why);
    }
    platform::SetFileRefusalLog([this](const std::string& line) { _log(line); });

    std::vector<std::string> simulated = options_.simulatedScsiDevices;
    scsiToManage_ = options_.scsiDevices;
    // With no devices given, one simulated device named deviceName is both simulated and managed;
    // simulatedScsiDevices are otherwise managed only if also listed in scsiDevices.
    if (options_.serialDevices.empty() && options_.scsiDevices.empty()) {
        simulated.push_back(options_.deviceName);
        scsiToManage_.push_back(options_.deviceName);
    }
    if (!simulated.empty()) {
        backend_ = std::make_unique<SimScsiBackend>();
        for (const std::string& name : simulated) {
            auto array = std::make_unique<DpeArray>();
            if (options_.large) {
                array->LoadLarge();
            } else {
                array->LoadSample();
            }
            // Set after loading, so every array reports SampleDumpIndex.
            array->Sp().SetPage(0x39, SampleDumpIndex());
            backend_->AddDevice(name, array->Sp());
            // arrays_ owns each array, whose SP the backend was given by reference.
            arrays_.push_back(std::move(array));
        }
    }
}

SimAgent::~SimAgent() {
    // Undoes the global settings of the constructor and the direct devices allowed by _manage.
    QW_ModePageRequest::ForgetDirectDevices();
    platform::SetFileRefusalLog(nullptr);
    platform::ClearFileRoot();
    platform::SetHostNameOverride("");
}

void SimAgent::ManageAll() {
    for (const std::string& name : scsiToManage_) _manage(name, kScsiPipe);
    for (const std::string& name : options_.serialDevices) _manage(name, kSerialPipe);
}

void SimAgent::_log(const std::string& line) {
    if (log_) log_(line);
}

void SimAgent::_manage(const std::string& device, int pipeKind) {
    QW_RAIDXX* manager = QW_RAIDXX::GetRAIDXX();
    // A failure is counted and logged, never thrown, so the other devices are still managed.
    QW_ERROR result = manager->ManageName(device, options_.description, "", options_.arrayName, pipeKind, 0, 0, 0);
    // A mode-page request may name this device even when no subsystem
    // carries the name any more: it is one the agent was started with.
    QW_ModePageRequest::AllowDirectDevice(device);
    std::string managedAs = "?";
    if (QW_Subsystem* s = manager->GetSubsystemByName("", device); s != nullptr) {
        managedAs = s->GetName() + " (class " + std::to_string(s->isA()) + ")";
    }
    if (!result.IsOK()) ++manageFailures_;
    _log(std::string(pipeKind == kScsiPipe ? "SCSI" : "serial") + " device '" + Printable(device) + "' managed as " +
         managedAs + ": " + (result.IsOK() ? std::string("OK") : Printable(result.GetDescription())));
}

std::vector<uint8_t> SimAgent::Answer(const Received& received) {
    QW_Request* request = dynamic_cast<QW_Request*>(received.request.get());
    if (request == nullptr) {
        // Untrusted bytes: an undecodable stream or an object that asks nothing.
        const int reason = received.request ? 36 : 35;
        QW_ERROR result = QW_MakeError(kOrigin, reason);
        limited_.Line("refused", "refused " +
                                     (received.request ? ClassName(received.request->isA())
                                                       : "undecodable request (" + Printable(received.decodeError) + ")") +
                                     ": " + result.GetDescription());
        return Encode({}, result);
    }

    // Everything Execute returns belongs to the agent's model or to the
    // request itself: it is written back, never deleted here.
    QW_ERROR result;
    QW_ObjectList returned;
    try {
        // Any exception, of whatever type, becomes the result instead of leaving Answer.
        request->Execute(result);
    } catch (const QW_ERROR& raised) {
        result = raised;
    } catch (const std::exception& e) {
        result = QW_ERROR(QW_RaidWhatString(), kOrigin, e.what());
    } catch (...) {
        result = QW_ERROR(QW_RaidWhatString(), kOrigin, "Agent caught an unexpected exception.");
    }
    // Only requests reporting ReturnsObjects() == 1 contribute objects.
    if (request->ReturnsObjects() == 1) request->GetReturnedObjects(returned);
    // A failed request answers with its error only.
    if (!result.IsOK()) returned.clear();

    std::vector<uint8_t> bytes;
    try {
        // If encoding the objects fails, the reply falls back to the error record alone.
        bytes = Encode(returned, result);
    } catch (const std::exception& e) {
        returned.clear();
        result = QW_ERROR(QW_RaidWhatString(), kOrigin, e.what());
        bytes = Encode({}, result);
    }
    // Written without the limiter: one line per answered request.
    _log(ClassName(request->isA()) + " device '" + Printable(request->GetDeviceName()) +
         "': " + std::to_string(returned.size()) + " object(s), " +
         (result.IsOK() ? std::string("OK") : Printable(result.GetDescription())));
    return bytes;
}

void SimAgent::Dropped(const Received& received) {
    // The device is named only for a decoded QW_Request; anything else is logged by class or as
    // undecodable.
    const std::string what = received.request ? ClassName(received.request->isA()) : std::string("undecodable request");
    const QW_Request* request = dynamic_cast<const QW_Request*>(received.request.get());
    const std::string device = request ? " device '" + Printable(request->GetDeviceName()) + "'" : std::string();
    limited_.Line("dropped", "dropped " + what + device + ": the client closed the connection before its turn");
}

void SimAgent::Cut(const std::string& why) { limited_.Line("cut", "cut a connection: " + why); }

// Writes the counts of left-out lines whose second is over, even when no further lines of that
// kind arrive.
void SimAgent::FlushLog() { limited_.Flush(); }

}  // namespace sim
