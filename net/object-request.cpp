/*
 * Runs one HTTP(S) request for an object on a reused or fresh easy handle and reports its answer
 * through ObjectRequestArgs. ApplyObjectOptions sets what stays the same from request to request:
 * time-outs, the cookieless share, proxy credentials, redirects and decoding. ApplyObjectAddress
 * then sets the address, the header lines and the method. ObjectRequest performs the transfer and
 * passes it to ReadObjectAnswer, which fills the caller's out-pointers. The HeaderList handed to
 * ApplyObjectAddress stays attached to the handle, so ObjectRequest detaches it after the transfer
 * and before the list is destroyed.
 */
#include "net/object-request.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "net/cookie-merge.h"
#include "net/curl-share.h"
#include "net/page-request.h"
#include "net/request-setup.h"
#include "net/web-transfer.h"

namespace net {

// The easy handle that a RequestHandle carries from one ObjectRequest call to the next;
// ObjectRequest resets it before each use.
struct RequestHandle::Impl {
    web::EasyHandle easy;
};

// The EasyHandle inside may hold a null handle, and ObjectRequest then returns empty bytes.
RequestHandle::RequestHandle()
    : m_impl(std::make_unique<Impl>())
{
}

// Defaulted here, where Impl is a complete type, because the unique_ptr has to see the whole Impl
// to delete it.
RequestHandle::~RequestHandle() = default;

namespace {

// Folds only ASCII A to Z, so bytes of UTF-8 sequences pass through unchanged.
char LowerByte(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Header names compare without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b)
{
    // Comparing the sizes first keeps std::equal from reading past the end of b; "content-type"
    // matches "Content-Type".
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerByte(x) == LowerByte(y); });
}

// Request headers set one by one: setting a name again replaces the value
// in its first place, as a request object's "set header" does.
class HeaderSet {
public:
    // A line whose name comes out empty adds nothing.
    void set(std::string const& name, std::string const& value)
    {
        if (name.empty()) {
            return;
        }
        // A repeated name keeps its first position and takes the latest value. For example,
        // set("Cookie", "a=1") followed by a header line "cookie: b=2" leaves a single entry,
        // named "Cookie", with the value "b=2".
        for (auto& entry : m_entries) {
            if (SameName(entry.first, name)) {
                entry.second = value;
                return;
            }
        }
        m_entries.emplace_back(name, value);
    }
    // Matches names in any ASCII letter case, as set does.
    bool has(std::string const& name) const
    {
        for (auto const& entry : m_entries) {
            if (SameName(entry.first, name)) {
                return true;
            }
        }
        return false;
    }
    // Writes one "name: value" line per entry, in the order in which each name was first set.
    void fill(web::HeaderList& list) const
    {
        for (auto const& [name, value] : m_entries) {
            list.add(name + ": " + value);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

// Splits only on CRLF, so a lone LF stays inside its line.
void SetHeaderLines(HeaderSet& set, std::string const& headers)
{
    // Text without any CRLF is read as a single header line.
    if (headers.find("\r\n") == std::string::npos) {
        set.set(HeaderName(headers), HeaderValue(headers));
        return;
    }
    std::string_view rest = headers;
    while (true) {
        auto const end = rest.find("\r\n");
        std::string_view const line = rest.substr(0, end);
        // Empty lines are skipped; in "a: 1\r\n\r\nb: 2" the middle one sets nothing.
        if (!line.empty()) {
            set.set(HeaderName(line), HeaderValue(line));
        }
        if (end == std::string_view::npos) {
            break;
        }
        // Skips the two bytes of the CRLF.
        rest.remove_prefix(end + 2);
    }
}

// -1 returns the default Timeouts. Any other value below 1 becomes 15, so 0 or -5 both pass 15000
// ms and 15 s to LimitedTimeouts.
web::Timeouts PhaseTimeouts(int timeoutSeconds)
{
    if (timeoutSeconds == -1) {
        return {};
    }
    long const seconds = timeoutSeconds < 1 ? 15 : timeoutSeconds;
    return web::LimitedTimeouts(web::TransferKind::Picture, seconds * 1000, seconds);
}

}  // namespace

namespace web {

void ApplyObjectOptions(CURL* handle, ObjectRequestArgs const& args, CURLSH* share)
{
    ApplyCommonOptions(handle, PhaseTimeouts(args.timeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    // Credentials are set only when a proxy is given.
    if (!args.proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, args.proxy.c_str());
        if (!args.proxyUser.empty()) {
            // A credentialsTarget of 0 sends the credentials to the server; every other value
            // sends them to the proxy.
            bool const forServer = args.credentialsTarget == 0;
            curl_easy_setopt(handle, forServer ? CURLOPT_USERNAME : CURLOPT_PROXYUSERNAME, args.proxyUser.c_str());
            curl_easy_setopt(handle, forServer ? CURLOPT_PASSWORD : CURLOPT_PROXYPASSWORD,
                             args.proxyPassword.c_str());
        }
    }
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, args.noRedirect ? 0L : 1L);
    // Decode whatever encoding the server applied, without adding an
    // Accept-Encoding line the caller did not ask for (see the headers).
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
}

void ApplyObjectAddress(CURL* handle, std::string const& url, ObjectRequestArgs& args, HeaderList& lines)
{
    curl_easy_setopt(handle, CURLOPT_URL, EncodeUnsafeBytes(url).c_str());
    std::string headers = args.headers != nullptr ? *args.headers : std::string();
    // Here the agent is an ordinary header line.
    AppendDefaultHeaders(headers, url, DefaultUserAgent);
    // Writes the completed text back, so the caller sees the default lines that were appended.
    if (args.headers != nullptr) {
        *args.headers = headers;
    }
    HeaderSet set;
    // The Cookie entry is set first, so a Cookie line in the header text replaces its value but
    // leaves it in first place.
    if (args.cookies != nullptr && !args.cookies->empty()) {
        set.set("Cookie", *args.cookies);
    }
    SetHeaderLines(set, headers);
    // Clears any lines the list held, so none carry over from an earlier request.
    lines.clear();
    set.fill(lines);
    lines.suppress("Accept");
    lines.suppress("Expect");
    // Unless the caller asked for an encoding, the Accept-Encoding line that the empty
    // CURLOPT_ACCEPT_ENCODING would add is suppressed.
    if (!set.has("Accept-Encoding")) {
        lines.suppress("Accept-Encoding");
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines.get());

    // Non-empty postBytes win; with postBytes null or empty and postText "a=1", the body is "a=1".
    std::string const body = args.postBytes != nullptr && !args.postBytes->empty() ? *args.postBytes : args.postText;
    ApplyMethod(handle, ClampMethod(args.method), body);
}

namespace {

// What ObjectRequest returns and reports for `answer`.
Bytes ReadObjectAnswer(Answer answer, ObjectRequestArgs const& args)
{
    // A transfer cut off before its end reports like no answer at all: status 0, and empty body,
    // headers, cookies and final address.
    if (!answer.complete) {
        answer = Answer{};
    }
    std::string responseHeaders = std::move(answer.headerBlock);
    NormaliseSetCookie(responseHeaders);
    std::string received = ReceivedCookies(responseHeaders);
    // The merge always runs; without caller cookies it works on a local string that is then
    // dropped.
    std::string ownCookies;
    CookieMerge(args.cookies != nullptr ? *args.cookies : ownCookies, received);

    // Each output is written only when its pointer is given.
    if (args.responseHeaders != nullptr) {
        *args.responseHeaders = std::move(responseHeaders);
    }
    if (args.receivedCookies != nullptr) {
        *args.receivedCookies = std::move(received);
    }
    if (args.status != nullptr) {
        *args.status = answer.status;
    }
    if (args.finalUrl != nullptr) {
        *args.finalUrl = std::move(answer.finalUrl);
    }
    return std::move(answer.body);
}

}  // namespace

}  // namespace web

// args is taken by value so ApplyObjectAddress can take it by reference, yet its pointers still
// write into the caller's strings.
Bytes ObjectRequest(std::string const& url, ObjectRequestArgs args)
{
    // Owns a new handle only when no RequestHandle is passed; it is freed on return.
    std::unique_ptr<web::EasyHandle> fresh;
    CURL* handle = nullptr;
    if (args.requestObject != nullptr) {
        handle = args.requestObject->impl().easy.handle;
        // Each call stands alone; the reset keeps only the warm connection.
        if (handle != nullptr) {
            curl_easy_reset(handle);
        }
    } else {
        fresh = std::make_unique<web::EasyHandle>();
        handle = fresh->handle;
    }
    // Without a handle nothing is sent and no output is written.
    if (handle == nullptr) {
        return {};
    }
    web::HeaderList lines;
    // The cookieless share keeps the process-wide cookie store out of the request, both reading
    // and writing.
    web::ApplyObjectOptions(handle, args, web::CookielessShare());
    web::ApplyObjectAddress(handle, url, args, lines);
    web::Answer answer = web::Perform(handle, args.control, false);
    // Detaches the header list before lines goes out of scope, so a reused handle keeps no pointer
    // to freed lines.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    return web::ReadObjectAnswer(std::move(answer), args);
}

}  // namespace net
