// The manager's direct path: an array reached through a pipe to one of its
// SPs on this machine. The manager's factory list owns the server factory,
// the factory owns its pipe, the manager owns the subsystem, and the
// subsystem's host connection only points at the factory.
#include <algorithm>
#include <memory>
#include <utility>

#include "connect/qw_page26.h"
#include "connect/qw_page37.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sync_pipe.h"
#include "factories/qw_pellin_server_factory.h"
#include "factories/qw_server_factory.h"
#include "factories/qw_skelm_server_factory.h"
#include "factories/qw_sp_server_factory.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_kinds.h"

namespace {

constexpr int kScsiPipe = 1;
constexpr int kSerialPipe = 2;
constexpr int kReasonEmptyString = 6;
constexpr int kReasonDuplicate = 7;
constexpr int kReasonUnknownType = 8;
constexpr int kReasonNotManaged = 9;
constexpr int kReasonLicIncompatible = 52;
constexpr const char* kFactoryMissing = "QW_RAIDXX::UnManageName():Factory Missing";

// The first word of a device name (words separated by blank, tab or newline).
std::string DeviceToken(const std::string& name) {
    const char* separators = " \t\n";
    size_t begin = name.find_first_not_of(separators);
    if (begin == std::string::npos) return std::string();
    size_t end = name.find_first_of(separators, begin);
    return name.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A serial number travels in a fixed-width field padded with zero bytes;
// the name built from it ends at the first of them.
std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

// A new object of the direct path, handed over as a plain owning pointer;
// a creation that yields none ends the run.
template <class T, class... Args>
T* Create(Args&&... args) {
    return QW_CreateOrExit<T>(std::forward<Args>(args)...).release();
}

// Reads pages 0x26 and 0x37 through a probe pipe and gives the name the SP
// goes by: "A-" or "B-" and the system serial number.
QW_ERROR ProbeIdentification(const std::string& token, int keepOpen, std::string& identification) {
    QW_ScsiPipe probe(token, keepOpen, "", 0);
    QW_Page26 page26;
    QW_DebugErrorMessage status = probe.ExecuteModeSense(page26);
    std::unique_ptr<QW_Page37> page37;
    if (status.IsOK()) {
        page37 = QW_CreateOrExit<QW_Page37>();
        status = probe.ExecuteModeSense(*page37);
    }
    if (status.IsOK()) status = page37->InitializeLookupTable();
    probe.ClosePipe();
    if (!status.IsOK()) return QW_ERROR(status);
    identification = (page26.GetSPID() == 0 ? "A-" : "B-") + UpToZero(page37->GetSystemSerialNumber());
    return QW_ERROR();
}

// A direct connection of this machine; factory name is the device token.
QW_FactoryHostConnection DirectConnection(QW_Factory* factory, const std::string& device, int spNumber,
                                          const std::string& description, const std::string& contactPerson,
                                          const std::string& arrayName, const std::string& token) {
    return QW_FactoryHostConnection(factory, QW_RAIDXX_GLOBALS::GetLocalHostName(),
                                    QW_RAIDXX_GLOBALS::GetLocalHostAddress(), device, spNumber, description,
                                    contactPerson, arrayName, token);
}

}  // namespace

QW_ERROR QW_RAIDXX::ManageName(const std::string& deviceName, const std::string& description,
                               const std::string& contactPerson, const std::string& arrayName, int pipeKind,
                               int keepOpen, int nameBySerial, int identifyBySerial) {
    const std::string token = DeviceToken(deviceName);
    if (token.empty()) return QW_MakeError("QW_RAIDXX::ManageName", kReasonEmptyString);
    if (_findDirectSubsystem(token) != nullptr) return QW_MakeError("QW_RAIDXX::ManageName", kReasonDuplicate);
    if (pipeKind != kScsiPipe && pipeKind != kSerialPipe)
        return QW_MakeError("QW_RAIDXX::ManageName()", kReasonUnknownType);

    // The pipe. When the probe for the SP's identification finds no SP, the
    // array is registered as inaccessible with the probe's error, as a
    // failed query would register it.
    QW_ERROR probeError;
    std::string identification;
    int identified = 0;
    if (pipeKind == kScsiPipe && identifyBySerial == 1) {
        probeError = ProbeIdentification(token, keepOpen, identification);
        identified = probeError.IsOK() ? 1 : 0;
        if (identified == 0) identification.clear();
    }
    QW_Pipe* pipe = nullptr;
    if (pipeKind == kScsiPipe)
        pipe = Create<QW_ScsiPipe>(token, keepOpen, identification, identified);
    else
        pipe = Create<QW_SyncPipe>(token, GetDefaultBaud(), keepOpen);

    int classId = 0, spNumber = 0;
    std::string vendor, product, serialName;
    QW_ERROR query = probeError;
    if (query.IsOK()) {
        query = pipeKind == kScsiPipe
                    ? QW_ServerFactory::InquireAndQueryPipe(pipe, classId, spNumber, vendor, product, serialName)
                    : QW_ServerFactory::QueryPipe(pipe, classId, spNumber, vendor, product, serialName);
    }
    serialName = UpToZero(serialName);

    // An array that cannot be managed gets a factory that refuses every
    // request (the manager keeps it) and a subsystem that shows why.
    auto registerRefusing = [&](QW_ServerFactory* refusing, bool inaccessible, bool stampPoll) {
        _addFactory(refusing);
        QW_FactoryHostConnection connection =
            DirectConnection(refusing, token, spNumber, description, contactPerson, arrayName, token);
        if (inaccessible) {
            connection.SetConnectionStatus(query);
            if (stampPoll) connection.SetLastPollTime(query.GetTimeStamp());
            _addInaccessibleSubsystem(Create<QW_InaccessibleSubsys>(connection));
        } else {
            _addUnsupportedSubsystem(Create<QW_UnsupportedSubsys>(connection, vendor + ", " + product));
        }
        pipe->ClosePipe();
        return query;
    };
    if (!query.IsOK()) return registerRefusing(Create<QW_InaccessibleServerFactory>(pipe), true, false);

    const bool bySerial = nameBySerial == 1 || identifyBySerial == 1;
    const std::string arrayDevice = bySerial && !serialName.empty() ? serialName : token;
    auto connectionOf = [&](QW_Factory* factory) {
        return DirectConnection(factory, arrayDevice, spNumber, description, contactPerson, arrayName, token);
    };

    // One of the four managed kinds: the factory owns the pipe from here on.
    QW_ServerFactory* factory = nullptr;
    QW_Subsystem* subsystem = nullptr;
    QW_Subsystem* (QW_RAIDXX::*addStep)(QW_Subsystem*) = nullptr;
    switch (classId) {
        case QW_SkelmSubsystem_ClassId:
            factory = Create<QW_SkelmServerFactory>(pipe);
            subsystem = Create<QW_SkelmSubsystem>(connectionOf(factory));
            addStep = &QW_RAIDXX::_addSkelmSubsystem;
            break;
        case QW_10PellinSubsystem_ClassId:
            factory = Create<QW_10PellinServerFactory>(pipe);
            subsystem = Create<QW_10PellinSubsystem>(connectionOf(factory), 0);
            addStep = &QW_RAIDXX::_add10PellinSubsystem;
            break;
        case QW_20PellinSubsystem_ClassId:
            factory = Create<QW_20PellinServerFactory>(pipe);
            subsystem = Create<QW_20PellinSubsystem>(connectionOf(factory));
            addStep = &QW_RAIDXX::_add20PellinSubsystem;
            break;
        case QW_30PellinSubsystem_ClassId:
            factory = Create<QW_30PellinServerFactory>(pipe);
            subsystem = Create<QW_30PellinSubsystem>(connectionOf(factory));
            addStep = &QW_RAIDXX::_add30PellinSubsystem;
            break;
        case QW_InaccessibleSubsys_ClassId:
            QW_Trace("QW_RAIDXX::ManageName() : Inaccessible without error");
            return registerRefusing(Create<QW_InaccessibleServerFactory>(pipe), true, true);
        default:
            return registerRefusing(Create<QW_UnsupportedServerFactory>(pipe), false, false);
    }

    QW_ERROR polled = subsystem->Poll(1, 0, nullptr, nullptr);
    if (polled.IsOK()) {
        (this->*addStep)(subsystem);
        _addFactory(factory);
        pipe->ClosePipe();
        return polled;
    }

    // The first poll failed: nothing of the factory stays; the array is
    // shown by a fallback subsystem without factory.
    delete subsystem;
    delete factory;
    QW_FactoryHostConnection fallback(
        DirectConnection(nullptr, token, spNumber, description, contactPerson, arrayName, token));
    fallback.SetConnectionStatus(polled);
    fallback.SetLastPollTime(polled.GetTimeStamp());
    const bool licIncompatible = classId == QW_SkelmSubsystem_ClassId &&
                                 std::string(polled.GetDescription()) ==
                                     QW_RAIDXX_GLOBALS::WhyString(kReasonLicIncompatible);
    if (licIncompatible)
        _addUnsupportedSubsystem(Create<QW_UnsupportedSubsys>(fallback));
    else
        _addInaccessibleSubsystem(Create<QW_InaccessibleSubsys>(fallback));
    return polled;
}

int QW_RAIDXX::_isOwnFactory(const QW_Factory* factory) const {
    return std::find(factories_.begin(), factories_.end(), factory) != factories_.end() ? 1 : 0;
}

// A connection the direct path made for the device: its factory is one of
// the manager's own (or it has none: the fallback of a failed first poll,
// made on this machine) and it goes by the name, either the device token it
// was opened under (its factory name) or the "A-"/"B-" serial name it may
// carry as device name. A connection through an agent, which may use the
// same device name on another host, is never one.
int QW_RAIDXX::_isDirectConnection(const QW_FactoryHostConnection& c, const std::string& token) const {
    if (c.GetFactoryName() != token && c.GetDeviceName() != token) return 0;
    const QW_Factory* factory = c._factoryOrNull();
    if (factory != nullptr) return _isOwnFactory(factory);
    return c.GetHostName() == QW_RAIDXX_GLOBALS::GetLocalHostName() ? 1 : 0;
}

QW_Subsystem* QW_RAIDXX::_findDirectSubsystem(const std::string& token) const {
    for (QW_Subsystem* s : all_) {
        if (s == nullptr) continue;
        for (unsigned int i = 0; i < s->GetNumberOfHostConnections(); ++i)
            if (_isDirectConnection(*s->GetHostConnectionAt(i), token) == 1) return s;
    }
    return nullptr;
}

QW_ERROR QW_RAIDXX::UnManageName(const std::string& deviceName) {
    const std::string token = DeviceToken(deviceName);
    if (token.empty()) return QW_MakeError("QW_RAIDXX::UnManageName", kReasonEmptyString);
    QW_Subsystem* subsystem = _findDirectSubsystem(token);
    if (subsystem == nullptr) return QW_MakeError("QW_RAIDXX::UnManageName", kReasonNotManaged);

    if (subsystem->GetNumberOfHostConnections() == 1) {
        _removeSubsystemFromManagement(subsystem);
        const int kind = subsystem->isA();
        QW_Factory* factory = subsystem->GetHostConnectionAt(0)->_factoryOrNull();
        if (kind != QW_UnsupportedSubsys_ClassId && kind != QW_InaccessibleSubsys_ClassId && factory != nullptr)
            _removeOwnFactory(factory, kFactoryMissing);
        // The subsystem's connection must not be used again: its factory is gone.
        _deleteSubsystem(subsystem);
        return QW_ERROR();
    }

    // The array stays managed through its other connections; only those the
    // direct path made for this device go, with their factories.
    std::vector<QW_Factory*> going;
    subsystem->_removeHostConnectionsIf([&](const QW_FactoryHostConnection& c) {
        if (_isDirectConnection(c, token) == 0) return false;
        if (c._factoryOrNull() != nullptr) going.push_back(c._factoryOrNull());
        _connectionGoing(&c);
        return true;
    });
    std::sort(going.begin(), going.end());
    going.erase(std::unique(going.begin(), going.end()), going.end());
    for (QW_Factory* f : going) _removeOwnFactory(f, kFactoryMissing);
    subsystem->_notifyObservers();
    return QW_ERROR();
}
