#include "manage/qw_raidxx.h"

#include "foundation/qw_revision.h"
#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "manage/qw_local_identity.h"

namespace {
QW_RAIDXX* g_theRAIDXX = nullptr;
}

QW_RAIDXX::QW_RAIDXX() {
    SetApplicationRevision(0, 0, 0, 0, 0);
    if (g_theRAIDXX == nullptr)
        g_theRAIDXX = this;
    else
        QW_Trace("QW_RAIDXX::QW_RAIDXX() - multiple RAIDXXs");
}

QW_RAIDXX::~QW_RAIDXX() {
    if (g_theRAIDXX == this) g_theRAIDXX = nullptr;
}

QW_RAIDXX* QW_RAIDXX::GetRAIDXX() {
    if (g_theRAIDXX == nullptr)
        QW_RaiseError("QW_RAIDXX::GetRAIDXX", 4, 0, 0, 0, 0, "QW_RAIDXX::GetRAIDXX() - Null _theRAIDXX");
    return g_theRAIDXX;
}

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

std::string QW_RAIDXX::GetLocalHostName() {
    if (localHostName_.empty()) localHostName_ = QW_LocalIdentity::Current().HostName();
    return localHostName_;
}

std::string QW_RAIDXX::GetLocalAddress() {
    if (localAddress_.empty()) localAddress_ = QW_LocalIdentity::Current().HostAddress();
    return localAddress_;
}
