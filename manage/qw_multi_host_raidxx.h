// QW_MultiHostRAIDXX: the manager the programs use. Beside the subsystems it
// keeps one QW_Host per agent host with the agent's client factory, asks an
// agent for its subsystems and takes them into management, merging each into
// an equal subsystem already known.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_request.h"

class QW_ClientFactory;
class QW_FactoryHostConnection;
class QW_Host;
class QW_SubsystemDescriptor;

class QW_MultiHostRAIDXX : public QW_RAIDXX {
public:
    static constexpr int kDefaultAgentPort = 6389;
    static constexpr int kDefaultRequestTimeout = 120;

    QW_MultiHostRAIDXX() = default;
    // Deletes the hosts (and their factories), then the base destroys the
    // subsystems.
    ~QW_MultiHostRAIDXX() override;

    // Apply to hosts created afterwards. A request time-out set here is one
    // the user gave: it also bounds the requests that otherwise wait
    // without limit, and each reply as a whole.
    void SetAgentPort(int port) { agentPort_ = port; }
    void SetRequestTimeout(int seconds) {
        requestTimeout_ = seconds;
        requestTimeoutGiven_ = true;
    }
    // Back to the default request time-out, as if none had been given.
    void ResetRequestTimeout() {
        requestTimeout_ = kDefaultRequestTimeout;
        requestTimeoutGiven_ = false;
    }
    int IsRequestTimeoutGiven() const { return requestTimeoutGiven_ ? 1 : 0; }
    int GetAgentPort() const { return agentPort_; }
    int GetRequestTimeout() const { return requestTimeout_; }

    // Queries the agent on host for its subsystems (all when device is empty)
    // and takes them into management.
    void AddHost(QW_ERROR& result, const std::string& host, const std::string& device, int* revisionDiffers,
                 int sendEventLogs, int pollFirst);
    void AddHost(QW_ERROR& result, const std::string& host, int* revisionDiffers, int sendEventLogs, int pollFirst) {
        AddHost(result, host, std::string(), revisionDiffers, sendEventLogs, pollFirst);
    }
    // Forgets the host and what was reached only through it.
    void RemoveHost(QW_ERROR& result, const std::string& host);
    void RemoveSubsystem(QW_ERROR& result, QW_Subsystem* subsystem);

    QW_Host* GetHostByName(const std::string& host) const;
    int GetNumberOfHosts() const { return static_cast<int>(hosts_.size()); }
    QW_Host* GetHostAt(unsigned int index) const;
    QW_Factory* GetClientFactory(const std::string& host) const;

    // Asks the agent of a known host for its revision record and gives its
    // numbers as text: the application, management-library, array-access-
    // library and utility-library revisions (each as 3.02.00.00.00) and the
    // class level, separated by blanks. Reason 69 for a host not known;
    // reasons 31, 39 and 40 for a reply of no, the wrong or too many objects.
    void GetAgentRevision(QW_ERROR& result, const std::string& host, std::string& revision);
    // Reaches or creates the host as AddHost does and asks its agent for one
    // host connection of every subsystem it manages; the host lists each
    // one, stamped with the caller's host name.
    void ContactHost(QW_ERROR& result, const std::string& host, int* revisionDiffers);

    // Internal steps of AddHost.
    void _extractSubsystemObjects(std::deque<QW_Object*>& work, QW_ObjectList& objects);
    QW_Subsystem* _createSubsystemFromDescriptor(const QW_SubsystemDescriptor& descriptor, QW_Factory* factory);
    // Builds the subsystem of a full subsystem object by its class ID with
    // one of the builders below (an unknown class: the unsupported one).
    QW_Subsystem* _createFromSubsystemObject(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    // Each builds a subsystem of one kind with the connection and updates it
    // from the received object of that kind.
    QW_Subsystem* _createSkelmSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    QW_Subsystem* _createInaccessibleSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    // Of any other class, from the received object's unsupported companion.
    QW_Subsystem* _createUnsupportedSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    QW_Subsystem* _create7PellinSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    QW_Subsystem* _create10PellinSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    QW_Subsystem* _create20PellinSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    QW_Subsystem* _create30PellinSubsystem(const QW_FactoryHostConnection& connection, QW_Subsystem& received);
    QW_Subsystem* _addSubsystemToCorrectList(QW_Subsystem* subsystem);

protected:
    void _connectionGoing(const QW_HostConnection* connection) override;
    void _subsystemGoing(QW_Subsystem* subsystem) override;

private:
    // The host of that name, created with a client factory for the agent
    // port and request time-out (and whether -t gave it) when there is none.
    QW_Host* _findOrCreateHost(const std::string& host);

    std::vector<QW_Host*> hosts_;  // owned
    // The connections ContactHost received and a host lists (a host does not
    // own what it lists); kept until the manager goes.
    std::vector<std::unique_ptr<QW_HostConnection>> contacted_;
    int agentPort_ = kDefaultAgentPort;
    int requestTimeout_ = kDefaultRequestTimeout;
    bool requestTimeoutGiven_ = false;
};
