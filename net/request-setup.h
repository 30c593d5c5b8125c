#pragma once

// Internal to tervala_net: an ObjectRequest and a PlainGet in two halves, the
// set-up of a handle and the reading of its answer, for a caller that runs
// the transfers itself (several at once).

#include <string>

#include <curl/curl.h>

#include "net/object-request.h"
#include "net/transfer-error.h"
#include "net/web-transfer.h"

namespace net::web {

// An ObjectRequest's set-up in two halves: what stays the same from
// request to request on one handle (timeouts, share, proxy, redirects,
// decoding), and the address, header lines and method of one request;
// `lines` must outlive the transfer.
void ApplyObjectOptions(CURL* handle, ObjectRequestArgs const& args, CURLSH* share);
void ApplyObjectAddress(CURL* handle, std::string const& url, ObjectRequestArgs& args, HeaderList& lines);

// Sets a fresh or reset `handle` up as PlainGet(url) would.
void SetUpPlainGet(CURL* handle, std::string const& url);
// What PlainGet returns and reports for `answer`; tells the answer's
// cookies on.
Bytes ReadPlainAnswer(Answer answer, int* status, std::string* finalUrl, TransferError* error);

}  // namespace net::web
