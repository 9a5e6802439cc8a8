// QW_Host: one agent host as the multi-host manager knows it. It owns the
// agent's factory and lists, without owning them, the host connections
// reached through that agent.
#pragma once

#include <string>
#include <vector>

class QW_Factory;
class QW_HostConnection;

class QW_Host {
public:
    QW_Host() = default;
    // Takes ownership of the factory.
    explicit QW_Host(QW_Factory* factory) : factory_(factory) {}
    // Deletes the factory; the listed connections are left alone.
    ~QW_Host();
    QW_Host(const QW_Host&) = delete;
    QW_Host& operator=(const QW_Host&) = delete;

    // Updates the entry for the same host (any letter case) and device name,
    // or appends the connection; returns the number of entries.
    int AddHostConnection(QW_HostConnection* connection);
    // Forgets every entry that is this very connection (its owner is about
    // to destroy it); returns the number of entries left.
    int RemoveHostConnection(const QW_HostConnection* connection);

    // Raises reason 4 when the host has no factory.
    QW_Factory* GetFactory() const;
    std::string GetName() const;
    int GetNumberOfHostConnections() const { return static_cast<int>(connections_.size()); }
    // Raise reason 1 for an index not below the count.
    QW_HostConnection* GetHostConnectionAt(unsigned index) const;
    std::string GetDeviceNameAt(unsigned index) const;

    int operator==(const QW_Host& other) const { return this == &other ? 1 : 0; }
    int operator!=(const QW_Host& other) const { return this != &other ? 1 : 0; }

private:
    QW_Factory* factory_ = nullptr;                // owned
    std::vector<QW_HostConnection*> connections_;  // not owned
};
