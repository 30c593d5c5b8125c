#include "net/page-request.h"

#include <utility>

#include "net/cookie-merge.h"
#include "net/curl-share.h"
#include "net/web-cookies.h"
#include "net/web-transfer.h"

namespace net {

namespace {

// The agent: the text of a "User-Agent:" line of the header text, else the
// default. The name is found in any letter case but the value is cut
// case-sensitively, so a lower-case last line falls back to the text after
// the header text's first colon.
std::string ChooseAgent(std::string const& headers)
{
    if (FindText(headers, "User-Agent:", 1, true) < 1) {
        return DefaultUserAgent;
    }
    std::string agent = Trim(TextBetween(headers, "User-Agent:", "\r\n"));
    if (agent.empty()) {
        agent = HeaderValue(headers);
    }
    // Never let a line break of the header text into the request line.
    return agent.substr(0, agent.find_first_of("\r\n"));
}

// Each non-empty line of the header text, as given. A lone CR or LF ends a
// line too, so no line can smuggle another into the request.
void AddHeaderLines(web::HeaderList& list, std::string_view headers)
{
    while (!headers.empty()) {
        auto const end = headers.find_first_of("\r\n");
        if (end != 0) {
            list.add(headers.substr(0, end));
        }
        if (end == std::string_view::npos) {
            break;
        }
        headers.remove_prefix(end + 1);
    }
}

// The header text that goes out: the caller's lines, the default ones, and
// a supplied cookie text last, whatever the caller's text holds.
std::string HeaderTextToSend(std::string const& url, PageOrder const& order)
{
    std::string headers = order.headers;
    web::AppendDefaultHeaders(headers, url, nullptr);
    if (order.cookies && !order.cookies->empty()) {
        headers += "\r\nCookie: " + *order.cookies;
    }
    return headers;
}

// Where and how to connect: the address, the agent (as the agent, not as a
// line), a proxy, whose cookies, and whether to follow redirects.
void SetUpConnection(CURL* handle, std::string const& url, PageOrder const& order, std::string const& agent)
{
    web::ApplyCommonOptions(handle, web::PageTimeouts());
    curl_easy_setopt(handle, CURLOPT_URL, web::ConnectAddress(url).c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    if (!order.proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, order.proxy.c_str());
    }
    if (order.cookies) {
        curl_easy_setopt(handle, CURLOPT_SHARE, web::CookielessShare());
    } else {
        curl_easy_setopt(handle, CURLOPT_SHARE, web::CookieShare());
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // the cookie engine, no file
    }
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, order.noRedirect ? 0L : 1L);
}

// The transfer's answer in the caller's terms. Cookies go to the shared
// store's listeners, or are merged into the caller's own.
void TakeAnswer(web::Answer&& transferred, PageOrder const& order, PageAnswer& answer)
{
    if (!order.cookies) {
        web::NotifyAnswerCookies(transferred.storeCookies);
    }
    answer.headers = std::move(transferred.headerBlock);
    web::NormaliseSetCookie(answer.headers);
    answer.receivedCookies = web::ReceivedCookies(answer.headers);
    if (order.cookies) {
        CookieMerge(answer.cookies, answer.receivedCookies);
    }
    answer.body = std::move(transferred.body);
    answer.status = transferred.status;
    answer.finalUrl = std::move(transferred.finalUrl);
    answer.error = transferred.error;
}

}  // namespace

PageAnswer PageRequest(std::string const& url, PageOrder const& order)
{
    PageAnswer answer;
    answer.cookies = order.cookies.value_or(std::string());  // kept when nothing came
    web::EasyHandle easy;
    CURL* const handle = easy.handle;
    if (handle == nullptr) {
        return answer;
    }
    SetUpConnection(handle, url, order, ChooseAgent(order.headers));
    answer.headersSent = HeaderTextToSend(url, order);
    web::HeaderList lines;
    AddHeaderLines(lines, answer.headersSent);
    lines.suppress("Accept");
    lines.suppress("Expect");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines.get());
    web::ApplyMethod(handle, order.method, order.body);

    TakeAnswer(web::Perform(handle, order.control, !order.cookies), order, answer);
    return answer;
}

}  // namespace net
