#include "platform/local_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform {

namespace {

// Resolves name for IPv4 with the given flags; nullptr when it does not resolve.
addrinfo* Resolve(const std::string& name, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) return nullptr;
    return result;
}

}  // namespace

std::string LocalHostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return std::string(buf, strnlen(buf, sizeof buf));
}

std::string LocalHostCanonicalName() {
    std::string name = LocalHostName();
    if (name.empty()) return name;
    addrinfo* info = Resolve(name, AI_CANONNAME);
    if (info == nullptr) return name;
    std::string canonical = info->ai_canonname != nullptr ? info->ai_canonname : "";
    freeaddrinfo(info);
    return canonical.empty() ? name : canonical;
}

std::string LocalHostAddress() {
    std::string name = LocalHostName();
    if (name.empty()) return name;
    addrinfo* info = Resolve(name, 0);
    if (info == nullptr) return std::string();
    std::string address;
    for (addrinfo* p = info; p != nullptr && address.empty(); p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) address = text;
    }
    freeaddrinfo(info);
    return address;
}

}  // namespace platform
