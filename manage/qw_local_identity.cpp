/*
 * Supplies the sending side's host name, address and user name. An installed source answers when
 * there is one; otherwise a process-wide system source answers, asking the operating system lazily
 * and only once.
 */
#include "manage/qw_local_identity.h"

#include <mutex>

#include "platform/local_host.h"
#include "platform/os.h"

namespace {

// An empty lookup result becomes a single blank.
std::string BlankIfEmpty(std::string text) { return text.empty() ? std::string(" ") : text; }

// The operating system's answers, asked once per process: every request
// carries them, and they do not change while the process runs.
class SystemIdentity : public QW_LocalIdentity {
public:
    std::string HostName() override {
        // HostName and HostAddress share one once flag, so whichever is asked first fills in both.
        std::call_once(host_, [this] { LookUpHost(); });
        return hostName_;
    }
    std::string HostAddress() override {
        std::call_once(host_, [this] { LookUpHost(); });
        return hostAddress_;
    }
    std::string UserName() override {
        // The user name is not blanked, so an empty answer stays empty.
        std::call_once(user_, [this] { userName_ = platform::UserName(); });
        return userName_;
    }

private:
    void LookUpHost() {
        platform::LocalHostIdentity identity = platform::LookUpLocalHost();
        hostName_ = BlankIfEmpty(identity.canonicalName);
        hostAddress_ = BlankIfEmpty(identity.address);
    }

    std::once_flag host_;
    std::once_flag user_;
    std::string hostName_;
    std::string hostAddress_;
    std::string userName_;
};

QW_LocalIdentity* g_installed = nullptr;

}  // namespace

QW_LocalIdentity& QW_LocalIdentity::Current() {
    static SystemIdentity system;
    // The system source is built on the first call, even when another source is installed.
    return g_installed != nullptr ? *g_installed : system;
}

QW_LocalIdentity* QW_LocalIdentity::Install(QW_LocalIdentity* identity) {
    QW_LocalIdentity* previous = g_installed;
    g_installed = identity;
    // Returning the old pointer lets a test put back whatever was installed before it.
    return previous;
}
