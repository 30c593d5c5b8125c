/*
 * Exercises net::PageRequest end to end against loopback servers. RawServer replays one canned
 * reply and records the raw request, and TestServer answers registered paths and records parsed
 * requests. The tests cover the exact outgoing header block, method choice, cookies through the
 * process-wide CookieStore versus caller-supplied cookie text, the rewritten received header
 * block, redirects, proxies, TLS verification, failure classification, timeouts, stop requests and
 * per-thread connection reuse. The fixture clears the shared cookie store before and after every
 * test and restores 60-second page timeouts afterwards, since both are global state that would
 * otherwise leak into the next test.
 */
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/job-control.h"
#include "net/cookie-store.h"
#include "net/object-request.h"
#include "net/page-request.h"
#include "net/plain-get.h"
#include "net/web-options.h"
#include "tests/support/test-server.h"

namespace {

using testing_support::RawServer;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;

// A complete canned answer whose Content-Length of 2 matches the two-byte body, so the client
// reads exactly "ok" before the connection closes.
std::string const OkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

std::string HostLine(RawServer const& server)
{
    return "Host: 127.0.0.1:" + std::to_string(server.port());
}

class PageRequestTest : public ::testing::Test {
protected:
    void SetUp() override { net::CookieStore::shared().clear(); }
    void TearDown() override
    {
        net::CookieStore::shared().clear();
        // Puts back the long page timeouts that some tests shorten to one second, so later tests
        // run with the 60-second limits again.
        net::SetPageTimeouts(std::chrono::seconds(60), std::chrono::seconds(60));
    }
};

TEST_F(PageRequestTest, SendsExactlyTheDefaultHeaderLinesInOrder)
{
    RawServer server(OkReply);
    std::string const url = server.url("/people/abc/");
    auto const answer = net::PageRequest(url);

    EXPECT_EQ(answer.body, "ok");
    EXPECT_EQ(answer.status, 200);
    // headersSent reports only the lines added after Host and User-Agent, joined by CRLF with no
    // trailing line break, while the wire carries Host and User-Agent first.
    EXPECT_EQ(answer.headersSent, "Accept: */*\r\nReferer: " + url
                           + "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
    std::vector<std::string> const expected = {
        HostLine(server),
        std::string("User-Agent: ") + net::DefaultUserAgent,
        "Accept: */*",
        "Referer: " + url,
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
    };
    // lastHeaderLines gives the request's header lines in wire order, so this one comparison
    // checks both content and order.
    EXPECT_EQ(server.lastHeaderLines(), expected);
    ASSERT_EQ(server.requestHeads().size(), 1u);
    // With no proxy set, the request target is the path alone, not the absolute address.
    EXPECT_TRUE(server.requestHeads()[0].starts_with("GET /people/abc/ HTTP/1.1\r\n"));
}

TEST_F(PageRequestTest, CompletesACallersHeaderTextCaseSensitively)
{
    // "accept:" in lower case does not count as an Accept line; the caller's
    // lines go first, as given, and a supplied cookie text comes last.
    RawServer server(OkReply);
    std::string const url = server.url("/x");
    net::PageRequest(url, {.headers = "accept: text/html\r\nX-Extra: 1", .cookies = "a=1; b=2"});

    // Host and User-Agent still lead, the caller's two lines follow unchanged, then the defaults,
    // including a capitalised Accept added despite the lower-case one.
    std::vector<std::string> const expected = {
        HostLine(server),
        std::string("User-Agent: ") + net::DefaultUserAgent,
        "accept: text/html",
        "X-Extra: 1",
        "Accept: */*",
        "Referer: " + url,
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
        "Cookie: a=1; b=2",
    };
    EXPECT_EQ(server.lastHeaderLines(), expected);
}

TEST_F(PageRequestTest, LineBreakInTheAddressAddsNoHeader)
{
    RawServer server(OkReply);
    net::PageRequest(server.url("/a\r\nX-Evil: 1"));
    for (auto const& line : server.lastHeaderLines()) {
        EXPECT_FALSE(line.starts_with("X-Evil")) << line;
    }
    ASSERT_EQ(server.requestHeads().size(), 1u);
    // The CR LF in the path goes out as %0D%0A and the space as %20, so the would-be header stays
    // inside the request target.
    EXPECT_TRUE(server.requestHeads()[0].starts_with("GET /a%0D%0AX-Evil:%201 HTTP/1.1\r\n"));
}

TEST_F(PageRequestTest, AgentComesFromTheHeaderText)
{
    struct Case {
        std::string headers;
        std::vector<std::string> agentLines;
    };
    std::vector<Case> const cases = {
        {"User-Agent: X", {"User-Agent: X"}},
        // Lower case: the colon rule still finds the agent; the line goes out once.
        {"user-agent: X", {"user-agent: X"}},
        {"User-Agent: Y\r\nAccept: a/b", {"User-Agent: Y"}},
        {"Accept: a/b", {std::string("User-Agent: ") + net::DefaultUserAgent}},
    };
    for (auto const& c : cases) {
        RawServer server(OkReply);
        net::PageRequest(server.url("/"), {.headers = c.headers});
        std::vector<std::string> agentLines;
        for (auto const& line : server.lastHeaderLines()) {
            // Both spellings are collected, and the length test skips a bare prefix, so a
            // duplicated agent line would show up here twice.
            if (line.size() > 11 && (line.starts_with("User-Agent:") || line.starts_with("user-agent:"))) {
                agentLines.push_back(line);
            }
        }
        // Each case expects exactly one agent line: the caller's if its header text has one, in
        // either letter case, otherwise the default agent.
        EXPECT_EQ(agentLines, c.agentLines) << c.headers;
    }
}

TEST_F(PageRequestTest, MethodClampAndBody)
{
    TestServer server;
    server.serve("/m", Reply{.body = "answer"});
    struct Case {
        int method;
        std::string verb;
        std::string bodySent;
        std::string bodyBack;
    };
    // Method 0 is GET, 1 is POST and 2 is HEAD, while out-of-range values such as 7 or -1 fall
    // back to GET. Only POST sends the body, and HEAD gets no body back.
    std::vector<Case> const cases = {
        {0, "GET", "", "answer"},  {1, "POST", "q=1", "answer"}, {2, "HEAD", "", ""},
        {7, "GET", "", "answer"},  {-1, "GET", "", "answer"},
    };
    for (auto const& c : cases) {
        auto const answer = net::PageRequest(server.url("/m"), {.method = c.method, .body = "q=1"});
        auto const request = server.lastRequest();
        EXPECT_EQ(request.method, c.verb) << c.method;
        EXPECT_EQ(request.body, c.bodySent) << c.method;
        EXPECT_EQ(answer.body, c.bodyBack) << c.method;
    }
    // The nine-byte body has an embedded zero byte and is built with an explicit length, so it
    // must arrive whole, handled as bytes rather than as a C string.
    net::PageRequest(server.url("/m"), {.method = 1, .body = std::string("raw\0bytes", 9)});
    EXPECT_EQ(server.lastRequest().body, std::string("raw\0bytes", 9));
}

TEST_F(PageRequestTest, SharedStoreSendsAndReceivesCookies)
{
    TestServer server;
    server.serve("/login", Reply{.headers = {{"Set-Cookie", "sid=abc; Path=/"}}});
    server.serve("/page", Reply{.body = "page"});
    std::vector<net::Cookie> heard;
    // The listener records each cookie the store accepts. It is cleared right after the call so
    // the lambda's reference to the local vector is not kept.
    net::CookieStore::shared().setListener([&heard](net::Cookie const& cookie) { heard.push_back(cookie); });

    std::string const received = net::PageRequest(server.url("/login")).receivedCookies;
    net::CookieStore::shared().setListener({});
    EXPECT_EQ(received, "sid=abc");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "sid");
    EXPECT_EQ(heard[0].value, "abc");
    // The Set-Cookie carries no Domain attribute, so the stored domain is the request's host.
    EXPECT_EQ(heard[0].domain, "127.0.0.1");

    net::PageRequest(server.url("/page"));
    // The store sends the cookie back on a later request to the same host.
    EXPECT_EQ(server.lastRequest().header("Cookie"), "sid=abc");

    // A cookie put into the store (as the browser bridge does) travels too.
    net::CookieStore::shared().addSetCookie("lang=zh", server.url("/"));
    net::PageRequest(server.url("/page"));
    auto const sent = server.lastRequest().header("Cookie");
    // Both cookies must go out, but their order is not fixed, so only their presence is checked.
    EXPECT_NE(sent.find("sid=abc"), std::string::npos);
    EXPECT_NE(sent.find("lang=zh"), std::string::npos);
}

TEST_F(PageRequestTest, SuppliedCookiesSwitchTheSharedStoreOff)
{
    TestServer server;
    server.serve("/page", Reply{.headers = {{"Set-Cookie", "k=v; Path=/"}}});
    net::CookieStore::shared().addSetCookie("stored=1", server.url("/"));
    int heard = 0;
    net::CookieStore::shared().setListener([&heard](net::Cookie const&) { ++heard; });

    // Present, even though empty.
    std::string cookies = net::PageRequest(server.url("/page"), {.cookies = ""}).cookies;
    net::CookieStore::shared().setListener({});

    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));
    // The returned cookies are the supplied text merged with what the answer set: here the empty
    // text plus k=v.
    EXPECT_EQ(cookies, "k=v");
    // The listener heard nothing, which shows the answer's cookie bypassed the store entirely.
    EXPECT_EQ(heard, 0);
    auto const stored = net::CookieStore::shared().list();
    ASSERT_EQ(stored.size(), 1u);  // the answer's cookie did not land in the store
    EXPECT_EQ(stored[0].name, "stored");

    // The next call carries the held cookies by hand and merges the answer's.
    cookies = net::PageRequest(server.url("/page"), {.cookies = "k=old; z=9"}).cookies;
    EXPECT_EQ(server.lastRequest().header("Cookie"), "k=old; z=9");
    // Merge example: the call sent "k=old; z=9" and the answer set k=v, so k is replaced and z
    // kept, giving "k=v; z=9".
    EXPECT_EQ(cookies, "k=v; z=9");
}

TEST_F(PageRequestTest, ReceivedCookiesAndRewrittenHeaderBlock)
{
    TestServer server;
    server.serve("/mixed", Reply{.headers = {{"set-cookie", "a=1; path=/"}, {"Set-Cookie", "b=2"}}});
    server.serve("/plain", Reply{.headers = {{"SET-COOKIE", "c=3"}}});
    server.serve("/none", Reply{});
    struct Case {
        std::string path;
        std::string received;
    };
    // Set-Cookie is matched in any letter case, and several such lines are joined in arrival
    // order.
    for (auto const& c : std::vector<Case>{{"/mixed", "a=1; b=2"}, {"/plain", "c=3"}, {"/none", ""}}) {
        auto const answer = net::PageRequest(server.url(c.path), {.cookies = "caller=1"});
        // Merging leaves the received text without spaces, as the merge does.
        std::string spaceless = c.received;
        std::erase(spaceless, ' ');
        EXPECT_EQ(answer.receivedCookies, spaceless) << c.path;
        EXPECT_TRUE(answer.headers.starts_with("HTTP/1.1 200 OK\r\n")) << answer.headers;
        EXPECT_TRUE(answer.headers.ends_with("\r\n\r\n")) << answer.headers;
        // In the returned block each Set-Cookie name is rewritten to the canonical spelling, so
        // neither the lower- nor the upper-case form remains.
        EXPECT_EQ(answer.headers.find("set-cookie"), std::string::npos);
        EXPECT_EQ(answer.headers.find("SET-COOKIE"), std::string::npos);
    }
    auto const answer = net::PageRequest(server.url("/mixed"));
    // Without caller cookies the received text keeps the "; " separator.
    EXPECT_EQ(answer.receivedCookies, "a=1; b=2");
    // The lower-case set-cookie line reappears in the block under the canonical name.
    EXPECT_NE(answer.headers.find("\r\nSet-Cookie: a=1; path=/\r\n"), std::string::npos);
}

TEST_F(PageRequestTest, HeaderLinesEndedByABareLineFeedStaySeparate)
{
    for (std::string const end : {"\n", "\r\n"}) {
        RawServer server("HTTP/1.1 200 OK" + end + "Set-Cookie: a=1; path=/" + end + "Set-Cookie: b=2" + end +
                         "Content-Length: 2" + end + "Connection: close" + end + end + "ok");
        auto const answer = net::PageRequest(server.url("/"));
        EXPECT_EQ(answer.body, "ok");
        EXPECT_EQ(answer.receivedCookies, "a=1; b=2") << answer.headers;
        // Whatever line ending the server used, the returned block uses CRLF on every line and
        // ends with an empty line.
        EXPECT_EQ(answer.headers, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
                                   "Content-Length: 2\r\nConnection: close\r\n\r\n");
    }
}

TEST_F(PageRequestTest, WholeHeaderBlockHoweverLong)
{
    TestServer server;
    std::string const big(9000, 'x');
    server.serve("/big", Reply{.headers = {{"X-Big", big}, {"Set-Cookie", "late=1"}}});
    auto const answer = net::PageRequest(server.url("/big"));
    // A 9000-byte header value must neither truncate the block nor hide the Set-Cookie line that
    // follows it.
    EXPECT_NE(answer.headers.find(big), std::string::npos);
    EXPECT_EQ(answer.receivedCookies, "late=1");
}

TEST_F(PageRequestTest, RedirectsFollowedOrRefused)
{
    TestServer server;
    server.serve("/from", Reply{.status = 302, .body = "moved", .headers = {{"Location", "/to"}}});
    server.serve("/to", Reply{.body = "target"});
    server.serve("/loop", Reply{.status = 302, .headers = {{"Location", "/loop"}}});

    auto const followed = net::PageRequest(server.url("/from"));
    EXPECT_EQ(followed.body, "target");
    EXPECT_EQ(followed.status, 200);
    EXPECT_TRUE(followed.headers.starts_with("HTTP/1.1 200"));
    EXPECT_EQ(followed.headers.find("302"), std::string::npos);  // only the final answer

    auto const refused = net::PageRequest(server.url("/from"), {.noRedirect = true});
    EXPECT_EQ(refused.body, "moved");
    EXPECT_EQ(refused.status, 302);
    // With noRedirect the 302's own body and status are the answer, and no request follows to /to.
    EXPECT_EQ(server.lastRequest().path, "/from");

    // An endless chain ends as a failure after a bounded number of hops.
    auto const endless = net::PageRequest(server.url("/loop"));
    EXPECT_EQ(endless.body, "");
    EXPECT_EQ(endless.status, 0);
    // The three earlier requests plus those from the loop must stay within 15, so the client gives
    // up on /loop rather than following it forever.
    EXPECT_LE(server.requests().size(), 2u + 2u + 11u);
}

TEST_F(PageRequestTest, ProxySeesTheAbsoluteAddress)
{
    TestServer proxy;
    proxy.onOther([](RecordedRequest const&) { return Reply{.body = "via proxy"}; });
    std::string const url = "http://pics.example.test/people/abc/?start=16";
    auto const answer = net::PageRequest(url, {.proxy = "127.0.0.1:" + std::to_string(proxy.port())});
    EXPECT_EQ(answer.body, "via proxy");
    auto const request = proxy.lastRequest();
    // Through a proxy the request target is the full absolute address, and Host names the origin
    // host rather than the proxy.
    EXPECT_EQ(request.target, "http://pics.example.test/people/abc/?start=16");
    EXPECT_EQ(request.header("Host"), "pics.example.test");
}

TEST_F(PageRequestTest, SecureInAnyLetterCaseAndVerified)
{
    TestServer server(TestServer::Scheme::Https);
    server.serve("/x", Reply{.body = "secure"});
    std::string const url = "HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/x";
    auto const refused = net::PageRequest(url);  // self-signed: refused
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(refused.status, 0);
    // Trusting the test server's certificate as an extra CA makes the same address succeed. It is
    // reset right after, so other tests verify against the default set.
    net::SetExtraCaFile(TestServer::CertificateFile());
    auto const trusted = net::PageRequest(url);
    net::SetExtraCaFile({});
    EXPECT_EQ(trusted.body, "secure");
    EXPECT_EQ(trusted.status, 200);
}

TEST_F(PageRequestTest, ErrorPagesComeBackWithTheirStatus)
{
    // A 404 is an answer, not a failure, so its body and status come back.
    TestServer server;  // nothing registered: 404 "not found"
    auto const answer = net::PageRequest(server.url("/missing"));
    EXPECT_EQ(answer.body, "not found");
    EXPECT_EQ(answer.status, 404);
}

TEST_F(PageRequestTest, UnreachableHostGivesNothing)
{
    int port = 0;
    {
        // The server is destroyed at the end of this block, leaving a port that nothing listens
        // on.
        TestServer gone;
        port = gone.port();
    }
    auto const answer = net::PageRequest("http://127.0.0.1:" + std::to_string(port) + "/");
    // A failed connect leaves every field empty and the status at 0.
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.headers, "");
    EXPECT_EQ(answer.receivedCookies, "");
    EXPECT_EQ(answer.status, 0);
}

TEST_F(PageRequestTest, StalledServerTimesOut)
{
    auto const server = RawServer::Stalling();
    // The stalling server accepts a connection but never answers. With both limits at one second,
    // the call must return well within ten.
    net::SetPageTimeouts(std::chrono::seconds(1), std::chrono::seconds(1));
    auto const started = std::chrono::steady_clock::now();
    auto const answer = net::PageRequest(server->url("/"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.status, 0);
}

// Each way a site can fail to answer is told apart, quickly: the callers
// give up at once on the permanent ones and name the reason in the log.
TEST_F(PageRequestTest, ReportsWhyNoAnswerCame)
{
    int closedPort = 0;
    {
        TestServer gone;
        closedPort = gone.port();
    }
    TestServer secure(TestServer::Scheme::Https);
    secure.serve("/x", Reply{.body = "secure"});
    TestServer plain;
    auto const stalling = RawServer::Stalling();
    // Announces 100 bytes but sends only five before closing, which must be reported as a dropped
    // connection.
    RawServer truncated("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
    net::SetPageTimeouts(std::chrono::seconds(1), std::chrono::seconds(1));

    struct Case {
        std::string url;
        net::TransferError expected;
        bool permanent;
    };
    // Only host-not-found, refused connection and bad certificate count as permanent. A time-out
    // and a dropped connection do not.
    Case const cases[] = {
        {"http://no-such-host.invalid/people/x/", net::TransferError::HostNotFound, true},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", net::TransferError::ConnectionRefused, true},
        {"https://127.0.0.1:" + std::to_string(secure.port()) + "/x", net::TransferError::BadCertificate, true},
        {stalling->url("/"), net::TransferError::TimedOut, false},
        {truncated.url("/"), net::TransferError::ConnectionDropped, false},
        {plain.url("/missing"), net::TransferError::None, false},  // a 404 is an answer
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto const started = std::chrono::steady_clock::now();
        auto const answer = net::PageRequest(c.url);
        EXPECT_EQ(answer.error, c.expected);
        EXPECT_EQ(net::IsPermanent(answer.error), c.permanent);
        EXPECT_EQ(answer.status, c.expected == net::TransferError::None ? 404 : 0);
        // Starts at Other so the check shows that PlainGet wrote its own classification through
        // the last out-parameter.
        net::TransferError plainError = net::TransferError::Other;
        net::PlainGet(c.url, nullptr, nullptr, nullptr, &plainError);
        // PlainGet must classify each case exactly as PageRequest does.
        EXPECT_EQ(plainError, c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST_F(PageRequestTest, StopAbortsARequestInFlight)
{
    auto const server = RawServer::Stalling();
    net::JobControl control;
    // Another thread calls stop after 300 ms, and the request blocked on the stalling server must
    // notice it and return an empty body.
    std::thread stopper([&control] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        control.stop();
    });
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(net::PageRequest(server->url("/"), {.control = &control}).body, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Joined last, after the request has returned, so the thread never outlives the control object
    // it uses.
    stopper.join();
}

TEST_F(PageRequestTest, SequentialRequestsShareOneConnection)
{
    TestServer server;
    server.serve("/p", Reply{.body = "x"});
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(net::PageRequest(server.url("/p")).body, "x");
    }
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    for (auto const& request : requests) {
        // All six requests arrive from the same client port, which shows that one kept-alive
        // connection is reused rather than reopened.
        EXPECT_EQ(request.remotePort, requests.front().remotePort);
    }
}

// A connection is never handed from thread to thread: a thread's idle
// connection stays its own while another thread asks the same server.
TEST_F(PageRequestTest, ThreadsNeverShareAConnection)
{
    TestServer server;
    server.serve("/p", Reply{.body = "x"});
    struct Case {
        char const* name;
        std::function<net::Bytes(std::string const&)> request;
    };
    // All three fetch paths are held to the same rule about not sharing a connection between
    // threads.
    Case const cases[] = {
        {"PageRequest", [](std::string const& url) { return net::PageRequest(url).body; }},
        {"PlainGet", [](std::string const& url) { return net::PlainGet(url); }},
        {"ObjectRequest", [](std::string const& url) { return net::ObjectRequest(url); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        std::promise<void> firstDone;
        std::promise<void> secondDone;
        // The first thread's connection stays open, idle, until it ends.
        std::thread first([&] {
            EXPECT_EQ(c.request(server.url("/p")), "x");
            firstDone.set_value();
            // The first thread waits here, holding its idle connection, until the second thread
            // has finished.
            secondDone.get_future().wait();
            EXPECT_EQ(c.request(server.url("/p")), "x");
        });
        firstDone.get_future().wait();
        std::thread second([&] { EXPECT_EQ(c.request(server.url("/p")), "x"); });
        second.join();
        secondDone.set_value();
        first.join();
        auto const requests = server.requests();
        ASSERT_EQ(requests.size(), 3u);
        // The second thread's request comes from another port because the first thread's idle
        // connection is not lent to it.
        EXPECT_NE(requests[1].remotePort, requests[0].remotePort);
        EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);  // its own, kept warm
    }
}

TEST_F(PageRequestTest, BodyIsNotDecoded)
{
    // A gzip stream the server labels as such stays a gzip stream here.
    std::string const gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xfb\x7f\xe3\xff\x03\x2f\x37\x4f\x37\xdd\x82\x8c"
                              "\xfc\x92\x7c\xdd\xa4\xca\x92\xd4\x62\xdd\xff\x83\x4f\x10\x00\xc7\x14\x18\xd4\xa8\x00\x00\x00",
                              45);
    TestServer server;
    server.serve("/z", Reply{.body = gzipped, .contentType = "image/jpeg", .headers = {{"Content-Encoding", "gzip"}}});
    // Even though the caller asks for gzip and the server labels the body as gzip, the exact bytes
    // sent come back.
    EXPECT_EQ(net::PageRequest(server.url("/z"), {.headers = "Accept-Encoding: gzip, deflate"}).body, gzipped);
}

}  // namespace
