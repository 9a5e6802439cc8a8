// QW_RAIDXX: the manager, the one object of a process that holds every
// managed subsystem and carries what every request needs about the sending
// side: this build's revision record and the local host's name and address.
// Every part of the system reaches it through QW_RAIDXX::GetRAIDXX.
#pragma once

#include <string>

#include "foundation/qw_app_revision.h"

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

private:
    QW_AppRevisionObject revision_;
    std::string localHostName_;
    std::string localAddress_;
    int defaultBaud_ = 9600;
    int eventLogReadCount_ = 0;
    int spareValue_ = 0;
};
