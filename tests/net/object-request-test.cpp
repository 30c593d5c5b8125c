/*
 * Tests ObjectRequest, a request call that takes an options struct of optional pointers for
 * headers, cookies, status, response headers and a reusable handle. RawServer records the exact
 * header lines sent, while TestServer serves registered replies and records parsed requests.
 * ObjectRequest sends only the cookies the caller passes and leaves the shared cookie store
 * untouched. The fixture still resets that store and the extra CA file after each test, because
 * both outlive a test.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/job-control.h"
#include "net/cookie-store.h"
#include "net/object-request.h"
#include "net/page-request.h"
#include "net/web-options.h"
#include "tests/support/test-server.h"

namespace {

using testing_support::RawServer;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;

// A fixed answer for RawServer that closes the connection after a two-byte body, so every request
// arrives as one complete header block.
std::string const OkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// The header block the album downloaders send with every photo.
std::string const ImageBlock = "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; rv:43.0) Gecko/20100101 Firefox/43.0\r\n"
                               "Accept: image/png,image/*;q=0.8,*/*;q=0.5\r\n"
                               "Accept-Language: zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
                               "Accept-Encoding: gzip, deflate\r\n"
                               "DNT: 1\r\n"
                               "Referer: http://site.test/photos/photo/2155058360/large\r\n";

// Binary-looking bytes repeated eight times; GzippedPhoto must decompress to exactly this string.
std::string const PhotoBytes = [] {
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        bytes += "\xff\xd8\xff\xe0JFIF-photo-bytes-";
    }
    return bytes;
}();
// PhotoBytes as a gzip stream.
std::string const GzippedPhoto("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xfb\x7f\xe3\xff\x03\x2f\x37\x4f\x37\xdd\x82\x8c"
                               "\xfc\x92\x7c\xdd\xa4\xca\x92\xd4\x62\xdd\xff\x83\x4f\x10\x00\xc7\x14\x18\xd4\xa8\x00\x00\x00",
                               45);

// Splits on CRLF. A trailing piece without CRLF is kept as the last line, and text ending in CRLF
// yields no empty last line; for example, a CRLF b gives a and b.
std::vector<std::string> Split(std::string const& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto const end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

class ObjectRequestTest : public ::testing::Test {
protected:
    // Resets the process-wide CA setting and cookie store so the next test starts from defaults.
    void TearDown() override
    {
        net::SetExtraCaFile({});
        net::CookieStore::shared().clear();
    }
};

// With caller headers, the block on the wire is Host first, then the caller's lines in their given
// order, then a Content-Type line that ObjectRequest appends and also writes back into the
// caller's string. With only cookies given, fixed defaults follow Host in a set order: Cookie
// first, and a Referer equal to the requested address itself.
TEST_F(ObjectRequestTest, HeaderLinesForTheImageBlockAndForNone)
{
    {
        RawServer server(OkReply);
        std::string headers = ImageBlock;
        int status = 0;
        EXPECT_EQ(net::ObjectRequest(server.url("/p.jpg"), {.headers = &headers, .status = &status, .timeoutSeconds = 30}),
                  "ok");
        EXPECT_EQ(status, 200);
        EXPECT_EQ(headers, ImageBlock + "\r\nContent-Type: application/x-www-form-urlencoded");
        std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port())};
        for (auto const& line : Split(ImageBlock)) {
            expected.push_back(line);
        }
        expected.push_back("Content-Type: application/x-www-form-urlencoded");
        EXPECT_EQ(server.lastHeaderLines(), expected);
    }
    {
        RawServer server(OkReply);
        std::string const url = server.url("/p.jpg");
        std::string cookies = "b=1; c=3";
        net::ObjectRequest(url, {.cookies = &cookies});
        std::vector<std::string> const expected = {
            "Host: 127.0.0.1:" + std::to_string(server.port()),
            "Cookie: b=1; c=3",
            "Accept: */*",
            "Referer: " + url,
            "Accept-Language: zh-cn",
            std::string("User-Agent: ") + net::DefaultUserAgent,
            "Content-Type: application/x-www-form-urlencoded",
        };
        EXPECT_EQ(server.lastHeaderLines(), expected);
    }
}

// A bare LF inside a header value must not become a line break on the wire. The whole line holding
// it is dropped, so neither X-Note nor X-Evil is sent, while the DNT line after it still goes out.
TEST_F(ObjectRequestTest, LineBreakInsideAValueSmugglesNoHeader)
{
    RawServer server(OkReply);
    std::string headers = "X-Note: a\nX-Evil: 1\r\nDNT: 1";
    net::ObjectRequest(server.url("/p.jpg"), {.headers = &headers});
    for (auto const& line : server.lastHeaderLines()) {
        EXPECT_FALSE(line.starts_with("X-Evil")) << line;
        EXPECT_FALSE(line.starts_with("X-Note")) << line;
    }
    auto const lines = server.lastHeaderLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DNT: 1"), lines.end());
}

// Method 0 is GET, 1 is POST, 2 is HEAD, and any other value, below or above, falls back to GET.
// The postText body is checked on the POST request at index 1. When postBytes is given, its
// contents are sent instead of postText.
TEST_F(ObjectRequestTest, MethodClampAndBody)
{
    TestServer server;
    server.serve("/m", Reply{.body = "answer"});
    struct Case {
        int method;
        std::string verb;
    };
    for (auto const& c : std::vector<Case>{{0, "GET"}, {1, "POST"}, {2, "HEAD"}, {3, "GET"}, {-5, "GET"}}) {
        net::ObjectRequest(server.url("/m"), {.method = c.method, .postText = "t=1"});
        EXPECT_EQ(server.lastRequest().method, c.verb) << c.method;
    }
    EXPECT_EQ(server.requests()[1].body, "t=1");
    net::Bytes bytes = "b=2";
    net::ObjectRequest(server.url("/m"), {.method = 1, .postText = "t=1", .postBytes = &bytes});
    EXPECT_EQ(server.lastRequest().body, "b=2");
}

// An error status still returns the body, here the server's 404 text, and reports the status. When
// the connection fails, as with a port freed once its server went out of scope, the result is
// empty and earlier values of status and responseHeaders are overwritten with 0 and empty.
TEST_F(ObjectRequestTest, StatusOfErrorPagesAndFailures)
{
    TestServer server;  // nothing registered: 404
    int status = 0;
    EXPECT_EQ(net::ObjectRequest(server.url("/missing.jpg"), {.status = &status}), "not found");
    EXPECT_EQ(status, 404);

    int port = 0;
    {
        TestServer gone;
        port = gone.port();
    }
    status = 200;  // from an earlier call
    std::string responseHeaders = "stale";
    EXPECT_EQ(net::ObjectRequest("http://127.0.0.1:" + std::to_string(port) + "/",
                                 {.responseHeaders = &responseHeaders, .status = &status}),
              "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(responseHeaders, "");
}

// Only the caller's cookie string is sent. The answer's Set-Cookie headers, whatever the case of
// the header name, are merged into that string by cookie name, with b=2 replacing b=1.
// receivedCookies gets only the answer's pairs, joined by a semicolon with no space.
TEST_F(ObjectRequestTest, CookiesOnlyFromTheCallerAndMergedWithTheAnswer)
{
    TestServer server;
    server.serve("/c", Reply{.headers = {{"Set-Cookie", "a=1; Path=/"}, {"set-cookie", "b=2"}}});
    net::CookieStore::shared().addSetCookie("stored=1", server.url("/"));

    std::string cookies = "b=1; c=3";
    std::string received;
    net::ObjectRequest(server.url("/c"), {.cookies = &cookies, .receivedCookies = &received});
    EXPECT_EQ(server.lastRequest().header("Cookie"), "b=1; c=3");
    EXPECT_EQ(cookies, "a=1; b=2; c=3");
    EXPECT_EQ(received, "a=1;b=2");

    // With no cookies pointer no Cookie header goes out, and the answer's cookies do not reach the
    // shared store, which still holds only stored=1.
    net::ObjectRequest(server.url("/c"));
    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));  // the shared store plays no part
    EXPECT_EQ(net::CookieStore::shared().list().size(), 1u);
}

// Redirects are followed by default, and status reports the final answer. With noRedirect the 301
// body and status come back unchanged.
TEST_F(ObjectRequestTest, RedirectsFollowedOrRefused)
{
    TestServer server;
    server.serve("/from", Reply{.status = 301, .body = "moved", .headers = {{"Location", "/to"}}});
    server.serve("/to", Reply{.body = "photo"});
    int status = 0;
    EXPECT_EQ(net::ObjectRequest(server.url("/from"), {.status = &status}), "photo");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(net::ObjectRequest(server.url("/from"), {.status = &status, .noRedirect = true}), "moved");
    EXPECT_EQ(status, 301);
}

// Without a trusted CA the TLS handshake fails before any request reaches the server, giving an
// empty result and status 0. SetExtraCaFile then adds the test server's certificate file, and the
// same call succeeds.
TEST_F(ObjectRequestTest, CertificatesAreVerified)
{
    TestServer server(TestServer::Scheme::Https);
    server.serve("/p.jpg", Reply{.body = "secret"});
    int status = 200;
    EXPECT_EQ(net::ObjectRequest(server.url("/p.jpg"), {.status = &status}), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(server.requests().empty());

    net::SetExtraCaFile(TestServer::CertificateFile());
    EXPECT_EQ(net::ObjectRequest(server.url("/p.jpg"), {.status = &status}), "secret");
    EXPECT_EQ(status, 200);
}

// The image header block asks for gzip and deflate, and the gzip-encoded answer must come back
// decoded to the same bytes as the unencoded one.
TEST_F(ObjectRequestTest, EncodedBodyIsDecoded)
{
    TestServer server;
    server.serve("/p.jpg", Reply{.body = GzippedPhoto, .contentType = "image/jpeg", .headers = {{"Content-Encoding", "gzip"}}});
    server.serve("/raw.jpg", Reply{.body = PhotoBytes, .contentType = "image/jpeg"});
    std::string headers = ImageBlock;
    int status = 0;
    EXPECT_EQ(net::ObjectRequest(server.url("/p.jpg"), {.headers = &headers, .status = &status}), PhotoBytes);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "gzip, deflate");
    headers = ImageBlock;
    EXPECT_EQ(net::ObjectRequest(server.url("/raw.jpg"), {.headers = &headers}), PhotoBytes);
}

// With a proxy set, the request goes to the proxy with the absolute address as its target, and the
// user and password travel as Basic Proxy-Authorization.
TEST_F(ObjectRequestTest, ProxyWithCredentials)
{
    TestServer proxy;
    proxy.onOther([](RecordedRequest const&) { return Reply{.body = "via proxy"}; });
    auto const body = net::ObjectRequest("http://img.example.test/view/photo/l/p1.jpg",
                                         {.proxy = "127.0.0.1:" + std::to_string(proxy.port()),
                                          .proxyUser = "user",
                                          .proxyPassword = "pw"});
    EXPECT_EQ(body, "via proxy");
    auto const request = proxy.lastRequest();
    EXPECT_EQ(request.target, "http://img.example.test/view/photo/l/p1.jpg");
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic dXNlcjpwdw==");
}

// A server that accepts the connection but never answers must not hold the call past its timeout.
// The 10 s bound is loose against the 1 s setting, and the failure reports status 0.
TEST_F(ObjectRequestTest, StalledServerTimesOutPerPhase)
{
    auto const server = RawServer::Stalling();
    int status = 200;
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(net::ObjectRequest(server->url("/"), {.status = &status, .timeoutSeconds = 1}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(status, 0);
}

// Calling stop() on the JobControl from another thread after 300 ms must end a request that would
// otherwise wait up to 30 s, returning an empty result with status 0.
TEST_F(ObjectRequestTest, StopAbortsARequestInFlight)
{
    auto const server = RawServer::Stalling();
    net::JobControl control;
    std::thread stopper([&control] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        control.stop();
    });
    int status = 200;
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(net::ObjectRequest(server->url("/"), {.status = &status, .timeoutSeconds = 30, .control = &control}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(status, 0);
    stopper.join();
}

// A RequestHandle passed as requestObject is reused across calls. All six requests come from one
// client port, and so over one kept-alive connection. The X-Once header given to the first call is
// not carried into later calls that pass no headers.
TEST_F(ObjectRequestTest, ReusedHandleKeepsOneConnectionAndNoOldSettings)
{
    TestServer server;
    server.serve("/p.jpg", Reply{.body = PhotoBytes, .contentType = "image/jpeg"});
    net::RequestHandle handle;
    std::string first = "X-Once: 1";
    net::ObjectRequest(server.url("/p.jpg"), {.headers = &first, .requestObject = &handle});
    for (int i = 0; i < 5; ++i) {
        int status = 0;
        ASSERT_EQ(net::ObjectRequest(server.url("/p.jpg"), {.status = &status, .requestObject = &handle}), PhotoBytes);
        ASSERT_EQ(status, 200);
    }
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_TRUE(requests[0].hasHeader("X-Once"));
    EXPECT_FALSE(requests[1].hasHeader("X-Once"));
    for (auto const& request : requests) {
        EXPECT_EQ(request.remotePort, requests.front().remotePort);
    }
}

}  // namespace
