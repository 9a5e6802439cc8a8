// The local host's network identity.
#pragma once

#include <string>

struct addrinfo;

namespace platform {

// The first IPv4 address that the local host name (HostName, platform/os.h)
// resolves to, in dotted decimal form; empty when it resolves to none.
std::string LocalHostAddress();

// The canonical name (CanonicalHostName, platform/os.h) and the first IPv4
// address (as LocalHostAddress) of the local host, from one resolver query.
struct LocalHostIdentity {
    std::string canonicalName;
    std::string address;
};
LocalHostIdentity LookUpLocalHost();

// The resolver query of the two functions above: getaddrinfo unless a test
// installs another (which must give what freeaddrinfo frees, as by calling
// getaddrinfo itself). nullptr restores getaddrinfo; returns the previous.
using AddressQuery = int (*)(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
AddressQuery SetAddressQuery(AddressQuery query);

}  // namespace platform
