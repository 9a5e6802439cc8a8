#include "sim/sim_agent.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "connect/qw_scsi_pipe.h"
#include "factories/qw_skelm_server_factory.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_error.h"
#include "foundation/qw_revision.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_request.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_kinds.h"
#include "platform/persist.h"

namespace sim {

namespace {

constexpr char kOrigin[] = "QW_Agent::ProcessRequest";
constexpr char kQueryOrigin[] = "QW_QueryServerSubsystems::Execute";
// The SP's device as the pipe names it, and the node the simulated
// pass-through answers at.
constexpr char kSpDevice[] = "SPA";
constexpr char kSpNode[] = "/dev/KELVORA_SPA";
// Revision records of older clients carry lower class levels; a subsystem
// class the client does not know goes out as its unsupported companion.
constexpr int kCurrentClassLevel = 93;

}  // namespace

// The objects of one reply, in order: some owned by the reply, some borrowed
// from the agent (they outlive the encoding).
struct SimAgent::Reply {
    std::vector<const QW_Object*> objects;
    std::vector<std::unique_ptr<QW_Object>> owned;

    void Borrow(const QW_Object* object) { objects.push_back(object); }
    void Own(QW_Object* object) {
        owned.emplace_back(object);
        objects.push_back(object);
    }
    // Takes the request's returned objects.
    void TakeFrom(QW_Request& request) {
        if (request.ReturnsObjects() == 0) return;
        QW_ObjectList returned;
        request.GetReturnedObjects(returned);
        request.SetReturnedObjects(QW_ObjectList());
        for (QW_Object* object : returned) {
            if (object != nullptr) Own(object);
        }
    }
};

namespace {

std::vector<uint8_t> Encode(const std::vector<const QW_Object*>& objects, const QW_ERROR& result) {
    platform::OutStream out;
    out.WriteHeader();
    for (const QW_Object* object : objects) out.PutObject(object);
    out.PutObject(&result);
    return out.Take();
}

// A client's text as it may appear in a log line: printable ASCII kept,
// every other byte as \xNN, at most 64 bytes of it.
std::string Printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    if (text.size() > 64) out += "...";
    return out;
}

std::string ClassName(uint16_t classId) {
    const char* name = platform::ClassRegistry::NameOf(classId);
    return name != nullptr ? name : "class " + std::to_string(classId);
}

}  // namespace

SimAgent::SimAgent(const Options& options, Log log) : options_(options), log_(std::move(log)) {
    array_.LoadSample();
    backend_.AddDevice(kSpNode, array_.Sp());
    factory_ = std::make_unique<QW_SkelmServerFactory>(new QW_ScsiPipe(kSpDevice, 0, "", 0));
    server_ = std::make_unique<FakeAgent>(options_.port);
    server_->KeepReceived(false);
    server_->SetHandler(
        [this](const Received& received) { return Exchange::Reply(Answer(received)); });
}

SimAgent::~SimAgent() { Stop(); }

void SimAgent::Stop() {
    if (server_) server_->Stop();
}

void SimAgent::_log(const std::string& line) {
    if (log_) log_(line);
}

std::vector<uint8_t> SimAgent::Answer(const Received& received) {
    QW_Request* request = dynamic_cast<QW_Request*>(received.request.get());
    if (request == nullptr) {
        // Untrusted bytes: an undecodable stream or an object that asks nothing.
        const int reason = received.request ? 36 : 35;
        QW_ERROR result = QW_MakeError(kOrigin, reason);
        _log("refused " +
             (received.request ? ClassName(received.request->isA())
                               : "undecodable request (" + Printable(received.decodeError) + ")") +
             ": " + result.GetDescription());
        return Encode({}, result);
    }

    Reply reply;
    QW_ERROR result;
    try {
        if (request->isA() == QW_RevisionRequest_ClassId) {
            reply.Borrow(QW_RAIDXX::GetRAIDXX()->GetRevision());
        } else if (request->isA() == QW_QueryServerSubsystemsRequest_ClassId) {
            result = _query(*request, reply);
        } else if (request->isA() == QW_PollRequest_ClassId) {
            result = _poll(*request, reply);
        } else {
            factory_->ProcessRequest(result, request);
            reply.TakeFrom(*request);
        }
    } catch (const QW_ERROR& raised) {
        result = raised;
        reply.TakeFrom(*request);
    } catch (const std::exception& e) {
        result = QW_ERROR(QW_RaidWhatString(), kOrigin, e.what());
        reply.TakeFrom(*request);
    } catch (...) {
        result = QW_ERROR(QW_RaidWhatString(), kOrigin, "Agent caught an unexpected exception.");
        reply.TakeFrom(*request);
    }

    std::vector<uint8_t> bytes;
    try {
        bytes = Encode(reply.objects, result);
    } catch (const std::exception& e) {
        result = QW_ERROR(QW_RaidWhatString(), kOrigin, e.what());
        bytes = Encode({}, result);
    }
    _log(ClassName(request->isA()) + " device '" + Printable(request->GetDeviceName()) +
         "': " + std::to_string(reply.objects.size()) + " object(s), " +
         (result.IsOK() ? std::string("OK") : Printable(result.GetDescription())));
    return bytes;
}

QW_ERROR SimAgent::_pollArray() {
    QW_PollRequest request(options_.hostName, options_.deviceName, QW_SkelmSubsystem_ClassId,
                           platform::Time(), "", options_.description, options_.arrayName, 1);
    QW_ERROR result;
    factory_->ProcessRequest(result, &request);
    Reply polled;
    polled.TakeFrom(request);
    if (!result.IsOK()) return result;
    return _absorb(polled) ? result : QW_MakeError(kOrigin, 31);
}

bool SimAgent::_absorb(Reply& polled) {
    for (auto& object : polled.owned) {
        auto* fresh = dynamic_cast<QW_SkelmSubsystem*>(object.get());
        if (fresh == nullptr) continue;
        if (subsystem_ == nullptr) {
            subsystem_.reset(fresh);
            object.release();
        } else {
            subsystem_->UpdateSkelmSubsystem(*fresh);
        }
        return true;
    }
    return false;
}

QW_ERROR SimAgent::_query(QW_Request& request, Reply& reply) {
    auto& query = static_cast<QW_QueryServerSubsystemsRequest&>(request);
    const std::string device = query.GetDeviceName();
    if (!device.empty() && device != options_.deviceName && device != kSpDevice) {
        return QW_MakeError(kQueryOrigin, 9);
    }
    if (query.GetPollFirst() == 1 || subsystem_ == nullptr) {
        QW_ERROR polled = _pollArray();
        // Without any view of the array there is nothing to answer with.
        if (subsystem_ == nullptr) return polled;
    }
    const int level = query.GetRevision()->GetClassLevel();
    if (level < kCurrentClassLevel && subsystem_->isA() >= level) {
        if (QW_UnsupportedSubsys_ClassId < level)
            reply.Borrow(subsystem_->GetUnsupportedSubsystem());
    } else {
        _offerView(reply, query.GetSendEventLogs());
    }
    return QW_ERROR();
}

QW_ERROR SimAgent::_poll(QW_Request& request, Reply& reply) {
    const std::string device = request.GetDeviceName();
    if (device != options_.deviceName && device != kSpDevice) return QW_MakeError(kOrigin, 9);
    QW_ERROR result;
    factory_->ProcessRequest(result, &request);
    Reply polled;
    polled.TakeFrom(request);
    if (!result.IsOK()) return result;
    // The fresh subsystem holds only what the SP reported since the last
    // poll (new event-log entries only): the answer is the agent's view with
    // it merged in, whole, as the client expects of a poll reply.
    if (!_absorb(polled)) return QW_MakeError(kOrigin, 31);
    _offerView(reply, 1);
    return result;
}

void SimAgent::_offerView(Reply& reply, int withEventLogs) {
    for (unsigned int i = 0; i < subsystem_->GetNumberOfSPs(); ++i) {
        QW_SPDevice* sp = subsystem_->GetSPAt(i);
        if (sp != nullptr)
            sp->SetEventLogEntriesToSend(withEventLogs == 1 ? sp->GetNumberOfEventLogEntries() : 0);
    }
    reply.Borrow(subsystem_.get());
}

}  // namespace sim
