/*
 * Keeps an agent host's owned factory and its list of borrowed connections. For updates, a
 * connection is matched by host name ignoring case plus the exact device name. Index lookups and
 * the factory accessor raise an error instead of quietly returning nothing.
 */
#include "manage/qw_host.h"

#include <strings.h>

#include "foundation/qw_error.h"
#include "manage/qw_factory.h"
#include "manage/qw_host_connection.h"

// Only the factory is deleted; clearing drops the connection pointers without destroying them.
QW_Host::~QW_Host() {
    delete factory_;
    factory_ = nullptr;
    connections_.clear();
}

int QW_Host::AddHostConnection(QW_HostConnection* connection) {
    if (connection == nullptr) return GetNumberOfHostConnections();
    const std::string host = connection->GetHostName();
    const std::string device = connection->GetDeviceName();
    for (QW_HostConnection* entry : connections_) {
        // The matching entry takes a copy of the new connection's contents and keeps its place; in
        // this case the passed pointer itself is not stored.
        if (strcasecmp(entry->GetHostName().c_str(), host.c_str()) == 0 &&
            entry->GetDeviceName() == device) {
            *entry = *connection;
            return GetNumberOfHostConnections();
        }
    }
    connections_.push_back(connection);
    return GetNumberOfHostConnections();
}

int QW_Host::RemoveHostConnection(const QW_HostConnection* connection) {
    std::erase(connections_, connection);
    return GetNumberOfHostConnections();
}

QW_Factory* QW_Host::GetFactory() const {
    if (factory_ == nullptr) {
        QW_RaiseError("QW_Host::GetFactory", 4, 0, 0, 0, 0, "QW_Host::GetFactory() null factory pointer.");
    }
    return factory_;
}

// Goes through GetFactory, so a host without a factory raises here too.
std::string QW_Host::GetName() const { return GetFactory()->GetName(); }

QW_HostConnection* QW_Host::GetHostConnectionAt(unsigned index) const {
    // With two entries, indexes 0 and 1 pass, and index 2 raises, reporting 2 and the count 2.
    if (index >= connections_.size()) {
        QW_RaiseError("QW_Host::GetHostConnectionAt", 1, index, 0, 0, 0,
                      "QW_Host::GetHostConnectionAt %d %d", static_cast<int>(index),
                      GetNumberOfHostConnections());
    }
    return connections_[index];
}

std::string QW_Host::GetDeviceNameAt(unsigned index) const {
    return GetHostConnectionAt(index)->GetDeviceName();
}
