/*
 * Keeps the hosts known to the client, each with its own factory, and turns each host's agent
 * reply into subsystems under local management. AddHost sends a subsystem query, walks the
 * returned objects in order, builds a new subsystem bound to the host's factory from each
 * subsystem object or descriptor, hands it to the list for its kind, and registers the surviving
 * connection with the host. RemoveHost takes apart the subsystems reached through that host's
 * factory before it deletes the host. GetAgentRevision and ContactHost each send one request.
 * Every request's returned objects are taken out of it and held by a work list, an owned list or
 * unique_ptrs, so they are deleted on every path unless they are handed on.
 */
#include "manage/qw_multi_host_raidxx.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <sstream>

#include "foundation/qw_app_revision.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_client_factory.h"
#include "manage/qw_host.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_merge_list.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_descriptor.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_pellin_cabinets.h"

namespace {

// These classes each begin a new entry in a query reply; _extractSubsystemObjects stops at the
// first of them.
bool IsSubsystemOrDescriptor(int classId) {
    switch (classId) {
        case QW_SkelmSubsystem_ClassId:
        case QW_InaccessibleSubsys_ClassId:
        case QW_UnsupportedSubsys_ClassId:
        case QW_7PellinSubsystem_ClassId:
        case QW_10PellinSubsystem_ClassId:
        case QW_20PellinSubsystem_ClassId:
        case QW_30PellinSubsystem_ClassId:
        case QW_SubsystemDescriptor_ClassId:
            return true;
        default:
            return false;
    }
}

// Returns the first whitespace-separated word; a name that is empty or all blanks gives "", which
// the callers refuse with reason 6.
std::string FirstWord(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

// Owns the reply objects not yet handled by AddHost, on every path.
struct WorkList {
    // A deque, because AddHost takes objects from the front and _extractSubsystemObjects puts
    // nulls back at the front.
    std::deque<QW_Object*> objects;
    ~WorkList() {
        for (QW_Object* o : objects) delete o;
    }
};

// The descriptor names one connection of the subsystem; the connections
// among the objects that follow it name the others (the other SP, other
// paths). Each one the subsystem does not hold yet joins it, so that the
// merge finds it: a subsystem built from a descriptor ends with every path
// the agent knows, as one built from a whole subsystem object does.
void AddDescribedConnections(QW_Subsystem& subsystem, const QW_ObjectList& objects) {
    for (QW_Object* object : objects) {
        // Only factory host connections are considered; anything else among the objects is left
        // for the merge.
        if (object == nullptr || object->isA() != QW_FactoryHostConnection_ClassId) continue;
        const auto* described = dynamic_cast<const QW_HostConnection*>(object);
        if (described == nullptr) continue;
        bool held = false;
        for (unsigned int i = 0; i < subsystem.GetNumberOfHostConnections() && !held; ++i) {
            const QW_FactoryHostConnection* own = subsystem.GetHostConnectionAt(i);
            // A connection counts as held when the host name matches without regard to case and
            // the device name and suffix match exactly; the loop stops at the first match.
            held = strcasecmp(own->GetHostName().c_str(), described->GetHostName().c_str()) == 0 &&
                   own->GetDeviceName() == described->GetDeviceName() && own->GetSuffix() == described->GetSuffix();
        }
        // The subsystem gets a factory connection copied from the described one.
        if (!held) subsystem.AddHostConnection(QW_FactoryHostConnection(*described));
    }
}

template <class T, class... Args>
T* Create(Args&&... args) {
    // The nothrow form yields null on failure, which is reported to HandleOutOfMemory instead of
    // throwing.
    T* made = new (std::nothrow) T(std::forward<Args>(args)...);
    if (made == nullptr) HandleOutOfMemory();
    return made;
}

}  // namespace

// The hosts in hosts_ are owned here and are deleted with the object.
QW_MultiHostRAIDXX::~QW_MultiHostRAIDXX() {
    for (QW_Host* host : hosts_) delete host;
    hosts_.clear();
}

// Linear search with a case-insensitive name compare; null entries are traced and skipped, and the
// first match wins.
QW_Host* QW_MultiHostRAIDXX::GetHostByName(const std::string& host) const {
    for (size_t i = 0; i < hosts_.size(); ++i) {
        if (hosts_[i] == nullptr) {
            QW_Trace("QW_MultiHostRAIDXX::GetHostByName() - NULL host %d", static_cast<int>(i));
            continue;
        }
        if (strcasecmp(hosts_[i]->GetName().c_str(), host.c_str()) == 0) return hosts_[i];
    }
    return nullptr;
}

QW_Host* QW_MultiHostRAIDXX::GetHostAt(unsigned int index) const {
    // An index past the end is reported through QW_RaiseError with the index and the count.
    if (index >= hosts_.size()) {
        QW_RaiseError("QW_MultiHostRAIDXX::GetHostAt", 1, 0, 0, 0, 0, "QW_MultiHostRAIDXX::GetHostAt %d %d",
                      static_cast<int>(index), static_cast<int>(hosts_.size()));
    }
    return hosts_[index];
}

QW_Factory* QW_MultiHostRAIDXX::GetClientFactory(const std::string& host) const {
    QW_Host* found = GetHostByName(host);
    // Gives null for a host that is not known.
    return found != nullptr ? found->GetFactory() : nullptr;
}

// Reuses a known host; otherwise a client factory is built with this object's agent port and
// timeout, told whether a timeout was given, wrapped in a host and appended to hosts_, which then
// owns it.
QW_Host* QW_MultiHostRAIDXX::_findOrCreateHost(const std::string& host) {
    QW_Host* known = GetHostByName(host);
    if (known != nullptr) return known;
    QW_ClientFactory* client = Create<QW_ClientFactory>(host, agentPort_, requestTimeout_);
    client->SetWaitGiven(requestTimeoutGiven_ ? 1 : 0);
    known = new (std::nothrow) QW_Host(client);
    if (known == nullptr) {
        // The factory is freed when the host cannot be made, so it does not leak.
        delete client;
        HandleOutOfMemory();
    }
    hosts_.push_back(known);
    return known;
}

void QW_MultiHostRAIDXX::AddHost(QW_ERROR& result, const std::string& host, const std::string& device,
                                 int* revisionDiffers, int sendEventLogs, int pollFirst) {
    // Cleared first, so every early return reports 0.
    if (revisionDiffers != nullptr) *revisionDiffers = 0;
    if (FirstWord(host).empty()) {
        result = QW_MakeError("QW_MultiHostRAIDXX::AddHost", 6);
        return;
    }
    // The host is created before the query is sent and stays in hosts_ even when the query fails.
    QW_Host* known = _findOrCreateHost(host);
    QW_Factory* factory = known->GetFactory();

    QW_QueryServerSubsystemsRequest request(host, device, sendEventLogs, pollFirst);
    factory->ProcessRequest(result, &request);
    // The revision flag comes from the client factory even when the query failed.
    if (auto* client = dynamic_cast<QW_ClientFactory*>(factory); client != nullptr && revisionDiffers != nullptr)
        *revisionDiffers = client->RevisionDiffers();

    WorkList work;
    {
        QW_ObjectList returned;
        // The returned objects are taken out and the request's list is emptied, so that only the
        // work list deletes them.
        request.GetReturnedObjects(returned);
        request.SetReturnedObjects(QW_ObjectList());
        work.objects.assign(returned.begin(), returned.end());
    }
    // On failure the query's error stays in result and the work list frees whatever came back.
    if (!result.IsOK() || work.objects.empty()) return;  // the work list frees what came back

    // The query's result is kept as it was: its time stamp becomes the last poll time of each
    // connection, and it is what the caller gets at the end.
    const QW_ERROR query = result;
    while (!work.objects.empty()) {
        // Each object is owned by this unique_ptr for the pass, so a continue deletes it.
        std::unique_ptr<QW_Object> received(work.objects.front());
        work.objects.pop_front();
        if (received == nullptr) {
            QW_Trace("QW_MultiHostRAIDXX::AddHost() NULL object");
            continue;
        }
        QW_Subsystem* fresh = nullptr;
        // A descriptor stands in for a subsystem: the objects after it, up to the next subsystem
        // or descriptor, carry its contents.
        if (received->isA() == QW_SubsystemDescriptor_ClassId) {
            auto* descriptor = dynamic_cast<QW_SubsystemDescriptor*>(received.get());
            if (descriptor == nullptr) continue;
            // Whatever the merge does not consume is deleted when this list goes out of scope at
            // the end of the branch.
            QW_OwnedObjectList objects;
            _extractSubsystemObjects(work.objects, objects.List());
            fresh = _createSubsystemFromDescriptor(*descriptor, factory);
            AddDescribedConnections(*fresh, objects.List());
            fresh->_mergeObjects(objects.List());
        } else {
            auto* s = dynamic_cast<QW_Subsystem*>(received.get());
            if (s == nullptr) {
                // Neither a subsystem nor its descriptor: nothing to manage.
                QW_Trace("QW_MultiHostRAIDXX::AddHost() unexpected object %d", received->isA());
                continue;
            }
            // With no connection there is nothing to build the local connection from, so the
            // subsystem is dropped.
            if (s->GetNumberOfHostConnections() == 0) {
                QW_Trace("QW_MultiHostRAIDXX::AddHost() subsystem %d without host connection", s->isA());
                continue;
            }
            // The first connection is copied before the caller host names are written into the
            // received connections.
            const QW_FactoryHostConnection first(*s->GetHostConnectionAt(0));
            for (unsigned int i = 0; i < s->GetNumberOfHostConnections(); ++i)
                s->GetHostConnectionAt(i)->SetCallerHostName(host);
            // The new connection has the first connection's identity but is bound to this host's
            // factory.
            QW_FactoryHostConnection connection(factory, first.GetHostName(), first.GetHostAddress(),
                                                first.GetDeviceName(), first.GetSuffix(), first.GetDescription(),
                                                first.GetContactPerson(), first.GetArrayName(),
                                                first.GetFactoryName());
            connection.SetLastPollTime(query.GetTimeStamp());
            connection.SetCallerHostName(host);
            // The received subsystem goes right after the merge.
            if (auto* sp = dynamic_cast<QW_SPSubsystem*>(s)) sp->_lendEventLogsToNextMerge();
            fresh = _createFromSubsystemObject(connection, *s);
        }
        // The received object is deleted here, after the new subsystem has been built from it.
        received.reset();

        // The new subsystem is guarded until it is handed over, so the continue below deletes it.
        std::unique_ptr<QW_Subsystem> owned(fresh);
        fresh->SetFactory(factory);
        for (unsigned int i = 0; i < fresh->GetNumberOfHostConnections(); ++i)
            fresh->GetHostConnectionAt(i)->SetCallerHostName(host);
        if (fresh->GetNumberOfHostConnections() == 0) continue;  // cannot be reached: not managed
        // The host and device are copied before the hand-over, because the new subsystem may be
        // merged into an existing one and deleted.
        const std::string connectionHost = fresh->GetHostConnectionAt(0)->GetHostName();
        const std::string connectionDevice = fresh->GetHostConnectionAt(0)->GetDeviceName();
        // After release the kind's list owns the subsystem or frees it; a null result means
        // nothing was kept.
        QW_Subsystem* kept = _addSubsystemToCorrectList(owned.release());
        if (kept == nullptr) continue;
        // The host lists the connection of the subsystem that now stands for
        // the array (a merged-away new subsystem is gone).
        QW_FactoryHostConnection* listed = kept->GetHostConnectionAt(0);
        // Looks in the kept subsystem for the connection with the same host name (any case) and
        // device as the new subsystem's first connection; if none matches, its first connection is
        // used.
        for (unsigned int i = 0; i < kept->GetNumberOfHostConnections(); ++i) {
            QW_FactoryHostConnection* c = kept->GetHostConnectionAt(i);
            if (strcasecmp(c->GetHostName().c_str(), connectionHost.c_str()) == 0 &&
                c->GetDeviceName() == connectionDevice) {
                listed = c;
                break;
            }
        }
        known->AddHostConnection(listed);
    }
    // Any value left in result during the loop is replaced by the query's result.
    result = query;
}

// Moves objects from the front of the work list into objects until the next subsystem or
// descriptor. Nulls are counted and put back at the front for the main loop to trace. For example,
// a work list of connection, null, list, subsystem leaves objects holding connection and list, and
// the work list holding null and subsystem.
void QW_MultiHostRAIDXX::_extractSubsystemObjects(std::deque<QW_Object*>& work, QW_ObjectList& objects) {
    size_t nulls = 0;
    while (!work.empty()) {
        QW_Object* next = work.front();
        if (next != nullptr && IsSubsystemOrDescriptor(next->isA())) break;
        work.pop_front();
        if (next == nullptr)
            ++nulls;  // stays in the work list, traced there
        else
            objects.push_back(next);
    }
    work.insert(work.begin(), nulls, nullptr);
}

QW_Subsystem* QW_MultiHostRAIDXX::_createSubsystemFromDescriptor(const QW_SubsystemDescriptor& descriptor,
                                                                 QW_Factory* factory) {
    const QW_HostConnection* d = descriptor.GetHostConnection();
    // The connection keeps the descriptor's identity but is bound to the given factory.
    QW_FactoryHostConnection connection(factory, d->GetHostName(), d->GetHostAddress(), d->GetDeviceName(),
                                        d->GetSuffix(), d->GetDescription(), d->GetContactPerson(), d->GetArrayName(),
                                        d->GetFactoryName());
    connection.SetCallerHostName(d->GetCallerHostName());
    // The status travels with the connection: an inaccessible array takes
    // its error from it.
    connection.SetConnectionStatus(d->GetConnectionStatus());
    // The kind value means something different per class: the SP type for a Skelm subsystem, the
    // cabinet layout for a 10Pellin one.
    const int kind = descriptor.GetKindValue();
    switch (descriptor.GetSubsystemClassID()) {
        case QW_SkelmSubsystem_ClassId:
            return Create<QW_SkelmSubsystem>(connection,
                                             QW_DPECabinet::_spTypeConvert(static_cast<unsigned int>(kind)));
        case QW_InaccessibleSubsys_ClassId:
            return Create<QW_InaccessibleSubsys>(connection);
        case QW_UnsupportedSubsys_ClassId:
            return Create<QW_UnsupportedSubsys>(connection);
        case QW_7PellinSubsystem_ClassId:
            return Create<QW_7PellinSubsystem>(connection);
        case QW_10PellinSubsystem_ClassId:
            // The kind value says whether the cabinet is of the later series
            // (five buses of two disks); the cabinet wants its disk layout.
            return Create<QW_10PellinSubsystem>(
                connection, kind == 1 ? QW_10PellinCabinet::kLayoutFiveBuses : QW_10PellinCabinet::kLayoutTwoBuses);
        case QW_20PellinSubsystem_ClassId:
            return Create<QW_20PellinSubsystem>(connection);
        case QW_30PellinSubsystem_ClassId:
            return Create<QW_30PellinSubsystem>(connection);
        default:
            // An unknown class still becomes an unsupported subsystem, so the array stays listed.
            QW_Trace("%s - %s %d", "QW_MultiHostRAIDXX::_createSubsystemFromDescriptor", "unknown subsystem type",
                     descriptor.GetSubsystemClassID());
            return Create<QW_UnsupportedSubsys>(connection);
    }
}

namespace {
// Updates the new subsystem from the received one only when the received object is of the same
// class; otherwise the new one is returned as built.
template <class Kind, class Update>
QW_Subsystem* BuildAndUpdate(Kind* made, QW_Subsystem& received, Update update) {
    if (auto* same = dynamic_cast<Kind*>(&received)) (made->*update)(*same);
    return made;
}
}  // namespace

QW_Subsystem* QW_MultiHostRAIDXX::_createSkelmSubsystem(const QW_FactoryHostConnection& connection,
                                                        QW_Subsystem& received) {
    return BuildAndUpdate(Create<QW_SkelmSubsystem>(connection), received, &QW_SkelmSubsystem::UpdateSkelmSubsystem);
}

QW_Subsystem* QW_MultiHostRAIDXX::_createInaccessibleSubsystem(const QW_FactoryHostConnection& connection,
                                                               QW_Subsystem& received) {
    return BuildAndUpdate(Create<QW_InaccessibleSubsys>(connection), received,
                          &QW_InaccessibleSubsys::UpdateInaccessibleSubsys);
}

QW_Subsystem* QW_MultiHostRAIDXX::_createUnsupportedSubsystem(const QW_FactoryHostConnection& connection,
                                                              QW_Subsystem& received) {
    // Unlike the other kinds, an unsupported subsystem is always updated, either from the received
    // object or from the unsupported companion it gives.
    auto* made = Create<QW_UnsupportedSubsys>(connection);
    if (auto* same = dynamic_cast<QW_UnsupportedSubsys*>(&received)) {
        made->UpdateUnsupportedSubsys(*same);
    } else {
        // A kind this side does not handle: its unsupported companion says why.
        QW_Trace("QW_MultiHostRAIDXX::QW_MultiHostRAIDXX - invalid subsystem");
        made->UpdateUnsupportedSubsys(*received.GetUnsupportedSubsystem());
    }
    return made;
}

QW_Subsystem* QW_MultiHostRAIDXX::_create7PellinSubsystem(const QW_FactoryHostConnection& connection,
                                                          QW_Subsystem& received) {
    return BuildAndUpdate(Create<QW_7PellinSubsystem>(connection), received,
                          &QW_7PellinSubsystem::Update7PellinSubsystem);
}

QW_Subsystem* QW_MultiHostRAIDXX::_create10PellinSubsystem(const QW_FactoryHostConnection& connection,
                                                           QW_Subsystem& received) {
    // An IsLaterSeries value of 1 picks the five-bus layout; any other value picks the two-bus
    // layout.
    const int layout =
        received.IsLaterSeries() == 1 ? QW_10PellinCabinet::kLayoutFiveBuses : QW_10PellinCabinet::kLayoutTwoBuses;
    return BuildAndUpdate(Create<QW_10PellinSubsystem>(connection, layout), received,
                          &QW_10PellinSubsystem::Update10PellinSubsystem);
}

QW_Subsystem* QW_MultiHostRAIDXX::_create20PellinSubsystem(const QW_FactoryHostConnection& connection,
                                                           QW_Subsystem& received) {
    return BuildAndUpdate(Create<QW_20PellinSubsystem>(connection), received,
                          &QW_20PellinSubsystem::Update20PellinSubsystem);
}

QW_Subsystem* QW_MultiHostRAIDXX::_create30PellinSubsystem(const QW_FactoryHostConnection& connection,
                                                           QW_Subsystem& received) {
    return BuildAndUpdate(Create<QW_30PellinSubsystem>(connection), received,
                          &QW_30PellinSubsystem::Update30PellinSubsystem);
}

QW_Subsystem* QW_MultiHostRAIDXX::_createFromSubsystemObject(const QW_FactoryHostConnection& connection,
                                                             QW_Subsystem& received) {
    // Dispatches on the received class; an unknown class goes to the unsupported builder, which
    // uses the object's unsupported companion.
    switch (received.isA()) {
        case QW_SkelmSubsystem_ClassId:
            return _createSkelmSubsystem(connection, received);
        case QW_InaccessibleSubsys_ClassId:
            return _createInaccessibleSubsystem(connection, received);
        case QW_UnsupportedSubsys_ClassId:
            return _createUnsupportedSubsystem(connection, received);
        case QW_7PellinSubsystem_ClassId:
            return _create7PellinSubsystem(connection, received);
        case QW_10PellinSubsystem_ClassId:
            return _create10PellinSubsystem(connection, received);
        case QW_20PellinSubsystem_ClassId:
            return _create20PellinSubsystem(connection, received);
        case QW_30PellinSubsystem_ClassId:
            return _create30PellinSubsystem(connection, received);
        default:
            return _createUnsupportedSubsystem(connection, received);
    }
}

QW_Subsystem* QW_MultiHostRAIDXX::_addSubsystemToCorrectList(QW_Subsystem* subsystem) {
    // Each kind goes to its own list; the return value is the subsystem that now stands for the
    // array, which AddHost treats as possibly not the one passed in.
    switch (subsystem->isA()) {
        case QW_SkelmSubsystem_ClassId:
            return _addSkelmSubsystem(subsystem);
        case QW_InaccessibleSubsys_ClassId:
            return _addInaccessibleSubsystem(subsystem);
        case QW_UnsupportedSubsys_ClassId:
            return _addUnsupportedSubsystem(subsystem);
        case QW_7PellinSubsystem_ClassId:
            return _add7PellinSubsystem(subsystem);
        case QW_10PellinSubsystem_ClassId:
            return _add10PellinSubsystem(subsystem);
        case QW_20PellinSubsystem_ClassId:
            return _add20PellinSubsystem(subsystem);
        case QW_30PellinSubsystem_ClassId:
            return _add30PellinSubsystem(subsystem);
        default:
            // Nobody would own it: free it rather than lose it.
            QW_Trace("%s - %s %d", "QW_MultiHostRAIDXX::_addSubsystemToCorrectList", "unknown subsystem type",
                     subsystem->isA());
            _deleteSubsystem(subsystem);
            return nullptr;
    }
}

void QW_MultiHostRAIDXX::RemoveHost(QW_ERROR& result, const std::string& host) {
    // The host is looked up by its first word only, while AddHost looks it up by the full string.
    const std::string word = FirstWord(host);
    if (word.empty()) {
        result = QW_MakeError("QW_MHRAIDXX::RemoveHost", 6);
        return;
    }
    QW_Host* found = GetHostByName(word);
    // An unknown host is not an error: the result is cleared and nothing changes.
    if (found == nullptr) {
        result = QW_ERROR();
        return;
    }
    QW_Factory* factory = found->GetFactory();
    // Lists every subsystem that has a connection through this host's factory.
    std::vector<QW_Subsystem*> served = GetSubsystemsUsingFactory(factory);
    // A subsystem is listed once per connection; handle each once, so that
    // none is used after it was deleted.
    std::set<QW_Subsystem*> handled;
    for (QW_Subsystem* s : served) {
        if (s == nullptr) {
            QW_Trace("QW_MultiHostRAIDXX::RemoveHost() - null subsystem in list");
            continue;
        }
        if (!handled.insert(s).second) continue;
        // A subsystem left without any connection can no longer be reached:
        // it goes with the host. (Kept empty, it would absorb the next
        // query's copy of the same array, event log and all.)
        const bool onlyThisConnection = s->GetNumberOfHostConnections() == 1;
        // A subsystem with other connections keeps them and loses only the ones of this factory;
        // if that leaves none, it is removed below all the same.
        if (!onlyThisConnection) _removeHostConnection(s, "", "", factory, 0);
        if (onlyThisConnection || s->GetNumberOfHostConnections() == 0) {
            _removeSubsystemFromManagement(s);
            _deleteSubsystem(s);
        }
    }
    // A host missing from the list is traced but still deleted.
    auto it = std::find(hosts_.begin(), hosts_.end(), found);
    if (it == hosts_.end())
        QW_Trace("QW_MultiHostRAIDXX::RemoveHost() : Host Missing");
    else
        hosts_.erase(it);
    delete found;
    result = QW_ERROR();
}

void QW_MultiHostRAIDXX::RemoveSubsystem(QW_ERROR& result, QW_Subsystem* subsystem) {
    // Taken out of management before it is deleted; the result is always cleared.
    _removeSubsystemFromManagement(subsystem);
    _deleteSubsystem(subsystem);
    result = QW_ERROR();
}

// Every host drops its pointer to the connection, so none keeps it after the connection is
// deleted.
void QW_MultiHostRAIDXX::_connectionGoing(const QW_HostConnection* connection) {
    for (QW_Host* host : hosts_)
        if (host != nullptr) host->RemoveHostConnection(connection);
}

void QW_MultiHostRAIDXX::_subsystemGoing(QW_Subsystem* subsystem) {
    // Each of the subsystem's connections is dropped from every host.
    for (unsigned int i = 0; i < subsystem->GetNumberOfHostConnections(); ++i)
        _connectionGoing(subsystem->GetHostConnectionAt(i));
}

namespace {

// Formats the five parts that the given getter returns; for example parts 1, 2, 3, 0, 7 give
// "1.02.03.00.07".
std::string RevisionText(int (QW_AppRevisionObject::*part)(int) const, const QW_AppRevisionObject& record) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%02d.%02d.%02d", (record.*part)(0), (record.*part)(1),
                  (record.*part)(2), (record.*part)(3), (record.*part)(4));
    return text;
}

}  // namespace

// Asks a known host's agent for its revisions; an unknown host is refused with reason 69 and is
// not created. The reply must be exactly one revision object: none gives 31, another class gives
// 39, more than one gives 40. The text joins four revisions and the class level, separated by
// spaces.
void QW_MultiHostRAIDXX::GetAgentRevision(QW_ERROR& result, const std::string& host, std::string& revision) {
    const char* origin = "QW_MultiHostRAIDXX::GetAgentRevision";
    revision.clear();
    if (FirstWord(host).empty()) {
        result = QW_MakeError(origin, 6);
        return;
    }
    QW_Host* known = GetHostByName(host);
    if (known == nullptr) {
        result = QW_MakeError(origin, 69);
        return;
    }
    QW_RevisionRequest request(host, "");
    known->GetFactory()->ProcessRequest(result, &request);
    QW_ObjectList returned;
    request.GetReturnedObjects(returned);
    request.SetReturnedObjects(QW_ObjectList());
    // Owned here, so every returned object is deleted on each return path.
    std::vector<std::unique_ptr<QW_Object>> owned(returned.begin(), returned.end());
    if (!result.IsOK()) return;
    if (owned.empty() || owned.front() == nullptr) {
        QW_Trace("QW_MultiHostRAIDXX::GetAgentRevision - %s", QW_RAIDXX_GLOBALS::WhyString(31));
        result = QW_MakeError(origin, 31);
        return;
    }
    const auto* record = owned.front()->isA() == QW_AppRevisionObject_ClassId
                             ? dynamic_cast<const QW_AppRevisionObject*>(owned.front().get())
                             : nullptr;
    if (record == nullptr) {
        QW_Trace("QW_MultiHostRAIDXX::GetAgentRevision - %s", QW_RAIDXX_GLOBALS::WhyString(39));
        result = QW_MakeError(origin, 39);
        return;
    }
    // Checked only after the first object has proved to be a revision record, so reasons 31 and 39
    // come before 40.
    if (owned.size() > 1) {
        result = QW_MakeError(origin, 40);
        return;
    }
    revision = RevisionText(&QW_AppRevisionObject::GetApplicationRevision, *record) + " " +
               RevisionText(&QW_AppRevisionObject::GetRaidRevision, *record) + " " +
               RevisionText(&QW_AppRevisionObject::GetConnectRevision, *record) + " " +
               RevisionText(&QW_AppRevisionObject::GetUtilRevision, *record) + " " +
               std::to_string(record->GetClassLevel());
}

// Sends a host request, creating the host when it is not known, and hands each returned connection
// to the host; a connection the host keeps moves into contacted_, and all other returned objects
// are deleted at the end of the call.
void QW_MultiHostRAIDXX::ContactHost(QW_ERROR& result, const std::string& host, int* revisionDiffers) {
    if (revisionDiffers != nullptr) *revisionDiffers = 0;
    if (FirstWord(host).empty()) {
        result = QW_MakeError("QW_MultiHostRAIDXX::ContactHost", 6);
        return;
    }
    QW_Host* known = _findOrCreateHost(host);
    QW_Factory* factory = known->GetFactory();
    QW_HostRequest request(host, "");
    factory->ProcessRequest(result, &request);
    if (auto* client = dynamic_cast<QW_ClientFactory*>(factory); client != nullptr && revisionDiffers != nullptr)
        *revisionDiffers = client->RevisionDiffers();

    QW_ObjectList returned;
    request.GetReturnedObjects(returned);
    request.SetReturnedObjects(QW_ObjectList());
    std::vector<std::unique_ptr<QW_Object>> owned(returned.begin(), returned.end());
    if (!result.IsOK()) return;
    for (std::unique_ptr<QW_Object>& object : owned) {
        if (object == nullptr) {
            QW_Trace("QW_MultiHostRAIDXX::ContactHost() NULL obj");
            continue;
        }
        const int classId = object->isA();
        auto* connection = classId == QW_HostConnection_ClassId || classId == QW_FactoryHostConnection_ClassId
                               ? dynamic_cast<QW_HostConnection*>(object.get())
                               : nullptr;
        if (connection == nullptr) {
            QW_Trace("QW_MultiHostRAIDXX::ContactHost unknown data type %d", classId);
            continue;
        }
        // The caller host name is set before the host sees the connection.
        connection->SetCallerHostName(host);
        known->AddHostConnection(connection);
        // The host lists a new connection itself, or updated the entry it
        // had for the same host and device from it.
        for (int i = 0; i < known->GetNumberOfHostConnections(); ++i) {
            if (known->GetHostConnectionAt(static_cast<unsigned>(i)) == connection) {
                contacted_.emplace_back(connection);
                object.release();
                break;
            }
        }
    }
}
