// QW_RAIDXX: the manager, the one object of a process that holds every
// managed subsystem and carries what every request needs about the sending
// side: this build's revision record and the local host's name and address.
// Every part of the system reaches it through QW_RAIDXX::GetRAIDXX.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_app_revision.h"

class QW_Factory;
class QW_HostConnection;
class QW_SPSubsystem;
class QW_Subsystem;
class QW_SubsystemObserver;

class QW_RAIDXX {
public:
    // The first manager constructed becomes the singleton; a later one only
    // writes a trace.
    QW_RAIDXX();
    QW_RAIDXX(const QW_RAIDXX&) = delete;
    QW_RAIDXX& operator=(const QW_RAIDXX&) = delete;
    virtual ~QW_RAIDXX();

    // The singleton; throws QW_ERROR (reason 4) when there is none.
    static QW_RAIDXX* GetRAIDXX();

    // Stores the application revision and refills the three library
    // revisions; the class level stays as it is.
    void SetApplicationRevision(int r1, int r2, int r3, int r4, int r5);
    QW_AppRevisionObject* GetRevision() { return &revision_; }
    // Every peer's record is accepted.
    int IsCompatibleRevision(const QW_AppRevisionObject&) const { return 1; }
    // The class level a peer must exceed to take class ID classId, from the
    // process-wide class-ID table (qw_raidxx_class_level.cpp).
    static int GetHighestID(int classId);

    // Fetched once from the local identity source, then kept.
    std::string GetLocalHostName();
    std::string GetLocalAddress();

    void SetDefaultBaud(int baud) { defaultBaud_ = baud; }
    int GetDefaultBaud() const { return defaultBaud_; }
    void SetEventLogReadCount(int count) { eventLogReadCount_ = count; }
    int GetEventLogReadCount() const { return eventLogReadCount_; }
    void SetSpareValue(int value) { spareValue_ = value; }
    int GetSpareValue() const { return spareValue_; }

    // ---- Subsystem lists (the getters raise reason 1 beyond the list and
    // reason 4 for a null entry)
    unsigned int GetNumberOfSubsystems() const { return Count(all_); }
    QW_Subsystem* GetSubsystem(unsigned int index) const;
    unsigned int GetNumberOfSPSubsystems() const { return Count(sp_); }
    QW_SPSubsystem* GetSPSubsystem(unsigned int index) const;
    unsigned int GetNumberOfSkelmSubsystems() const { return Count(skelm_); }
    QW_Subsystem* GetSkelmSubsystem(unsigned int index) const;
    unsigned int GetNumberOf7PellinSubsystems() const { return Count(pellin7_); }
    QW_Subsystem* Get7PellinSubsystem(unsigned int index) const;
    unsigned int GetNumberOf10PellinSubsystems() const { return Count(pellin10_); }
    QW_Subsystem* Get10PellinSubsystem(unsigned int index) const;
    unsigned int GetNumberOf20PellinSubsystems() const { return Count(pellin20_); }
    QW_Subsystem* Get20PellinSubsystem(unsigned int index) const;
    unsigned int GetNumberOf30PellinSubsystems() const { return Count(pellin30_); }
    QW_Subsystem* Get30PellinSubsystem(unsigned int index) const;
    unsigned int GetNumberOfInaccessibleSubsystems() const { return Count(inaccessible_); }
    QW_Subsystem* GetInaccessibleSubsystem(unsigned int index) const;
    unsigned int GetNumberOfUnsupportedSubsystems() const { return Count(unsupported_); }
    QW_Subsystem* GetUnsupportedSubsystem(unsigned int index) const;

    // ---- Lookups
    QW_Subsystem* GetSubsystemByName(const std::string& host, const std::string& device) const;
    std::vector<QW_Subsystem*> GetSubsystemsOnHost(const std::string& host) const;
    std::vector<QW_SPSubsystem*> GetSPSubsystemsOnHost(const std::string& host) const;
    // The same, appended to the caller's list, which is returned.
    std::vector<QW_Subsystem*>& GetSubsystemsOnHost(const std::string& host, std::vector<QW_Subsystem*>& list) const;
    std::vector<QW_SPSubsystem*>& GetSPSubsystemsOnHost(const std::string& host,
                                                        std::vector<QW_SPSubsystem*>& list) const;
    QW_Subsystem* GetSubsystemByIdentifier(const std::string& identifier) const;
    int IsDeviceManaged(const std::string& device) const;
    int IsAnySubsystemFaulted() const;
    // One entry per connection served by the factory.
    std::vector<QW_Subsystem*> GetSubsystemsUsingFactory(const QW_Factory* factory) const;

    // ---- Observers (not owned, except that one whose Notify returns 1 is
    // deregistered and deleted)
    void RegisterSubsysAddObserver(QW_SubsystemObserver* observer) { addObservers_.push_back(observer); }
    void RegisterSubsysRmvObserver(QW_SubsystemObserver* observer) { removeObservers_.push_back(observer); }
    void DeregisterSubsysAddObserver(QW_SubsystemObserver* observer);
    void DeregisterSubsysRmvObserver(QW_SubsystemObserver* observer);

    // ---- Adding and removing. Each adding operation takes ownership of the
    // new subsystem and returns the subsystem that now stands for the array:
    // the new one, or the known equal one that absorbed it (the new one is
    // then deleted).
    QW_Subsystem* _addSkelmSubsystem(QW_Subsystem* subsystem);
    QW_Subsystem* _add7PellinSubsystem(QW_Subsystem* subsystem);
    QW_Subsystem* _add10PellinSubsystem(QW_Subsystem* subsystem);
    QW_Subsystem* _add20PellinSubsystem(QW_Subsystem* subsystem);
    QW_Subsystem* _add30PellinSubsystem(QW_Subsystem* subsystem);
    QW_Subsystem* _addInaccessibleSubsystem(QW_Subsystem* subsystem);
    QW_Subsystem* _addUnsupportedSubsystem(QW_Subsystem* subsystem);
    void _addSubsystem(QW_Subsystem* subsystem);
    // Takes the subsystem out of every list; the caller deletes it.
    void _removeSubsystemFromManagement(QW_Subsystem* subsystem);
    void _removeHostConnection(QW_Subsystem* subsystem, const std::string& host, const std::string& device,
                               QW_Factory* factory, int deleteFactory);
    // The direct path's factories (owned).
    void _addFactory(QW_Factory* factory) { factories_.push_back(factory); }
    unsigned int _getNumberOfFactories() const { return Count(factories_); }

protected:
    // Told before a connection or a whole subsystem of the lists goes away,
    // so that nothing keeps pointing at it.
    virtual void _connectionGoing(const QW_HostConnection* connection);
    virtual void _subsystemGoing(QW_Subsystem* subsystem);
    // Deletes a subsystem the manager owns (after _subsystemGoing).
    void _deleteSubsystem(QW_Subsystem* subsystem);

private:
    template <class T>
    static unsigned int Count(const std::vector<T*>& list) {
        return static_cast<unsigned int>(list.size());
    }
    template <class Update>
    QW_Subsystem* _addSPKindWith(std::vector<QW_Subsystem*>& kind, QW_Subsystem* subsystem, Update update);
    void _notifyObservers(std::vector<QW_SubsystemObserver*>& list, QW_Subsystem* subsystem, const char* nullTrace,
                          bool addition);

    std::vector<QW_Subsystem*> all_;  // owned
    std::vector<QW_SPSubsystem*> sp_;
    std::vector<QW_Subsystem*> skelm_;
    std::vector<QW_Subsystem*> pellin7_;
    std::vector<QW_Subsystem*> pellin10_;
    std::vector<QW_Subsystem*> pellin20_;
    std::vector<QW_Subsystem*> pellin30_;
    std::vector<QW_Subsystem*> inaccessible_;
    std::vector<QW_Subsystem*> unsupported_;
    std::vector<QW_SubsystemObserver*> addObservers_;
    std::vector<QW_SubsystemObserver*> removeObservers_;
    std::vector<QW_Factory*> factories_;  // owned

    QW_AppRevisionObject revision_;
    std::string localHostName_;
    std::string localAddress_;
    int defaultBaud_ = 9600;
    int eventLogReadCount_ = 0;
    int spareValue_ = 0;
};
