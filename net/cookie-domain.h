#pragma once

// Internal to tervala_net: how far a Set-Cookie's Domain attribute reaches.

#include <string>

namespace net::web {

enum class DomainReach {
    Refused,          // a public suffix, or not the host nor a parent of it
    HostOnly,         // the host itself is a public suffix: the cookie stays with it
    WithSubdomains,   // the named domain and every host under it
};

// `host` and `domain` in lower case, `domain` without its leading dot. An IP
// address host accepts only a Domain equal to it.
DomainReach ReachOfDomain(std::string const& host, std::string const& domain);

}  // namespace net::web
