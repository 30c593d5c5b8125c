#pragma once

// Internal to tervala_net: the transfers a thread runs one at a time
// (PageRequest, ObjectRequest, PlainGet) go through a multi handle of that
// thread's own. Its connection cache keeps the thread's connections warm
// from request to request, and no other thread ever uses them.

#include <curl/curl.h>

namespace net {
class JobControl;
}

namespace net::web {

// Runs the transfer to its end, as curl_easy_perform would. A stop of
// `control` ends it at once, whatever it waits for (a name look-up too).
CURLcode PerformOnThreadMulti(CURL* handle, JobControl* control);

}  // namespace net::web
