#include "manage/qw_local_identity.h"

#include "foundation/qw_raidxx_globals.h"
#include "platform/os.h"

namespace {

class SystemIdentity : public QW_LocalIdentity {
public:
    std::string HostName() override { return QW_RAIDXX_GLOBALS::GetLocalHostID(); }
    std::string HostAddress() override { return QW_RAIDXX_GLOBALS::GetLocalHostAddress(); }
    std::string UserName() override { return platform::UserName(); }
};

QW_LocalIdentity* g_installed = nullptr;

}  // namespace

QW_LocalIdentity& QW_LocalIdentity::Current() {
    static SystemIdentity system;
    return g_installed != nullptr ? *g_installed : system;
}

QW_LocalIdentity* QW_LocalIdentity::Install(QW_LocalIdentity* identity) {
    QW_LocalIdentity* previous = g_installed;
    g_installed = identity;
    return previous;
}
