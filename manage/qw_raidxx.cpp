/*
 * Keeps the one manager instance in a process-wide pointer, with every subsystem in all_ plus one
 * list per kind; sp_ gathers the SP kinds. All lists share pointers, and all_ owns them. A new SP
 * subsystem equal to a known one of its class updates the known one and is deleted. Otherwise it
 * is listed, named after its first host connection, and announced to the add observers. Removal
 * announces first, then unlists; removing host connections can also delete their factories.
 */
#include "manage/qw_raidxx.h"

#include <strings.h>

#include <algorithm>

#include "foundation/qw_revision.h"
#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "manage/qw_local_identity.h"
#include "manage/qw_factory.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_kinds.h"
#include "manage/qw_subsystem_observer.h"

namespace {
QW_RAIDXX* g_theRAIDXX = nullptr;
}

// Only the first instance becomes the global one; later ones are traced and not registered. The
// application revision starts as all zeros.
QW_RAIDXX::QW_RAIDXX() {
    SetApplicationRevision(0, 0, 0, 0, 0);
    if (g_theRAIDXX == nullptr)
        g_theRAIDXX = this;
    else
        QW_Trace("QW_RAIDXX::QW_RAIDXX() - multiple RAIDXXs");
}

// The kind lists hold the same pointers as all_, so they are only cleared and each subsystem is
// deleted once, through all_. Observers still registered are traced and cleared, not deleted. The
// global pointer is reset only if it is this instance.
QW_RAIDXX::~QW_RAIDXX() {
    sp_.clear();
    skelm_.clear();
    pellin7_.clear();
    pellin10_.clear();
    pellin20_.clear();
    pellin30_.clear();
    inaccessible_.clear();
    unsupported_.clear();
    for (QW_Subsystem* s : all_) delete s;
    all_.clear();
    for (QW_Factory* f : factories_) delete f;
    factories_.clear();
    if (!addObservers_.empty())
        QW_Trace("QW_RAIDXX::~QW_RAIDXX(): Addition Observers: %d", static_cast<int>(addObservers_.size()));
    addObservers_.clear();
    if (!removeObservers_.empty())
        QW_Trace("QW_RAIDXX::~QW_RAIDXX(): Removal Observers: %d", static_cast<int>(removeObservers_.size()));
    removeObservers_.clear();
    if (g_theRAIDXX == this) g_theRAIDXX = nullptr;
}

// With no instance, error reason 4 is raised.
QW_RAIDXX* QW_RAIDXX::GetRAIDXX() {
    if (g_theRAIDXX == nullptr)
        QW_RaiseError("QW_RAIDXX::GetRAIDXX", 4, 0, 0, 0, 0, "QW_RAIDXX::GetRAIDXX() - Null _theRAIDXX");
    return g_theRAIDXX;
}

// The record joins the five given application numbers with the current raid, connect and util
// library revisions, five numbers each.
void QW_RAIDXX::SetApplicationRevision(int r1, int r2, int r3, int r4, int r5) {
    int raid[5], connect[5], util[5];
    QW_RaidRevision(raid[0], raid[1], raid[2], raid[3], raid[4]);
    QW_ConnectRevision(connect[0], connect[1], connect[2], connect[3], connect[4]);
    QW_UtilRevision(util[0], util[1], util[2], util[3], util[4]);
    QW_AppRevisionObject record(r1, r2, r3, r4, r5, raid[0], raid[1], raid[2], raid[3], raid[4], connect[0],
                                connect[1], connect[2], connect[3], connect[4], util[0], util[1], util[2],
                                util[3], util[4]);
    revision_ = record;
}

// Fetched once and cached; an empty result is asked for again on the next call.
std::string QW_RAIDXX::GetLocalHostName() {
    if (localHostName_.empty()) localHostName_ = QW_LocalIdentity::Current().HostName();
    return localHostName_;
}

std::string QW_RAIDXX::GetLocalAddress() {
    if (localAddress_.empty()) localAddress_ = QW_LocalIdentity::Current().HostAddress();
    return localAddress_;
}

// ---- Subsystem management --------------------------------------------------


namespace {

// Case-insensitive comparison of the whole strings.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// An index at or past the end raises reason 1 with the index and size (index 3 on a list of 3
// gives "3 3"); a null entry raises reason 4.
template <class T>
T* ListEntry(const std::vector<T*>& list, unsigned int index, const char* tag) {
    if (index >= list.size()) {
        QW_RaiseError(tag, 1, index, static_cast<uint32_t>(list.size()), 0, 0, "%s: %d %d", tag,
                      static_cast<int>(index), static_cast<int>(list.size()));
    }
    if (list[index] == nullptr) QW_RaiseError(tag, 4, index, 0, 0, 0, "%s: NULL POINTER %d", tag, static_cast<int>(index));
    return list[index];
}

// Only the first matching entry is removed; returns false when there is none.
template <class T>
bool RemoveFrom(std::vector<T*>& list, const QW_Subsystem* subsystem) {
    auto it = std::find(list.begin(), list.end(), subsystem);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

QW_Subsystem* QW_RAIDXX::GetSubsystem(unsigned int i) const { return ListEntry(all_, i, "QW_RAIDXX::GetSubsystem"); }
QW_SPSubsystem* QW_RAIDXX::GetSPSubsystem(unsigned int i) const {
    return ListEntry(sp_, i, "QW_RAIDXX::GetSPSubsystem");
}
QW_Subsystem* QW_RAIDXX::GetSkelmSubsystem(unsigned int i) const {
    return ListEntry(skelm_, i, "QW_RAIDXX::GetSkelmSubsystem");
}
QW_Subsystem* QW_RAIDXX::Get7PellinSubsystem(unsigned int i) const {
    return ListEntry(pellin7_, i, "QW_RAIDXX::Get7PellinSubsystem");
}
QW_Subsystem* QW_RAIDXX::Get10PellinSubsystem(unsigned int i) const {
    return ListEntry(pellin10_, i, "QW_RAIDXX::Get10PellinSubsystem");
}
QW_Subsystem* QW_RAIDXX::Get20PellinSubsystem(unsigned int i) const {
    return ListEntry(pellin20_, i, "QW_RAIDXX::Get20PellinSubsystem");
}
QW_Subsystem* QW_RAIDXX::Get30PellinSubsystem(unsigned int i) const {
    return ListEntry(pellin30_, i, "QW_RAIDXX::Get30PellinSubsystem");
}
QW_Subsystem* QW_RAIDXX::GetInaccessibleSubsystem(unsigned int i) const {
    return ListEntry(inaccessible_, i, "QW_RAIDXX::GetInaccessibleSubsystem");
}
QW_Subsystem* QW_RAIDXX::GetUnsupportedSubsystem(unsigned int i) const {
    return ListEntry(unsupported_, i, "QW_RAIDXX::GetUnsupportedSubsystem");
}

// Returns the first match in all_ order. A subsystem whose factory serves device matches for any
// host. Otherwise one connection must match on both host and device. The host matches when it is
// empty, equals the host name in any case, or equals the address or caller host name exactly. The
// device matches when it equals the device name or factory name.
QW_Subsystem* QW_RAIDXX::GetSubsystemByName(const std::string& host, const std::string& device) const {
    for (QW_Subsystem* s : all_) {
        if (s == nullptr) continue;
        if (s->IsServedByFactory(device) == 1) return s;
        for (unsigned int i = 0; i < s->GetNumberOfHostConnections(); ++i) {
            const QW_FactoryHostConnection* c = s->GetHostConnectionAt(i);
            const bool hostMatches = host.empty() || SameIgnoringCase(host, c->GetHostName()) ||
                                     host == c->GetHostAddress() || host == c->GetCallerHostName();
            const bool deviceMatches = device == c->GetDeviceName() || device == c->GetFactoryName();
            if (hostMatches && deviceMatches) return s;
        }
    }
    return nullptr;
}

namespace {
// Unlike GetSubsystemByName, the caller host name is not checked here.
bool OnHost(const QW_Subsystem& s, const std::string& host) {
    for (unsigned int i = 0; i < s.GetNumberOfHostConnections(); ++i) {
        const QW_FactoryHostConnection* c = s.GetHostConnectionAt(i);
        if (SameIgnoringCase(host, c->GetHostName()) || host == c->GetHostAddress()) return true;
    }
    return false;
}
}  // namespace

// Appends to the given list without clearing it and returns that same list.
std::vector<QW_Subsystem*>& QW_RAIDXX::GetSubsystemsOnHost(const std::string& host,
                                                        std::vector<QW_Subsystem*>& list) const {
    for (QW_Subsystem* s : all_)
        if (s != nullptr && OnHost(*s, host)) list.push_back(s);
    return list;
}

std::vector<QW_SPSubsystem*>& QW_RAIDXX::GetSPSubsystemsOnHost(const std::string& host,
                                                            std::vector<QW_SPSubsystem*>& list) const {
    for (QW_SPSubsystem* s : sp_)
        if (s != nullptr && OnHost(*s, host)) list.push_back(s);
    return list;
}

std::vector<QW_Subsystem*> QW_RAIDXX::GetSubsystemsOnHost(const std::string& host) const {
    std::vector<QW_Subsystem*> list;
    return GetSubsystemsOnHost(host, list);
}

std::vector<QW_SPSubsystem*> QW_RAIDXX::GetSPSubsystemsOnHost(const std::string& host) const {
    std::vector<QW_SPSubsystem*> list;
    return GetSPSubsystemsOnHost(host, list);
}

QW_Subsystem* QW_RAIDXX::GetSubsystemByIdentifier(const std::string& identifier) const {
    for (QW_Subsystem* s : all_) {
        if (s == nullptr) continue;
        std::string id;
        s->GetIdentifier(id);
        if (id == identifier) return s;
    }
    return nullptr;
}

// An empty host name matches every host, so any connection with this device counts.
int QW_RAIDXX::IsDeviceManaged(const std::string& device) const {
    return GetSubsystemByName("", device) != nullptr ? 1 : 0;
}

int QW_RAIDXX::IsAnySubsystemFaulted() const {
    for (QW_Subsystem* s : all_)
        if (s != nullptr && s->IsFaulted() == 1) return 1;
    return 0;
}

// A subsystem with two connections through the factory appears twice in the result.
std::vector<QW_Subsystem*> QW_RAIDXX::GetSubsystemsUsingFactory(const QW_Factory* factory) const {
    std::vector<QW_Subsystem*> list;
    for (QW_Subsystem* s : all_) {
        if (s == nullptr) continue;
        for (unsigned int i = 0; i < s->GetNumberOfHostConnections(); ++i)
            if (s->GetHostConnectionAt(i)->_factoryOrNull() == factory) list.push_back(s);
    }
    return list;
}

void QW_RAIDXX::DeregisterSubsysAddObserver(QW_SubsystemObserver* observer) {
    auto it = std::find(addObservers_.begin(), addObservers_.end(), observer);
    if (it == addObservers_.end()) {
        QW_Trace("QW_RAIDXX::DeregisterSubsysAddObserver NULL");
        return;
    }
    addObservers_.erase(it);
}

void QW_RAIDXX::DeregisterSubsysRmvObserver(QW_SubsystemObserver* observer) {
    auto it = std::find(removeObservers_.begin(), removeObservers_.end(), observer);
    if (it == removeObservers_.end()) {
        QW_Trace("QW_RAIDXX::DeregisterSubsysRmvObserver NULL");
        return;
    }
    removeObservers_.erase(it);
}

// Iterates over a copy because an observer whose Notify returns 1 is deregistered and deleted
// during the loop. Such an observer is notified once and then dropped.
void QW_RAIDXX::_notifyObservers(std::vector<QW_SubsystemObserver*>& list, QW_Subsystem* subsystem,
                                 const char* nullTrace, bool addition) {
    const std::vector<QW_SubsystemObserver*> copy = list;
    for (QW_SubsystemObserver* observer : copy) {
        if (observer == nullptr) {
            QW_Trace("%s", nullTrace);
            continue;
        }
        if (observer->Notify(subsystem) == 1) {
            if (addition)
                DeregisterSubsysAddObserver(observer);
            else
                DeregisterSubsysRmvObserver(observer);
            delete observer;
        }
    }
}

// A subsystem that is not an SP subsystem is deleted and null returned. A known one of the same
// class for which IsSameSubsystem returns 1 is updated from the fresh one. The fresh one is then
// deleted and the known one returned, so callers must use the returned pointer. Otherwise the
// fresh one goes into its kind list, sp_ and all_.
template <class Update>
QW_Subsystem* QW_RAIDXX::_addSPKindWith(std::vector<QW_Subsystem*>& kind, QW_Subsystem* subsystem, Update update) {
    auto* fresh = dynamic_cast<QW_SPSubsystem*>(subsystem);
    if (fresh == nullptr) {
        // Not a subsystem of this kind at all: nothing of it can be managed.
        QW_Trace("QW_RAIDXX::_addSubsystem(): wrong kind %d", subsystem != nullptr ? subsystem->isA() : -1);
        _deleteSubsystem(subsystem);
        return nullptr;
    }
    for (QW_Subsystem* known : kind) {
        auto* knownSP = dynamic_cast<QW_SPSubsystem*>(known);
        if (knownSP != nullptr && knownSP->isA() == fresh->isA() && knownSP->IsSameSubsystem(*fresh) == 1) {
            update(*knownSP, *fresh);
            _deleteSubsystem(subsystem);
            return known;
        }
    }
    kind.push_back(subsystem);
    sp_.push_back(fresh);
    _addSubsystem(subsystem);
    return subsystem;
}

QW_Subsystem* QW_RAIDXX::_addSkelmSubsystem(QW_Subsystem* s) {
    return _addSPKindWith(skelm_, s, [](QW_SPSubsystem& known, QW_SPSubsystem& fresh) {
        static_cast<QW_SkelmSubsystem&>(known).UpdateSkelmSubsystem(static_cast<QW_SkelmSubsystem&>(fresh));
    });
}
QW_Subsystem* QW_RAIDXX::_add7PellinSubsystem(QW_Subsystem* s) {
    return _addSPKindWith(pellin7_, s, [](QW_SPSubsystem& known, QW_SPSubsystem& fresh) {
        static_cast<QW_7PellinSubsystem&>(known).Update7PellinSubsystem(static_cast<QW_7PellinSubsystem&>(fresh));
    });
}
QW_Subsystem* QW_RAIDXX::_add10PellinSubsystem(QW_Subsystem* s) {
    return _addSPKindWith(pellin10_, s, [](QW_SPSubsystem& known, QW_SPSubsystem& fresh) {
        static_cast<QW_10PellinSubsystem&>(known).Update10PellinSubsystem(static_cast<QW_10PellinSubsystem&>(fresh));
    });
}
QW_Subsystem* QW_RAIDXX::_add20PellinSubsystem(QW_Subsystem* s) {
    return _addSPKindWith(pellin20_, s, [](QW_SPSubsystem& known, QW_SPSubsystem& fresh) {
        static_cast<QW_20PellinSubsystem&>(known).Update20PellinSubsystem(static_cast<QW_20PellinSubsystem&>(fresh));
    });
}
QW_Subsystem* QW_RAIDXX::_add30PellinSubsystem(QW_Subsystem* s) {
    return _addSPKindWith(pellin30_, s, [](QW_SPSubsystem& known, QW_SPSubsystem& fresh) {
        static_cast<QW_30PellinSubsystem&>(known).Update30PellinSubsystem(static_cast<QW_30PellinSubsystem&>(fresh));
    });
}

// Inaccessible and unsupported subsystems are added with no check for an equal one already
// managed.
QW_Subsystem* QW_RAIDXX::_addInaccessibleSubsystem(QW_Subsystem* s) {
    inaccessible_.push_back(s);
    _addSubsystem(s);
    return s;
}

QW_Subsystem* QW_RAIDXX::_addUnsupportedSubsystem(QW_Subsystem* s) {
    unsupported_.push_back(s);
    _addSubsystem(s);
    return s;
}

// The name is "host - device" of the first host connection, such as "h1 - d0" for host h1 and
// device d0; with no connection it is empty and traced.
void QW_RAIDXX::_addSubsystem(QW_Subsystem* subsystem) {
    all_.push_back(subsystem);
    std::string name;
    if (subsystem->GetNumberOfHostConnections() > 0) {
        const QW_FactoryHostConnection* first = subsystem->GetHostConnectionAt(0);
        name = first->GetHostName() + " - " + first->GetDeviceName();
    } else {
        QW_Trace("QW_RAIDXX::_addSubsystem(): Unable to get name");
    }
    subsystem->SetName(name);
    // Add observers run after naming, so they see the subsystem's name.
    _notifyObservers(addObservers_, subsystem, "QW_RAIDXX::_addSubsystem(): Null Observer", true);
}

// Remove observers run while the subsystem is still listed; the subsystem is only unlisted here,
// not deleted.
void QW_RAIDXX::_removeSubsystemFromManagement(QW_Subsystem* subsystem) {
    if (subsystem == nullptr) return;
    _notifyObservers(removeObservers_, subsystem, "QW_RAIDXX::_removeSubsystemFromManagement(): Null Observer", false);
    const std::string name = subsystem->GetName();
    if (!RemoveFrom(all_, subsystem))
        QW_Trace("QW_RAIDXX::_removeSubsystemFromManagement() - Not managed %s", name.c_str());
    // SP kinds are also taken out of sp_; inaccessible and unsupported ones were never in it.
    auto fromKind = [&](std::vector<QW_Subsystem*>& kind, const char* word, bool spKind) {
        if (!RemoveFrom(kind, subsystem))
            QW_Trace("QW_RAIDXX::_removeSubsystemFromManagement: %s missing from %s", name.c_str(), word);
        if (spKind && !RemoveFrom(sp_, subsystem))
            QW_Trace("QW_RAIDXX::_removeSubsystemFromManagement:%s missing from SPsubs", name.c_str());
    };
    switch (subsystem->isA()) {
        case QW_SkelmSubsystem_ClassId:
            fromKind(skelm_, "skelms", true);
            break;
        case QW_7PellinSubsystem_ClassId:
            fromKind(pellin7_, "7Pellins", true);
            break;
        case QW_10PellinSubsystem_ClassId:
            fromKind(pellin10_, "10Pellins", true);
            break;
        case QW_20PellinSubsystem_ClassId:
            fromKind(pellin20_, "20Pellins", true);
            break;
        case QW_30PellinSubsystem_ClassId:
            fromKind(pellin30_, "30Pellins", true);
            break;
        case QW_InaccessibleSubsys_ClassId:
            fromKind(inaccessible_, "inaccesibles", false);
            break;
        case QW_UnsupportedSubsys_ClassId:
            fromKind(unsupported_, "unsupporteds", false);
            break;
        default:
            QW_Trace("QW_RAIDXX::_removeHostFromManagement() : unknown subsystem type %d", subsystem->isA());
            break;
    }
}

// A connection is removed when it passes every given filter; an empty host or device or a null
// factory matches any. _connectionGoing runs for each removed connection. With deleteFactory 1,
// their factories are then taken from factories_ and deleted. A factory shared by two removed
// connections is listed twice, and the second lookup only traces.
void QW_RAIDXX::_removeHostConnection(QW_Subsystem* subsystem, const std::string& host, const std::string& device,
                                      QW_Factory* factory, int deleteFactory) {
    if (subsystem == nullptr) return;
    std::vector<QW_Factory*> going;
    subsystem->_removeHostConnectionsIf([&](const QW_FactoryHostConnection& c) {
        if (!host.empty() && !SameIgnoringCase(host, c.GetHostName())) return false;
        if (!device.empty() && device != c.GetDeviceName()) return false;
        if (factory != nullptr && c._factoryOrNull() != factory) return false;
        if (deleteFactory == 1 && c._factoryOrNull() != nullptr) going.push_back(c._factoryOrNull());
        _connectionGoing(&c);
        return true;
    });
    for (QW_Factory* f : going) {
        auto it = std::find(factories_.begin(), factories_.end(), f);
        if (it == factories_.end()) {
            QW_Trace("QW_RAIDXX::_removeHostConnection() : factory not in list.");
            continue;
        }
        factories_.erase(it);
        delete f;
    }
    // Subsystem observers are told once, after all matching connections are gone.
    subsystem->_notifyObservers();
}

// Empty hooks here; QW_MultiHostRAIDXX overrides both.
void QW_RAIDXX::_connectionGoing(const QW_HostConnection*) {}
void QW_RAIDXX::_subsystemGoing(QW_Subsystem*) {}

// The hook runs before the delete, while the subsystem is still whole.
void QW_RAIDXX::_deleteSubsystem(QW_Subsystem* subsystem) {
    if (subsystem == nullptr) return;
    _subsystemGoing(subsystem);
    delete subsystem;
}
