#pragma once

// Internal to core_net: an ObjectRequest and a PlainGet in two halves, the
// set-up of a handle and the reading of its answer, for a caller that runs
// the transfers itself (several at once).

#include <string>

#include <curl/curl.h>

#include "net/object-request.h"
#include "net/transfer-error.h"
#include "net/web-transfer.h"

namespace net::web {

// Sets a fresh or reset `handle` up as ObjectRequest(url, args) would, on
// `share`; `lines` must outlive the transfer. False when there is no handle.
bool SetUpObjectRequest(CURL* handle, std::string const& url, ObjectRequestArgs& args, CURLSH* share,
                        HeaderList& lines);
// The two halves of that set-up: what stays the same from request to
// request on one handle (timeouts, share, proxy, redirects, decoding), and
// the address, header lines and method of one request.
void ApplyObjectOptions(CURL* handle, ObjectRequestArgs const& args, CURLSH* share);
void ApplyObjectAddress(CURL* handle, std::string const& url, ObjectRequestArgs& args, HeaderList& lines);
// What ObjectRequest returns and reports for `answer`.
Bytes ReadObjectAnswer(Answer answer, ObjectRequestArgs const& args);

// Sets a fresh or reset `handle` up as PlainGet(url) would.
void SetUpPlainGet(CURL* handle, std::string const& url);
// What PlainGet returns and reports for `answer`; tells the answer's
// cookies on.
Bytes ReadPlainAnswer(Answer answer, int* status, std::string* finalUrl, TransferError* error);

}  // namespace net::web
