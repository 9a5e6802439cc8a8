#include "manage/qw_client_factory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "foundation/qw_trace.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_local_identity.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_request.h"
#include "platform/socket.h"

namespace {

constexpr char kProcessRequest[] = "QW_ClientFactory::ProcessRequest";
constexpr char kTransfer[] = "QW_ClientFactory::_performRemoteTransfer";
constexpr char kRetrieve[] = "QW_ClientFactory::_retrieveNextDataItem";
constexpr char kNoClientName[] = "Can not determine client name.";
// The user name buffer holds 32 characters with the terminator.
constexpr size_t kMaxUserName = 31;

// An error made here: the library's banner, the origin, the reason text
// followed by detail, debug values 0.
QW_ERROR LocalError(const char* origin, int reason, const std::string& detail = std::string()) {
    return QW_ERROR(QW_RaidWhatString(), origin, QW_RAIDXX_GLOBALS::WhyString(reason) + detail);
}

std::string ErrDetail(const char* text) { return std::string(" Err: ") + text; }

// A reply that carried more bytes than any reply may.
class ReplyTooLarge : public std::exception {
public:
    const char* what() const noexcept override { return "reply too large"; }
};

// The socket as the reader's source, counting the bytes of the reply.
class BoundedSource : public platform::ByteSource {
public:
    BoundedSource(platform::ByteSource& inner, size_t limit) : inner_(inner), limit_(limit) {}
    size_t Read(uint8_t* buf, size_t n) override {
        if (total_ >= limit_) throw ReplyTooLarge();
        size_t got = inner_.Read(buf, std::min(n, limit_ - total_));
        total_ += got;
        return got;
    }

private:
    platform::ByteSource& inner_;
    size_t limit_;
    size_t total_ = 0;
};

// Holds the factory's request lock for one request, released on every path.
class LockHold {
public:
    explicit LockHold(QW_TimedLock& lock) : lock_(lock) { lock_.Lock(); }
    ~LockHold() { lock_.Unlock(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    QW_TimedLock& lock_;
};

}  // namespace

// The socket of one exchange and the watchdog armed around each of its
// blocking steps. Each step is bounded twice over: by the socket's own limit
// (its poll ends at the deadline) and by a watchdog of whole seconds, which
// shuts the socket down when the step outlives it. When the reply as a whole
// has a deadline, no step runs past it. The watchdog needs no thread of its
// own: no wait outlasts the socket's limit, which is never later, so the
// socket applies the shutdown itself at its first call past the watchdog's
// time, or when the step ends (a step that overran it in our own work leaves
// the socket shut down, as a watchdog thread would have).
class QW_ClientFactory::Connection {
public:
    using Clock = std::chrono::steady_clock;

    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Create() { socket.Create(); }
    // 0 seconds: no limit (but the reply's deadline, when there is one).
    void Arm(int seconds) {
        if (!replyDeadline_) {
            socket.SetStepLimit(seconds);
            // Counted from after the socket's limit, so never before it.
            socket.SetShutdownDeadline(seconds > 0 ? std::optional(Clock::now() + std::chrono::seconds(seconds))
                                                   : std::nullopt);
            return;
        }
        Clock::time_point deadline = *replyDeadline_;
        if (seconds > 0) deadline = std::min(deadline, Clock::now() + std::chrono::seconds(seconds));
        socket.SetStepDeadline(deadline);
        // The watchdog counts whole seconds; the socket's own limit is exact.
        auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now()).count();
        socket.SetShutdownDeadline(Clock::now() + std::chrono::seconds(left < 1 ? 1 : left));
    }
    void Disarm() { socket.EndShutdownDeadline(); }
    // Bounds every later step by the given seconds from now, counted together.
    void SetReplyLimit(int seconds) { replyDeadline_ = Clock::now() + std::chrono::seconds(seconds); }
    // The step armed last ran out of time.
    bool Fired() const { return socket.ShutDownAtDeadline() || socket.StepTimedOut(); }
    void Close() {
        Disarm();
        socket.Close();
    }

    platform::TcpSocket socket;

private:
    std::optional<Clock::time_point> replyDeadline_;
};

namespace {

// Writing the request failed: a time-out when the step's time ran out.
QW_ERROR SendFailure(QW_ClientFactory::Connection& connection, const char* text) {
    connection.Disarm();
    bool fired = connection.Fired();
    connection.Close();
    return LocalError(kTransfer, fired ? 41 : 34, ErrDetail(text));
}

// Reading a reply object failed: the error that ends the reply.
std::unique_ptr<platform::Persistent> ReadFailure(QW_ClientFactory::Connection& connection,
                                                  const char* text) {
    connection.Disarm();
    return std::make_unique<QW_ERROR>(
        LocalError(kRetrieve, connection.Fired() ? 42 : 32, ErrDetail(text)));
}

}  // namespace

QW_ClientFactory::QW_ClientFactory(const std::string& agentHostName, int agentPort,
                                   int requestWait)
    : QW_Factory(agentHostName), agentPort_(agentPort), requestWait_(requestWait) {}

QW_ClientFactory::~QW_ClientFactory() = default;

int QW_ClientFactory::StepSeconds(const QW_Request& request) const {
    const int wait = static_cast<int>(request.GetWaitTime());
    // The transfers wait without limit, unless the user set one.
    if (wait == 0 && waitGiven_) return requestWait_;
    return wait;
}

int QW_ClientFactory::RevisionDiffers() const {
    return (agentRevision_ != *QW_RAIDXX::GetRAIDXX()->GetRevision()) ? 1 : 0;
}

void QW_ClientFactory::ProcessRequest(QW_ERROR& result, QW_Request* request) {
    if (request == nullptr) {
        result = QW_TraceError(kProcessRequest, 4, 0, 0, 0, 0, "%s - null request",
                               kProcessRequest);
        return;
    }
    LockHold hold(lock_);
    if (agentClassLevelKnown_ == 0) {
        QW_ERROR contact = _firstContact(request);
        if (!contact.IsOK()) {
            result = contact;
            return;
        }
    }
    QW_RAIDXX* manager = QW_RAIDXX::GetRAIDXX();
    QW_ERROR outcome;
    if (!manager->IsCompatibleRevision(agentRevision_)) {
        outcome = LocalError(kProcessRequest, 47);
    } else if (QW_RAIDXX::GetHighestID(request->isA()) < agentRevision_.GetClassLevel()) {
        outcome = _performRemoteTransfer(request);
    } else {
        outcome = LocalError(kProcessRequest, 48);
    }
    result = outcome;
}

QW_ERROR QW_ClientFactory::_firstContact(QW_Request* request) {
    QW_RevisionRequest revision(request->GetHostName(), request->GetDeviceName());
    QW_ERROR outcome = _performRemoteTransfer(&revision);
    if (std::strcmp(outcome.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(31)) == 0) {
        outcome = LocalError(kProcessRequest, 47);
    }
    if (!outcome.IsOK()) return outcome;

    QW_ObjectList returned;
    revision.GetReturnedObjects(returned);
    revision.SetReturnedObjects(QW_ObjectList());
    // Every returned object is ours now; none outlives the decision.
    std::vector<std::unique_ptr<QW_Object>> owned;
    for (QW_Object* object : returned) owned.emplace_back(object);

    QW_AppRevisionObject* record =
        owned.empty() ? nullptr : dynamic_cast<QW_AppRevisionObject*>(owned.front().get());
    if (owned.empty()) {
        QW_Trace("QW_ClientFactory::ProcessRequest - %s", QW_RAIDXX_GLOBALS::WhyString(31));
        outcome = LocalError(kProcessRequest, 31);
    } else if (record == nullptr) {
        QW_Trace("QW_ClientFactory::ProcessRequest - %s", QW_RAIDXX_GLOBALS::WhyString(39));
        outcome = LocalError(kProcessRequest, 39);
    } else if (owned.size() > 1) {
        outcome = LocalError(kProcessRequest, 40);
    } else {
        agentRevision_ = *record;
        agentClassLevelKnown_ = agentRevision_.GetClassLevel();
    }
    return outcome;
}

QW_ERROR QW_ClientFactory::_performRemoteTransfer(QW_Request* request) {
    std::string user = QW_LocalIdentity::Current().UserName();
    if (user.empty() || user.size() > kMaxUserName) user = kNoClientName;
    request->SetClientName(user);
    request->SetClientCode(0);
    request->SetWaitTime(static_cast<unsigned int>(requestWait_));

    Connection connection;
    try {
        platform::InetAddress address = platform::ResolveHost(GetName());
        connection.Create();

        // Nothing of the portal blocks on this platform; the step keeps its limit all the same.
        connection.Arm(kStepSeconds);
        connection.Disarm();

        connection.Arm(connectTimeout_);
        connection.socket.Connect(address, agentPort_);
        connection.Disarm();
        connectTimeout_ = kStepSeconds;

        platform::OutStream out;
        connection.Arm(kStepSeconds);
        out.WriteHeader();
        connection.Disarm();

        const int wait = StepSeconds(*request);
        try {
            connection.Arm(wait);
            out.PutObject(request);
            connection.socket.SendAll(out.Bytes().data(), out.Bytes().size());
            connection.Disarm();
        } catch (const platform::NetError& e) {
            return SendFailure(connection, e.what());
        } catch (const platform::StreamError& e) {
            return SendFailure(connection, e.what());
        }

        platform::SocketByteSource socketSource(connection.socket);
        BoundedSource source(socketSource, replyByteLimit_);
        platform::InStream in(source);
        // A limit the user gave bounds the reply as a whole too: a peer that
        // keeps sending valid records must not hold the client for ever.
        if (waitGiven_ && wait > 0) connection.SetReplyLimit(wait);
        connection.Arm(wait);
        in.ReadHeader();
        connection.Disarm();

        // Objects before the closing QW_ERROR, in arrival order.
        std::vector<std::unique_ptr<platform::Persistent>> kept;
        std::unique_ptr<platform::Persistent> closing;
        for (;;) {
            std::unique_ptr<platform::Persistent> item = _retrieveNextDataItem(in, wait, connection);
            if (item->isA() == QW_ERROR_ClassId && dynamic_cast<QW_ERROR*>(item.get()) != nullptr) {
                closing = std::move(item);
                break;
            }
            if (kept.size() >= kMaxReplyObjects) {
                // An agent that never ends its reply must not hold the client forever.
                closing = std::make_unique<QW_ERROR>(LocalError(kTransfer, 40));
                break;
            }
            kept.push_back(std::move(item));
        }
        QW_ERROR result(*static_cast<QW_ERROR*>(closing.get()));
        closing.reset();

        if (!kept.empty()) {
            if (!result.IsOK()) {
                kept.clear();
            } else if (request->ReturnsObjects() == 0) {
                kept.clear();
                QW_Trace("QW_ClientFactory::_performRemoteTransfer - %s.",
                         QW_RAIDXX_GLOBALS::WhyString(33));
                result = LocalError(kTransfer, 33);
            } else {
                QW_ObjectList objects;
                objects.reserve(kept.size());
                for (const auto& item : kept) {
                    QW_Object* object = dynamic_cast<QW_Object*>(item.get());
                    if (object == nullptr) break;
                    objects.push_back(object);
                }
                if (objects.size() != kept.size()) {
                    // A bare record that is no model object cannot be handed on.
                    kept.clear();
                    QW_Trace("QW_ClientFactory::_performRemoteTransfer - %s.",
                             QW_RAIDXX_GLOBALS::WhyString(39));
                    result = LocalError(kTransfer, 39);
                } else {
                    request->SetReturnedObjects(objects);
                    for (auto& item : kept) item.release();
                }
            }
        }
        connection.Close();
        return result;
    } catch (const platform::SocketError& e) {
        connection.Disarm();
        bool fired = connection.Fired();
        connection.Close();
        if (fired) {
            connectTimeout_ = kShortConnectSeconds;
            return LocalError(kTransfer, 43);
        }
        if (e.IsConnectionRefused()) return LocalError(kTransfer, 70);
        if (e.IsAddressNotAvailable()) return LocalError(kTransfer, 69);
        return LocalError(kTransfer, 37, ErrDetail(e.what()));
    } catch (const platform::NetError& e) {
        return ToolkitFailure(connection, e.what());
    } catch (const platform::StreamError& e) {
        return ToolkitFailure(connection, e.what());
    } catch (...) {
        connection.Disarm();
        bool fired = connection.Fired();
        connection.Close();
        return fired ? LocalError(kTransfer, 43) : LocalError(kTransfer, 37, " Network exception");
    }
}

QW_ERROR QW_ClientFactory::ToolkitFailure(Connection& connection, const char* text) {
    connection.Disarm();
    bool fired = connection.Fired();
    connection.Close();
    if (fired) return LocalError(kTransfer, 43);
    std::string what = text;
    if (what.find("RWInetHostNotFound") != std::string::npos) {
        size_t blank = what.find(' ');
        std::string rest = blank == std::string::npos ? std::string() : what.substr(blank + 1);
        return QW_ERROR(QW_RaidWhatString(), kTransfer, rest);
    }
    return LocalError(kTransfer, 37, ErrDetail(text));
}

std::unique_ptr<platform::Persistent> QW_ClientFactory::_retrieveNextDataItem(
    platform::InStream& in, int seconds, Connection& connection) {
    try {
        connection.Arm(seconds);
        std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
        connection.Disarm();
        if (!object) return std::make_unique<QW_ERROR>(LocalError(kRetrieve, 31));
        return object;
    } catch (const platform::NetError& e) {
        return ReadFailure(connection, e.what());
    } catch (const platform::StreamError& e) {
        return ReadFailure(connection, e.what());
    } catch (const QW_ERROR& e) {
        connection.Disarm();
        return std::make_unique<QW_ERROR>(LocalError(kRetrieve, 32, e.GetDescription()));
    } catch (const ReplyTooLarge&) {
        connection.Disarm();
        return std::make_unique<QW_ERROR>(LocalError(kTransfer, 40));
    } catch (...) {
        connection.Disarm();
        throw;
    }
}
