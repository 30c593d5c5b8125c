#pragma once

// Internal to tervala_net: the process-wide curl state behind PageRequest,
// ObjectRequest, PlainGet and the cookie store. Front ends never include it.

#include <curl/curl.h>

namespace net::web {

// curl_global_init, once per process; every other routine here calls it.
void EnsureCurl();

// Neither share holds connections: each multi handle keeps its own (a
// thread's, see thread-multi.h, or a FetchPool's).

// Cookies, DNS cache and TLS sessions: PageRequest without a caller cookie
// text, PlainGet and the cookie store.
CURLSH* CookieShare();

// DNS cache and TLS sessions but no cookies: requests whose caller carries
// the cookies itself (PageRequest with `cookies`, ObjectRequest) and the
// pictures of a FetchPool.
CURLSH* CookielessShare();

}  // namespace net::web
