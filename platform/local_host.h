// The local host's network address.
#pragma once

#include <string>

namespace platform {

// The first IPv4 address that the local host name (HostName, platform/os.h)
// resolves to, in dotted decimal form; empty when it resolves to none.
std::string LocalHostAddress();

}  // namespace platform
