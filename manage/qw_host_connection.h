// Host connections: one way to reach a subsystem, through the agent on one
// host under one device name, to one SP. QW_HostConnection travels on the
// agent connection; QW_FactoryHostConnection adds the factory that processes
// the requests sent over the path (never streamed, not owned).
#pragma once

#include <string>

#include "foundation/qw_error.h"
#include "foundation/qw_object.h"
#include "platform/time.h"

class QW_Factory;

class QW_HostConnection : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_HostConnection)

public:
    QW_HostConnection();
    QW_HostConnection(const std::string& hostName, const std::string& hostAddress,
                      const std::string& deviceName, int suffix, const std::string& description,
                      const std::string& contactPerson, const std::string& arrayName,
                      const std::string& factoryName);
    // Device name and factory name set to the argument.
    explicit QW_HostConnection(const std::string& deviceName);
    // Every field, caller host name and last poll time included.
    QW_HostConnection(const QW_HostConnection& other);
    ~QW_HostConnection() override;

    // Copies the streamed fields, then the object part (time stamp, observers
    // notified); caller host name and last poll time stay.
    QW_HostConnection& operator=(const QW_HostConnection& other);

    // Merges a polled connection: 1 (and assignment) when any field or the
    // status differs, else 0 without notification.
    int UpdateHostConnection(const QW_HostConnection& other);

    std::string GetHostName() const { return hostName_; }
    std::string GetHostAddress() const { return hostAddress_; }
    std::string GetCallerHostName() const { return callerHostName_; }
    std::string GetDeviceName() const { return deviceName_; }
    std::string GetDescription() const { return description_; }
    std::string GetContactPerson() const { return contactPerson_; }
    std::string GetArrayName() const { return arrayName_; }
    std::string GetFactoryName() const { return factoryName_; }
    QW_ERROR GetConnectionStatus() const { return status_; }
    int GetSuffix() const { return suffix_; }
    platform::Time GetLastPollTime() const { return lastPollTime_; }

    void SetCallerHostName(const std::string& name) { callerHostName_ = name; }
    void SetLastPollTime(platform::Time t) { lastPollTime_ = t; }
    // Notifies the observers when the OK flag changes.
    void SetConnectionStatus(const QW_ERROR& status);

    // Saving first replaces the object's class-0x14 expansion items by one
    // string item holding the factory name: the peer reads it from there.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    void _copyStreamed(const QW_HostConnection& other);

    std::string hostName_;
    std::string hostAddress_;
    std::string callerHostName_;  // not streamed
    std::string deviceName_;
    QW_ERROR status_;
    int suffix_ = 0;
    std::string description_;
    std::string contactPerson_;
    std::string arrayName_;
    platform::Time lastPollTime_;  // not streamed
    std::string factoryName_;
};

class QW_FactoryHostConnection : public QW_HostConnection {
    QW_DECLARE_PERSISTENT(QW_FactoryHostConnection)

public:
    QW_FactoryHostConnection() = default;
    QW_FactoryHostConnection(QW_Factory* factory, const std::string& hostName,
                             const std::string& hostAddress, const std::string& deviceName,
                             int suffix, const std::string& description,
                             const std::string& contactPerson, const std::string& arrayName,
                             const std::string& factoryName);
    // A copy of the connection without a factory.
    explicit QW_FactoryHostConnection(const QW_HostConnection& connection);
    QW_FactoryHostConnection(const QW_FactoryHostConnection& other) = default;
    ~QW_FactoryHostConnection() override;

    QW_FactoryHostConnection& operator=(const QW_FactoryHostConnection& other);
    using QW_HostConnection::operator=;

    // The factory; raises reason 4 when there is none.
    QW_Factory* _getFactory() const;
    // Used by the subsystem layer once the connection is bound.
    void _setFactory(QW_Factory* factory) { factory_ = factory; }
    // The factory, or nullptr for a connection not bound yet (no raise).
    QW_Factory* _factoryOrNull() const { return factory_; }

private:
    QW_Factory* factory_ = nullptr;  // not owned
};
