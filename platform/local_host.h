// The local host's network identity.
#pragma once

#include <string>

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

}  // namespace platform
