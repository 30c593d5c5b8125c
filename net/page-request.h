#pragma once

#include <optional>
#include <string>

#include "base/text.h"
#include "net/transfer-error.h"

namespace net {

class JobControl;

inline constexpr char const* DefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// What a page request sends besides its address.
struct PageOrder {
    int method = 0;                        // 0 GET, 1 POST, 2 HEAD; others: GET
    std::string headers{};                 // extra lines; the default ones complete them (see headersSent)
    Bytes body{};                          // sent with a POST
    std::optional<std::string> cookies{};  // present (even empty): the Cookie line, and the shared store is
                                           // neither read nor written
    bool noRedirect = false;
    std::string proxy{};                   // host:port; empty = none (it serves redirects too)
    JobControl* control = nullptr;         // a stop aborts the transfer in flight; a pause does not hold it
};

// What came back, and what went out that the caller did not write.
struct PageAnswer {
    Bytes body;                                 // exactly as received; empty when no answer came,
                                                // the bytes so far when it was cut off (then status is 0)
    int status = 0;                             // HTTP status of the final answer, 0 when none or cut off
    std::string finalUrl;                       // the address that answered after redirects; empty when none
    TransferError error = TransferError::None;  // why no complete answer came; None when one did
    std::string headers;                        // raw header block of the final answer, lines ended by "\r\n",
                                                // every Set-Cookie spelt so
    std::string receivedCookies;                // name=value pairs the answer set, joined by "; " (merged,
                                                // so without spaces, when the order held cookies)
    std::string cookies;                        // with the order's cookies: those, brought up to date by the
                                                // answer's (see CookieMerge)
    std::string headersSent;                    // the header text sent: the order's, the defaults, the cookies
};

// One HTTP(S) request through the process-wide curl share. The body comes
// back exactly as received (no content decoding).
// Connects within 60 s; times out when slower than 1 KB/s for 30 s or not
// whole within 2 minutes; follows at most 10 redirects (http and https
// only); bodies above 64 MB are refused.
// Certificates are verified against the system's trust store.
// Safe to call from any thread.
PageAnswer PageRequest(std::string const& url, PageOrder const& order = {});

}  // namespace net
