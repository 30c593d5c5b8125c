/*
 * Checks that net::UrlHost, UrlPort and UrlPath split one address into host, port and path, and
 * that net::web::ConnectAddress writes a missing port number in. Each table row goes through all
 * four calls, and the address is streamed on failure to name the row.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/url-split.h"
#include "net/web-transfer.h"

namespace {

struct UrlCase {
    std::string address;
    std::string host;
    // What UrlHost gives when its second argument is true: everything after the host's colon,
    // digits or not, as in "host:x".
    std::string hostWithPort;
    int port;
    std::string path;
};

TEST(UrlSplit, HostPortAndPath)
{
    // Hosts come back lower-cased while the path keeps its case; with no scheme the port is 80,
    // and an address with no path gets "/", the empty address included.
    std::vector<UrlCase> const cases{
        {"http://pics.example.test/people/abc/", "pics.example.test", "pics.example.test", 80, "/people/abc/"},
        {"HTTPS://Pics.Example.TEST/A?b=C", "pics.example.test", "pics.example.test", 443, "/A?b=C"},
        {"http://pics.example.test:8080/x", "pics.example.test", "pics.example.test:8080", 8080, "/x"},
        {"https://127.0.0.1:4431/a#f", "127.0.0.1", "127.0.0.1:4431", 4431, "/a#f"},
        {"http://pics.example.test", "pics.example.test", "pics.example.test", 80, "/"},
        {"pics.example.test/x", "pics.example.test", "pics.example.test", 80, "/x"},
        {"pics.example.test", "pics.example.test", "pics.example.test", 80, "/"},
        // "http://" is put in front only when it occurs nowhere, so one in
        // the query names the host.
        {"a.test/go?u=http://b.test/", "b.test", "b.test", 80, "/"},
        // A one-letter host is first found inside the scheme.
        {"https://s/a", "s", "s", 443, "//s/a"},
        // An empty port is the scheme's; one without digits reads as 0;
        // several colons: the last one.
        {"http://host:/x", "host", "host:", 80, "/x"},
        {"https://host:/x", "host", "host:", 443, "/x"},
        {"http://host:x/", "host", "host:x", 0, "/"},
        {"http://host:1:2/x", "host", "host:1:2", 2, "/x"},
        {"http://相册.test/照片", "相册.test", "相册.test", 80, "/照片"},
        {"", "", "", 80, "/"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(net::UrlHost(c.address), c.host) << c.address;
        EXPECT_EQ(net::UrlHost(c.address, true), c.hostWithPort) << c.address;
        EXPECT_EQ(net::UrlPort(c.address), c.port) << c.address;
        EXPECT_EQ(net::UrlPath(c.address), c.path) << c.address;
    }
}

TEST(UrlSplit, AnEmptyPortConnectsToTheSchemesPort)
{
    // Only an empty port is filled: http gets 80, https gets 443, and 8080 stays as written.
    EXPECT_EQ(net::web::ConnectAddress("http://pics.example.test:/x"), "http://pics.example.test:80/x");
    EXPECT_EQ(net::web::ConnectAddress("https://pics.example.test:/x"), "https://pics.example.test:443/x");
    EXPECT_EQ(net::web::ConnectAddress("http://pics.example.test:8080/x"), "http://pics.example.test:8080/x");
}

TEST(UrlSplit, HugePortDoesNotOverflow)
{
    // Twenty digits are far past int, so the port is held at 2147483647, the largest int.
    EXPECT_EQ(net::UrlPort("http://h:99999999999999999999/"), 2147483647);
}

}  // namespace
