#include "manage/qw_local_identity.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

class SystemIdentity : public QW_LocalIdentity {
public:
    std::string HostName() override {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::string();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* list = nullptr;
        std::string result = name;
        if (getaddrinfo(name, nullptr, &hints, &list) == 0) {
            if (list != nullptr && list->ai_canonname != nullptr) result = list->ai_canonname;
            freeaddrinfo(list);
        }
        return result;
    }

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

    std::string UserName() override {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
            return std::string();
        return found->pw_name != nullptr ? std::string(found->pw_name) : std::string();
    }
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
