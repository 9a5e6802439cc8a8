/*
 * Resolves the local host name (HostName) with one resolver query and takes the first IPv4 address
 * in the result, with LookUpLocalHost also keeping the resolver's canonical name. The query goes
 * through a swappable function pointer so a test can install its own; the list from every
 * successful query is released with freeaddrinfo.
 */
#include "platform/local_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/os.h"

namespace platform {

namespace {

// nullptr means the real getaddrinfo; being atomic, a swap and a concurrent look-up always see one
// whole pointer.
std::atomic<AddressQuery> g_query{nullptr};

int Query(const char* node, const addrinfo* hints, addrinfo** result) {
    AddressQuery query = g_query.load();
    return query != nullptr ? query(node, nullptr, hints, result) : getaddrinfo(node, nullptr, hints, result);
}

// Entries that are not IPv4 or carry no address are passed over, as is one inet_ntop cannot
// format, so the result is empty only when no entry yields text.
std::string FirstIPv4(const addrinfo* info) {
    for (const addrinfo* p = info; p != nullptr; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) return text;
    }
    return std::string();
}

}  // namespace

std::string LocalHostAddress() {
    const std::string name = HostName();
    if (name.empty()) return std::string();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* info = nullptr;
    if (Query(name.c_str(), &hints, &info) != 0) return std::string();
    std::string address = FirstIPv4(info);
    freeaddrinfo(info);
    return address;
}

AddressQuery SetAddressQuery(AddressQuery query) { return g_query.exchange(query); }

LocalHostIdentity LookUpLocalHost() {
    LocalHostIdentity identity;
    const std::string name = HostName();
    if (name.empty()) return identity;
    identity.canonicalName = name;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* info = nullptr;
    if (Query(name.c_str(), &hints, &info) != 0 || info == nullptr) return identity;
    if (info->ai_canonname != nullptr && info->ai_canonname[0] != '\0') identity.canonicalName = info->ai_canonname;
    identity.address = FirstIPv4(info);
    freeaddrinfo(info);
    return identity;
}

}  // namespace platform
