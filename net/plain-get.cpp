/*
 * Sends a plain GET through the process-wide share, with its cookie store, and returns the body.
 * PlainGet clears its outputs, sets a fresh handle up with SetUpPlainGet, runs it with Perform and
 * reads it with ReadPlainAnswer. Those two halves also serve callers that run the transfers
 * themselves.
 */
#include "net/plain-get.h"

#include "net/curl-share.h"
#include "net/page-request.h"
#include "net/request-setup.h"
#include "net/web-cookies.h"
#include "net/web-transfer.h"

namespace net {

namespace web {

void SetUpPlainGet(CURL* handle, std::string const& url)
{
    ApplyCommonOptions(handle, PlainTimeouts());
    curl_easy_setopt(handle, CURLOPT_URL, ConnectAddress(url).c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, DefaultUserAgent);
    curl_easy_setopt(handle, CURLOPT_SHARE, CookieShare());
    // An empty name turns on the cookie engine without a file, so the shared store is read and
    // written.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
}

Bytes ReadPlainAnswer(Answer answer, int* status, std::string* finalUrl, TransferError* error)
{
    // The answer's cookies are passed on before the completeness check, so even a cut-off transfer
    // hands them on.
    NotifyAnswerCookies(answer.storeCookies);
    if (error != nullptr) {
        *error = answer.error;
    }
    // A body cut off in transit is no body: the callers save it as a file.
    if (!answer.complete) {
        // status and finalUrl then keep whatever the caller held; PlainGet has already set them to
        // 0 and empty.
        return {};
    }
    if (status != nullptr) {
        *status = answer.status;
    }
    if (finalUrl != nullptr) {
        *finalUrl = std::move(answer.finalUrl);
    }
    return std::move(answer.body);
}

}  // namespace web

Bytes PlainGet(std::string const& url, int* status, JobControl* control, std::string* finalUrl, TransferError* error)
{
    // Outputs are reset first, so every early return reports 0, an empty address and None.
    if (status != nullptr) {
        *status = 0;
    }
    if (finalUrl != nullptr) {
        finalUrl->clear();
    }
    if (error != nullptr) {
        *error = TransferError::None;
    }
    if (url.empty()) {
        return {};
    }
    web::EasyHandle easy;
    CURL* const handle = easy.handle;
    if (handle == nullptr) {
        return {};
    }
    web::SetUpPlainGet(handle, url);
    return web::ReadPlainAnswer(web::Perform(handle, control, true), status, finalUrl, error);
}

}  // namespace net
