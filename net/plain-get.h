#pragma once

#include <string>

#include "base/text.h"
#include "net/transfer-error.h"

namespace net {

class JobControl;

// One GET through the process-wide share (its cookies included), never from
// a cache. The body whatever the status; empty for an empty address or no
// answer. `status` (when given) gets the HTTP status, 0 when none;
// `finalUrl` (when given) the address that answered after redirects, empty
// when none did; `error` (when given) why no complete answer came. Times
// out as a picture does: connecting within 60 s, slower than 1 KB/s for
// 30 s, not whole within 5 minutes.
Bytes PlainGet(std::string const& url, int* status = nullptr, JobControl* control = nullptr,
               std::string* finalUrl = nullptr, TransferError* error = nullptr);

}  // namespace net
