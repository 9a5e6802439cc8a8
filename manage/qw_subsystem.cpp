/*
 * Implements the base subsystem: a named array reached over a list of host connections and holding
 * cabinets of devices. Connections live in connections_ and are reached by index through a pointer
 * cache that is rebuilt lazily, so each change to connections_ clears connectionIndexValid_.
 * Requests go out through each connection's factory, either to the first connection that succeeds
 * or to the one whose device name matches. Report methods set a stream or a line list as the
 * output for the length of one call, and fault state combines cabinets, connection status and a
 * marker in the name. Streaming saves and restores the connections, the poll settings and the
 * name, but not the cabinets.
 */
#include "manage/qw_subsystem.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>
#include <map>
#include <memory>
#include <tuple>

#include "connect/qw_page.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_observer.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "foundation/qw_trace.h"
#include "manage/qw_disk_list_requests.h"
#include "manage/qw_factory.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_subsystem_descriptor.h"
#include "platform/file_access.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_cabinet.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_device.h"
#include "model/qw_disk_device.h"
#include "model/qw_disk_parts.h"
#include "model/qw_media.h"
#include "model/qw_unit_devices.h"

namespace {

// strcasecmp compares without regard to ASCII letter case, so "HostA" and "hosta" match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A subsystem whose name contains this marker counts as faulted and reports simulated fault lines.
const char* const kMarker = "___QW_";

}  // namespace

// The header line is always added. A name containing TESTFIX adds ten more identical lines, eleven
// in all.
void QW_SimulatedFaultStrings(std::vector<std::string>& lines, const std::string& name) {
    lines.emplace_back("Simulated Error:");
    if (name.find("TESTFIX") != std::string::npos) {
        for (int i = 0; i < 10; ++i) lines.emplace_back("Exercising bugfix, lengthy errors");
    }
}

QW_Subsystem::QW_Subsystem() = default;

// Copies the link base, connections, poll settings and name. Cabinets, descriptor, unsupported
// object and the connection index are not copied from other.
QW_Subsystem::QW_Subsystem(const QW_Subsystem& other)
    : QW_SubsystemLink(other),
      connections_(other.connections_),
      pollInterval_(other.pollInterval_),
      name_(other.name_),
      pollCountdown_(other.pollCountdown_) {}

// descriptor_ and unsupported_ are deleted here. cabinets_ is only cleared, so the cabinet objects
// are not deleted by this code.
QW_Subsystem::~QW_Subsystem() {
    connections_.clear();
    connectionIndex_.clear();
    cabinets_.clear();
    delete descriptor_;
    descriptor_ = nullptr;
    delete unsupported_;
    unsupported_ = nullptr;
}

// Copies the same fields as the copy constructor. The index is marked stale because connections_
// now holds different elements.
void QW_Subsystem::_operator_assign(const QW_Subsystem& other) {
    if (&other == this) return;
    connections_ = other.connections_;
    connectionIndexValid_ = false;
    pollInterval_ = other.pollInterval_;
    name_ = other.name_;
    pollCountdown_ = other.pollCountdown_;
    QW_Object::operator=(other);
}

// ---- Identity and faults ---------------------------------------------------

void QW_Subsystem::GetIdentifier(std::string& identifier) const { identifier = name_; }

unsigned int QW_Subsystem::GetNumberOfCabinets() const { return static_cast<unsigned int>(cabinets_.size()); }

QW_Cabinet* QW_Subsystem::GetCabinetAt(unsigned int index) const {
    // Index checks raise error code 1 for out of range and 4 for a null stored cabinet.
    if (index >= cabinets_.size()) {
        QW_RaiseError("QW_Subsystem::GetCabinetAt", 1, index, static_cast<uint32_t>(cabinets_.size()), 0, 0,
                      "QW_Subsystem::GetCabinetAt: %d %d", static_cast<int>(index), static_cast<int>(cabinets_.size()));
    }
    if (cabinets_[index] == nullptr) {
        QW_RaiseError("QW_Subsystem::GetCabinetAt", 4, index, 0, 0, 0, "QW_Subsystem::GetCabinetAt: NULL POINTER %d",
                      static_cast<int>(index));
    }
    return cabinets_[index];
}

// Returns 1 at the first faulted cabinet, else at the first connection whose status is not OK,
// else when the name holds the marker; otherwise 0.
int QW_Subsystem::IsFaulted() const {
    for (unsigned int i = 0; i < GetNumberOfCabinets(); ++i) {
        if (GetCabinetAt(i)->IsFaulted() == 1) return 1;
    }
    for (const QW_FactoryHostConnection& c : connections_) {
        if (!c.GetConnectionStatus().IsOK()) return 1;
    }
    return name_.find(kMarker) != std::string::npos ? 1 : 0;
}

// Line order: simulated lines first, then one line per failing connection as "caller host -
// device: description", then the strings of each faulted cabinet.
std::vector<std::string> QW_Subsystem::GetFaultStrings() const {
    std::vector<std::string> lines;
    if (name_.find(kMarker) != std::string::npos) QW_SimulatedFaultStrings(lines, name_);
    for (const QW_FactoryHostConnection& c : connections_) {
        const QW_ERROR status = c.GetConnectionStatus();
        if (!status.IsOK())
            lines.push_back(c.GetCallerHostName() + " - " + c.GetDeviceName() + ": " + status.GetDescription());
    }
    for (unsigned int i = 0; i < GetNumberOfCabinets(); ++i) {
        QW_Cabinet* cabinet = GetCabinetAt(i);
        if (cabinet->IsFaulted() == 1) {
            std::vector<std::string> more = cabinet->GetFaultStrings();
            lines.insert(lines.end(), more.begin(), more.end());
        }
    }
    return lines;
}

// Appends to what lines already holds instead of replacing it.
void QW_Subsystem::GetFaultStrings(std::vector<std::string>& lines) const {
    std::vector<std::string> mine = GetFaultStrings();
    lines.insert(lines.end(), mine.begin(), mine.end());
}

// Built once, from the first connection and the kind value of the first call. Later calls return
// the same object whatever kindValue is, and GetHostConnectionAt(0) raises if there are no
// connections.
QW_SubsystemDescriptor* QW_Subsystem::_getDescriptor(int kindValue) {
    if (descriptor_ == nullptr) {
        QW_FactoryHostConnection* first = GetHostConnectionAt(0);
        descriptor_ = new (std::nothrow) QW_SubsystemDescriptor(isA(), first, kindValue, 0, 0, 0);
        // nothrow new yields null on failure, which is handed to HandleOutOfMemory.
        if (descriptor_ == nullptr) HandleOutOfMemory();
    }
    return descriptor_;
}

QW_SubsystemDescriptor* QW_Subsystem::GetSubsystemDescriptor() { return _getDescriptor(0); }

const char* QW_Subsystem::GetSeriesNumberString() const { return QW_RAIDXX_GLOBALS::GetSeriesNumberString(0); }

QW_ERROR QW_Subsystem::DownloadToSpecificDisks(const std::string&, const std::string&) {
    return QW_ERROR(QW_RaidWhatString(), "QW_Subsystem::DownloadToSpecificDisks()", "NotImplementedYet");
}

// Fails with 76 when unsupported and with 75 for an empty disk list. Each connection whose caller
// host or host name matches hostName in any case, or whose address matches exactly, is tried in
// turn until one succeeds. If none matches, the initial error 27 is returned.
QW_ERROR QW_Subsystem::DownloadToSpecificDisks(const std::string& fileName, const std::string& hostName,
                                               const std::vector<QW_DiskDevice*>& disks) {
    const char* origin = "QW_Subsystem::DownloadToSpecificDisks()";
    if (IsDownloadToSpecificDisksSupported() == 0) return QW_MakeError(origin, 76);
    if (disks.empty()) return QW_MakeError(origin, 75);
    QW_ERROR result = QW_MakeError("QW_SPSubsystem::DownloadFirmware()", 27);
    for (QW_FactoryHostConnection& c : connections_) {
        if (!(SameIgnoringCase(hostName, c.GetCallerHostName()) || SameIgnoringCase(hostName, c.GetHostName()) ||
              hostName == c.GetHostAddress()))
            continue;
        QW_DiskList list;
        for (QW_DiskDevice* d : disks)
            if (d != nullptr) list.push_back(*d);
        QW_DownloadDiskRequest request(c.GetHostName(), c.GetDeviceName(), hostName, fileName, list);
        // ProcessRequest writes into result, so a failure here is overwritten by the next matching
        // connection's attempt.
        c._getFactory()->ProcessRequest(result, &request);
        if (result.IsOK()) break;
    }
    return result;
}

// ---- Reports ---------------------------------------------------------------

void QW_Subsystem::OutputReport(std::vector<std::string>* lines, int value) {
    // Clearing the stream makes _outputReport append to lines. Both sinks are cleared afterwards,
    // so later output outside a report call is only traced.
    reportStream_ = nullptr;
    reportLines_ = lines;
    _outputReportText();
    _outputReportLayout(value);
    reportStream_ = nullptr;
    reportLines_ = nullptr;
}

QW_ERROR QW_Subsystem::FaultAnalysisReport(const std::string& fileName, int value) {
    const char* origin = "QW_Subsystem::FaultAnalysisReport";
    // A new regular file only: an existing name (a link included) is never
    // written through.
    platform::OpenedFile file = platform::OpenOutputFile(fileName, platform::OutputMode::kCreateNew);
    // An existing name maps to error 51, and any other open failure to 25.
    if (!file.IsOpen()) return QW_MakeError(origin, file.Error() == EEXIST ? 51 : 25);
    std::ostringstream text;
    std::vector<std::string> local;
    // The whole report is built in memory and written with a single WriteAll. A failed write
    // returns 25 after the file has already been created.
    reportStream_ = &text;
    reportLines_ = &local;
    _outputReportText();
    _outputReportLayout(value);
    reportStream_ = nullptr;
    reportLines_ = nullptr;
    const std::string bytes = text.str();
    if (platform::WriteAll(file.Descriptor(), bytes.data(), bytes.size()) != 0) return QW_MakeError(origin, 25);
    return QW_ERROR();
}

// Report heading: a local timestamp line, then the subsystem name, then the connections, all
// passed through _outputReport.
void QW_Subsystem::_outputReportText() {
    std::vector<std::string> lines;
    char text[64];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // mm/dd/yyyy hh:mm:ss is 19 characters, well inside the 64-byte buffer.
    strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    lines.emplace_back(text);
    QW_RAIDXX_GLOBALS::OutputSubsystemName(name_, lines);
    std::vector<const QW_HostConnection*> connections;
    for (const QW_FactoryHostConnection& c : connections_) connections.push_back(&c);
    QW_RAIDXX_GLOBALS::OutputConnections(connections, lines);
    _outputReport(lines);
}

// The base layout is a single separator line, and the int is ignored here.
void QW_Subsystem::_outputReportLayout(int) { _outputReport({QW_RAIDXX_GLOBALS::GetSeparatorLine()}); }

// When both are set, the stream takes precedence over the line list.
void QW_Subsystem::_outputReport(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (reportStream_ != nullptr)
            *reportStream_ << line << std::endl;
        else if (reportLines_ != nullptr)
            reportLines_->push_back(line);
        else
            QW_Trace("QW_Subsystem::_outputReport() no output");
    }
}

// ---- Host connections ------------------------------------------------------

int QW_Subsystem::GetHostConnectionSuffixAt(unsigned int index) const {
    return GetHostConnectionAt(index)->GetSuffix();
}

// Indexes through the lazily rebuilt pointer cache instead of walking connections_.
QW_FactoryHostConnection* QW_Subsystem::GetHostConnectionAt(unsigned int index) const {
    if (index >= connections_.size()) {
        QW_RaiseError("QW_Subsystem::GetHostConnectionAt", 1, index, static_cast<uint32_t>(connections_.size()), 0, 0,
                      "QW_Subsystem::GetHostConnectionAt: %d %d", static_cast<int>(index),
                      static_cast<int>(connections_.size()));
    }
    return _connectionIndex()[index];
}

QW_FactoryHostConnection* QW_Subsystem::_getFactoryHostConnectionAt(unsigned int index) const {
    if (index >= connections_.size()) {
        QW_RaiseError("QW_Subsystem::_getHostConnectionAt", 1, index, static_cast<uint32_t>(connections_.size()), 0, 0,
                      "QW_Subsystem::_getFactoryHostConnectionAt: %d %d", static_cast<int>(index),
                      static_cast<int>(connections_.size()));
    }
    return _connectionIndex()[index];
}

std::vector<QW_HostConnection> QW_Subsystem::GetHostConnections() const {
    std::vector<QW_HostConnection> list;
    list.reserve(connections_.size());
    for (const QW_FactoryHostConnection& c : connections_) list.emplace_back(c);
    return list;
}

// A const method that still refreshes the cache, so connectionIndex_ and its flag are changed from
// const code.
const std::vector<QW_FactoryHostConnection*>& QW_Subsystem::_connectionIndex() const {
    if (!connectionIndexValid_) {
        connectionIndex_.clear();
        connectionIndex_.reserve(connections_.size());
        for (const QW_FactoryHostConnection& c : connections_)
            connectionIndex_.push_back(const_cast<QW_FactoryHostConnection*>(&c));
        connectionIndexValid_ = true;
    }
    return connectionIndex_;
}

// Returns the new number of connections.
unsigned int QW_Subsystem::AddHostConnection(const QW_FactoryHostConnection& connection) {
    connectionIndexValid_ = false;
    connections_.push_back(connection);
    return GetNumberOfHostConnections();
}

void QW_Subsystem::RemoveAllHostConnections() {
    connections_.clear();
    connectionIndexValid_ = false;
}

// Rebuilds each connection around the given factory. Only the fields passed to the constructor and
// the connection status carry over.
void QW_Subsystem::SetFactory(QW_Factory* factory) {
    for (QW_FactoryHostConnection& c : connections_) {
        QW_FactoryHostConnection temporary(factory, c.GetHostName(), c.GetHostAddress(), c.GetDeviceName(),
                                           c.GetSuffix(), c.GetDescription(), c.GetContactPerson(), c.GetArrayName(),
                                           c.GetFactoryName());
        temporary.SetConnectionStatus(c.GetConnectionStatus());
        c = temporary;
    }
}

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return lower;
}

// What makes two connections the same path: host and caller host (any
// letter case), device name and SP suffix.
using PathKey = std::tuple<std::string, std::string, std::string, int>;
// Host names are compared in lower case; the device name must match exactly.
PathKey KeyOf(const QW_HostConnection& c) {
    return PathKey(Lower(c.GetHostName()), Lower(c.GetCallerHostName()), c.GetDeviceName(), c.GetSuffix());
}

}  // namespace

// Each connection of other is matched by path key. A match is updated in place, and an unmatched
// one is appended. Returns 1 and takes the stamp from other if anything changed.
int QW_Subsystem::UpdateHostConnections(const QW_Subsystem& other) {
    if (&other == this) return 0;
    int changed = 0;
    std::map<PathKey, QW_FactoryHostConnection*> own;
    QW_Factory* serving = nullptr;
    for (QW_FactoryHostConnection& a : connections_) {
        own.emplace(KeyOf(a), &a);
        // serving is the factory of the first own connection that has one.
        if (serving == nullptr) serving = a._factoryOrNull();
    }
    for (const QW_FactoryHostConnection& b : other.connections_) {
        auto match = own.find(KeyOf(b));
        if (match != own.end()) {
            if (match->second->UpdateHostConnection(b) == 1) changed = 1;
        } else {
            connections_.push_back(b);
            connectionIndexValid_ = false;
            // A connection described by the array itself (a polled whole
            // subsystem) has no factory: it came through the factory that
            // serves this subsystem, so requests can go the same way.
            if (connections_.back()._factoryOrNull() == nullptr) connections_.back()._setFactory(serving);
            // Adding the new entry to the map makes a later connection of other with the same key
            // update it, instead of being appended a second time.
            own.emplace(KeyOf(connections_.back()), &connections_.back());
            changed = 1;
        }
    }
    if (changed) _takeStamp(other);
    return changed;
}

// Returns 1 when any connection's factory matches the name, ignoring connections without a
// factory.
int QW_Subsystem::IsServedByFactory(const std::string& name) const {
    for (const QW_FactoryHostConnection& c : connections_) {
        QW_Factory* factory = c._factoryOrNull();
        if (factory != nullptr && factory->MatchesName(name) == 1) return 1;
    }
    return 0;
}

// ---- Cabinets and devices --------------------------------------------------

unsigned int QW_Subsystem::AddCabinet(QW_Cabinet* cabinet) {
    // A null cabinet is stored without a parent, and GetCabinetAt raises error 4 when it is
    // reached.
    cabinets_.push_back(cabinet);
    if (cabinet != nullptr) cabinet->SetParent(this);
    return static_cast<unsigned int>(cabinets_.size());
}

QW_Cabinet* QW_Subsystem::GetCabinetByPrefix(int prefix) const {
    for (unsigned int i = 0; i < GetNumberOfCabinets(); ++i) {
        QW_Cabinet* cabinet = GetCabinetAt(i);
        if (cabinet->GetPrefix() == prefix) return cabinet;
    }
    return nullptr;
}

// Returns the first device, in cabinet order, that matches type, prefix and suffix; null if none
// does.
QW_Device* QW_Subsystem::GetDevice(int deviceType, int prefix, int suffix) {
    for (unsigned int i = 0; i < GetNumberOfCabinets(); ++i) {
        QW_Cabinet* cabinet = GetCabinetAt(i);
        for (unsigned int d = 0; d < cabinet->GetNumberOfDevices(); ++d) {
            QW_Device* device = cabinet->GetDeviceAt(d);
            if (device != nullptr && device->GetDeviceType() == deviceType && device->GetPrefix() == prefix &&
                device->GetSuffix() == suffix)
                return device;
        }
    }
    return nullptr;
}

std::vector<QW_DiskDevice*> QW_Subsystem::GetUnformattedDisks() const {
    std::vector<QW_DiskDevice*> disks;
    for (unsigned int i = 0; i < GetNumberOfCabinets(); ++i) {
        std::vector<QW_DiskDevice*> more = GetCabinetAt(i)->GetUnformattedDisks();
        disks.insert(disks.end(), more.begin(), more.end());
    }
    return disks;
}

// The name is stored before the hook and the observers run, so both see the new name.
void QW_Subsystem::SetName(const std::string& name) {
    name_ = name;
    _nameChanged();
    _notifyObservers();
}

// ---- Requests --------------------------------------------------------------

QW_ERROR QW_Subsystem::SendToAllHostConnections(QW_Request* request) {
    // Fails with 27 when there are no connections. The first successful connection's result is
    // returned at once. Each failure is prefixed with its SP string and accumulated, so if all
    // fail, the caller gets every failure.
    if (connections_.empty()) return QW_MakeError("QW_Subsystem::SendToAllHostConnections", 27);
    QW_ERROR accumulated;
    for (QW_FactoryHostConnection& c : connections_) {
        // The same request is retargeted to each connection's host and device in turn.
        request->SetHostName(c.GetHostName());
        request->SetDeviceName(c.GetDeviceName());
        QW_ERROR result;
        c._getFactory()->ProcessRequest(result, request);
        if (result.IsOK()) return result;
        result.AddPrefix(QW_RAIDXX_GLOBALS::SPString(7, c.GetSuffix()));
        accumulated.Append(result);
    }
    return accumulated;
}

// Only the first connection whose device name equals the request's is used. With no match, error
// 27 is returned.
QW_ERROR QW_Subsystem::ProcessRequest(QW_Request* request) {
    QW_ERROR result = QW_MakeError("QW_Subsystem::ProcessRequest", 27);
    const std::string device = request->GetDeviceName();
    for (QW_FactoryHostConnection& c : connections_) {
        if (c.GetDeviceName() == device) {
            c._getFactory()->ProcessRequest(result, request);
            return result;
        }
    }
    return result;
}

QW_ERROR QW_Subsystem::FlashLEDs(const std::vector<QW_DiskDevice*>& disks, int on) {
    QW_DiskList list;
    for (QW_DiskDevice* d : disks)
        if (d != nullptr) list.push_back(*d);
    // Host and device are left empty because SendToAllHostConnections sets them per connection.
    QW_FlashRequest request("", "", list, on);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_Subsystem::SetAutoFormat(int on) {
    QW_AutoFormatRequest request("", "", on);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_Subsystem::ExecuteModeSense(QW_Page* page, int spSuffix, int featureSelect, int featureValue) {
    return _executeModeSense(page, spSuffix, featureSelect, featureValue, 0);
}

QW_ERROR QW_Subsystem::ExecuteModeSelect(QW_Page* page, int spSuffix, int featureSelect, int featureValue) {
    return _executeModeSense(page, spSuffix, featureSelect, featureValue, 1);
}

// Sense and select share this path. With select 1 the replies are discarded; with select 0 the
// page data is copied into page's buffer.
QW_ERROR QW_Subsystem::_executeModeSense(QW_Page* anyPage, int spSuffix, int featureSelect, int featureValue,
                                         int select) {
    const char* origin = "QW_SPSubsystem::_executeModeSense";
    // Only a mode page can be sent in a mode-page request.
    auto* page = dynamic_cast<QW_ModePage*>(anyPage);
    // A non-mode page, null data or an empty buffer fails with 4 before anything is sent.
    if (page == nullptr || page->GetData() == nullptr || page->GetBufferLength() == 0)
        return QW_MakeError(origin, 4);
    QW_ERROR result = QW_MakeError(origin, 26);
    for (QW_FactoryHostConnection& c : connections_) {
        // spSuffix 0 means every connection; any other value means only connections with that
        // suffix.
        if (spSuffix != 0 && c.GetSuffix() != spSuffix) continue;
        QW_ModePageRequest request(c.GetHostName(), c.GetDeviceName(), *page, select, featureSelect, featureValue, 1);
        c._getFactory()->ProcessRequest(result, &request);
        QW_ObjectList returned;
        request.GetReturnedObjects(returned);
        // The returned objects are taken out of the request and held by unique_ptr, so each is
        // deleted when this pass ends, early return included.
        request.SetReturnedObjects(QW_ObjectList());
        std::vector<std::unique_ptr<QW_Object>> owned;
        for (QW_Object* o : returned) owned.emplace_back(o);
        for (std::unique_ptr<QW_Object>& object : owned) {
            if (object == nullptr) {
                QW_Trace("QW_Subsystem::_executeModeSense %s", "Null Data");
                continue;
            }
            // The class ID is checked before the cast, so other object kinds are traced and
            // skipped.
            auto* reply = object->isA() == QW_ModePageRequest_ClassId
                              ? dynamic_cast<QW_ModePageRequest*>(object.get())
                              : nullptr;
            if (reply == nullptr) {
                QW_Trace("QW_Subsystem::_executeModeSense %d", object->isA());
                continue;
            }
            if (select == 1) {
                QW_Trace("QW_Subsystem::_executeModeSense 3");
                continue;
            }
            if (reply->GetPageData() == nullptr) return QW_MakeError("QW_SPSubsystem::_executeModeSense 2", 4);
            // The copy is cut to the smaller length: a 200-byte reply into a 128-byte buffer
            // copies 128 bytes.
            const unsigned int n = std::min(reply->GetPageDataLength(), page->GetBufferLength());
            memcpy(page->GetData(), reply->GetPageData(), n);
        }
        // Stops at the first OK result. If no connection passes the suffix filter, the initial
        // error 26 is returned.
        if (result.IsOK()) break;
    }
    return result;
}

// Built once from the first connection, which must exist, since _getFactoryHostConnectionAt(0)
// raises otherwise.
QW_UnsupportedSubsys* QW_Subsystem::GetUnsupportedSubsystem() {
    if (unsupported_ == nullptr) {
        QW_FactoryHostConnection* first = _getFactoryHostConnectionAt(0);
        unsupported_ = new (std::nothrow) QW_UnsupportedSubsys(*first, QW_RAIDXX_GLOBALS::WhyString(28));
        if (unsupported_ == nullptr) HandleOutOfMemory();
    }
    return unsupported_;
}

// Cabinets are visited first, then connections, so cabinet objects come first in list.
void QW_Subsystem::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    for (unsigned int i = 0; i < GetNumberOfCabinets(); ++i) GetCabinetAt(i)->CollectChangedObjects(list, since);
    for (QW_FactoryHostConnection& c : connections_) c.CollectChangedObjects(list, since);
}

// ---- Stream ----------------------------------------------------------------

void QW_Subsystem::saveGuts(platform::OutStream& out) const {
    // The field order here must match restoreGuts exactly: base, count, connections, interval,
    // name, countdown.
    QW_Object::saveGuts(out);
    out.PutUInt(static_cast<uint32_t>(connections_.size()));
    for (const QW_FactoryHostConnection& c : connections_) out.PutEmbedded(c);
    out.PutUInt(static_cast<uint32_t>(pollInterval_));
    out.PutString(name_);
    out.PutUInt(static_cast<uint32_t>(pollCountdown_));
}

void QW_Subsystem::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    connections_.clear();
    connectionIndexValid_ = false;
    // A connection record is at least its class ID, braces and object part.
    const uint32_t n = in.GetCount(12);
    for (uint32_t i = 0; i < n; ++i) {
        QW_FactoryHostConnection fresh;
        // A bad record stops the restore. Connections read so far stay, and the poll settings and
        // name keep their previous values.
        if (!in.GetEmbeddedMember(fresh)) return;
        connections_.push_back(fresh);
    }
    connectionIndexValid_ = false;
    pollInterval_ = static_cast<int>(in.GetUInt());
    name_ = in.GetString();
    pollCountdown_ = static_cast<int>(in.GetUInt());
}
