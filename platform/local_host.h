// The local host as the network sees it.
#pragma once

#include <string>

namespace platform {

// The host name (gethostname); empty when the system gives none.
std::string LocalHostName();
// The host's canonical (fully qualified) name as the resolver gives it;
// the plain host name when the resolver knows no other, empty when there is none.
std::string LocalHostCanonicalName();
// The host's first IPv4 address in dotted decimal form; empty when the name
// does not resolve to one.
std::string LocalHostAddress();

}  // namespace platform
