#include "manage/qw_local_identity.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/os.h"

namespace {

class SystemIdentity : public QW_LocalIdentity {
public:
    std::string HostName() override { return platform::CanonicalHostName(); }

    std::string HostAddress() override {
        std::string name = HostName();
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* list = nullptr;
        if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return " ";
        std::string result = " ";
        for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
            if (a->ai_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
                result = text;
                break;
            }
        }
        freeaddrinfo(list);
        return result;
    }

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
