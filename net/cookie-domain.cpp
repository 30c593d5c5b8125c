#include "net/cookie-domain.h"

#include <libpsl.h>

namespace net::web {

namespace {

// The list compiled into libpsl; when a build has none (or an empty one),
// the newest list file on the system. Without either, the rule before
// public suffixes were known: any parent of the host.
psl_ctx_t const* SuffixList()
{
    static psl_ctx_t const* const list = [] {
        psl_ctx_t const* const builtin = psl_builtin();
        if (builtin != nullptr && psl_suffix_count(builtin) != 0)
            return builtin;
        return static_cast<psl_ctx_t const*>(psl_latest(nullptr));  // kept for the whole run
    }();
    return list;
}

bool DomainMatches(std::string const& host, std::string const& domain)
{
    return domain == host || (host.size() > domain.size() && host.ends_with("." + domain));
}

}  // namespace

DomainReach ReachOfDomain(std::string const& host, std::string const& domain)
{
    psl_ctx_t const* const list = SuffixList();
    if (list == nullptr)
        return DomainMatches(host, domain) ? DomainReach::WithSubdomains : DomainReach::Refused;
    if (psl_is_cookie_domain_acceptable(list, host.c_str(), domain.c_str()) == 0)
        return DomainReach::Refused;
    // Only an exact match gets here with a public suffix ("com" answering
    // for itself): browsers keep such a cookie to that one host.
    if (domain == host && psl_is_public_suffix(list, domain.c_str()) != 0)
        return DomainReach::HostOnly;
    return DomainReach::WithSubdomains;
}

}  // namespace net::web
