// QW_Subsystem: the abstract base of every object that stands for one managed
// disk array. It holds the ways of reaching the array (host connections, each
// with the factory that answers requests for it), the array's cabinets, the
// subsystem name and the poll pacing; it routes requests through the
// connections, evaluates faults, writes the textual report, and polls the
// array and merges the reply into the model.
//
// Merging is layered: the most derived kind merges first, consumes what it
// knows and passes the rest to its base; this class places devices, device
// parts, cabinet states and host connections and traces what nobody took.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_timed_lock.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_request.h"
#include "model/qw_subsystem_link.h"

class QW_Cabinet;
class QW_Device;
class QW_DiskDevice;
class QW_Factory;
class QW_Page;
class QW_SubsystemDescriptor;
class QW_UnsupportedSubsys;

class QW_Subsystem : public QW_SubsystemLink {
public:
    QW_Subsystem();
    // Copies connections, poll pacing and name; cabinets are the kind's to add.
    QW_Subsystem(const QW_Subsystem& other);
    // Destroys the connection copies, the descriptor and the companion; the
    // cabinets belong to the kind.
    ~QW_Subsystem() override;
    QW_Subsystem& operator=(const QW_Subsystem&) = delete;

    // The kinds' copy worker: connections, pacing, name, then the object part.
    void _operator_assign(const QW_Subsystem& other);

    // ---- Identity and faults
    virtual void GetIdentifier(std::string& identifier) const;
    int IsSPSubsystem() const override { return 0; }
    int IsLaterSeries() const override { return 0; }
    virtual unsigned int GetNumberOfCabinets() const;
    virtual QW_Cabinet* GetCabinetAt(unsigned int index) const;
    virtual int IsFaulted() const;
    virtual std::vector<std::string> GetFaultStrings() const;
    // Appends the fault strings to lines.
    void GetFaultStrings(std::vector<std::string>& lines) const;
    virtual int GetAutoFormatState() const { return 0; }
    // Built on the first call and kept; raises reason 1 without connections.
    virtual QW_SubsystemDescriptor* GetSubsystemDescriptor();
    virtual void OutputReport(std::vector<std::string>* lines, int value);
    virtual QW_ERROR FaultAnalysisReport(const std::string& fileName, int value);
    virtual const char* GetSeriesNumberString() const;
    virtual int IsDownloadToSpecificDisksSupported() const { return 0; }
    virtual QW_ERROR DownloadToSpecificDisks(const std::string& fileName, const std::string& hostName);
    QW_ERROR DownloadToSpecificDisks(const std::string& fileName, const std::string& hostName,
                                     const std::vector<QW_DiskDevice*>& disks);

    // ---- Poll and merge
    // Paced poll with delayed observer notification.
    QW_ERROR Poll(int force, int requestForce, const std::string* host, const std::string* device);
    // Polls every connection, or the one matching host and device.
    virtual QW_ERROR _specificPoll(int requestForce, const std::string* host, const std::string* device);
    // Merges and consumes: a consumed object leaves the list and is deleted;
    // what nobody consumed stays in the list.
    virtual void _mergeObjects(QW_ObjectList& objects);

    // ---- Host connections
    unsigned int GetNumberOfHostConnections() const override {
        return static_cast<unsigned int>(connections_.size());
    }
    int GetHostConnectionSuffixAt(unsigned int index) const override;
    // The stored connection (raises reason 1 beyond the list).
    QW_FactoryHostConnection* GetHostConnectionAt(unsigned int index) const;
    QW_FactoryHostConnection* _getFactoryHostConnectionAt(unsigned int index) const;
    std::vector<QW_HostConnection> GetHostConnections() const;
    unsigned int AddHostConnection(const QW_FactoryHostConnection& connection);
    void RemoveAllHostConnections();
    // Removes the connections for which remove answers true (the stored
    // connection is destroyed after the call); returns how many went.
    template <class Pred>
    unsigned int _removeHostConnectionsIf(Pred remove) {
        unsigned int n = 0;
        connectionIndexValid_ = false;
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (remove(*it)) {
                it = connections_.erase(it);
                ++n;
            } else {
                ++it;
            }
        }
        return n;
    }
    void SetFactory(QW_Factory* factory);
    int UpdateHostConnections(const QW_Subsystem& other);
    int IsServedByFactory(const std::string& name) const;

    // ---- Cabinets and devices
    unsigned int AddCabinet(QW_Cabinet* cabinet);
    void RemoveAllCabinets() { cabinets_.clear(); }
    QW_Cabinet* GetCabinetByPrefix(int prefix) const;
    QW_Device* GetDevice(int deviceType, int prefix, int suffix) override;
    std::vector<QW_DiskDevice*> GetUnformattedDisks() const;

    // ---- Name, pacing, lock
    std::string GetName() const override { return name_; }
    void SetName(const std::string& name);
    void SetPollInterval(int n) {
        pollInterval_ = n;
        pollCountdown_ = n;
    }
    int GetPollInterval() const { return pollInterval_; }
    int GetPollCountdown() const { return pollCountdown_; }
    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }
    int IsLocked() const { return lock_.GetHolderCount() > 0 ? 1 : 0; }

    // ---- Requests
    QW_ERROR SendToAllHostConnections(QW_Request* request) override;
    QW_ERROR ProcessRequest(QW_Request* request);
    QW_ERROR FlashLEDs(const std::vector<QW_DiskDevice*>& disks, int on) override;
    QW_ERROR SetAutoFormat(int on);
    // A raw mode sense (select) of the page through the connections of the
    // SP (0: any) until one succeeds; the sense copies the returned page
    // data into the page, at most its buffer length.
    QW_ERROR ExecuteModeSense(QW_Page* page, int spSuffix, int featureSelect, int featureValue);
    QW_ERROR ExecuteModeSelect(QW_Page* page, int spSuffix, int featureSelect, int featureValue);

    // ---- Companion
    QW_UnsupportedSubsys* GetUnsupportedSubsystem();

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

protected:
    // Told after the name changed (the SP kinds rename their LUNs).
    virtual void _nameChanged() {}
    virtual void _outputReportText();
    virtual void _outputReportLayout(int value);
    void _outputReport(const std::vector<std::string>& lines);
    // The descriptor with the given kind value (built once).
    QW_SubsystemDescriptor* _getDescriptor(int kindValue);
    // Gives this subsystem the time stamp of source and notifies its observers.
    void _takeStamp(const QW_Object& source) { QW_Object::operator=(source); }

private:
    void _mergeHostConnection(const QW_HostConnection& polled);
    QW_ERROR _executeModeSense(QW_Page* page, int spSuffix, int featureSelect, int featureValue, int select);

    QW_SubsystemDescriptor* descriptor_ = nullptr;    // owned
    std::list<QW_FactoryHostConnection> connections_;  // owned copies; addresses stay valid
    // Positions of the connections, rebuilt after a change, so that indexed
    // access stays constant-time.
    mutable std::vector<QW_FactoryHostConnection*> connectionIndex_;
    mutable bool connectionIndexValid_ = false;
    const std::vector<QW_FactoryHostConnection*>& _connectionIndex() const;
    std::vector<QW_Cabinet*> cabinets_;                // not owned
    int pollInterval_ = 1;
    std::string name_;
    QW_TimedLock lock_;
    int pollCountdown_ = 1;
    QW_UnsupportedSubsys* unsupported_ = nullptr;  // owned
    std::ostream* reportStream_ = nullptr;          // set during one report only
    std::vector<std::string>* reportLines_ = nullptr;
};

// The simulated fault texts of a subsystem whose name carries the test marker.
void QW_SimulatedFaultStrings(std::vector<std::string>& lines, const std::string& name);
