#include "platform/local_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/os.h"

namespace platform {

std::string LocalHostAddress() {
    const std::string name = HostName();
    if (name.empty()) return std::string();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* info = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &info) != 0) return std::string();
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
