// Sites that cannot be reached: a bad certificate, a name that does not
// resolve, a refused or broken connection. The album fails at once with one
// entry that says why; the job goes on.
#include <chrono>
#include <string>

#include "net/web-options.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"
#include "tests/support/test-server.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using testing_support::RawServer;
using testing_support::TestServer;

// Counts matches without overlap: each search resumes after the end of the last match, so "aaaa"
// holds "aa" twice.
size_t Occurrences(std::string const& text, std::string const& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(EngineTest, AnAlbumOnASiteThatCannotBeReachedFailsAtOnceWithTheReason)
{
    // A server that is started and then destroyed in this scope leaves a port that nothing listens
    // on, so connecting to it is refused.
    int closedPort = 0;
    {
        TestServer gone;
        closedPort = gone.port();
    }
    // This HTTPS server's certificate is rejected by the client. Its request list stays empty
    // because no request gets past the handshake.
    TestServer secure(TestServer::Scheme::Https);
    struct Case {
        std::string address;
        std::string entry;
    };
    std::string const closed = "127.0.0.1:" + std::to_string(closedPort);
    std::string const tls = "127.0.0.1:" + std::to_string(secure.port());
    // One case each for a name that does not resolve, a refused connection and a rejected
    // certificate. Each case gives the entry expected for it.
    Case const cases[] = {
        {"http://no-such-host.invalid/photos/album/1/", "无法连接网站 no-such-host.invalid：找不到该网站\r\n\r\n"},
        {"http://" + closed + "/photos/album/1/", "无法连接网站 " + closed + "：连接被拒绝\r\n\r\n"},
        {"https://" + tls + "/photos/album/1/", "无法连接网站 " + tls + "：证书无效\r\n\r\n"},
    };
    // This album is reachable and is listed after the failing one, to show that the job goes on.
    auto const good = addAlbum("930", "能到", NumberedPhotos("93", 1));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        window.clearRows();
        addRow("到不了", c.address);
        addRow("能到", site.albumAddress("930"));
        auto const logStart = window.log().size();
        auto const started = std::chrono::steady_clock::now();

        download::DownloadJob job(window);
        job.setRetryWait(2s);  // the real wait: ten of them would take 20 s
        job.start(download::RequestFromWindow(window));
        job.join();

        // Finishing in under 10 s shows that the unreachable album was not retried with the 2 s
        // waits.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        auto const log = window.log().substr(logStart);
        EXPECT_EQ(Occurrences(log, "无法连接网站"), 1u) << log;
        EXPECT_NE(log.find(c.entry), std::string::npos) << log;
        EXPECT_NE(log.find("相册《到不了》的页面无法读取，已跳过"), std::string::npos) << log;
        auto const summary = job.summary();
        EXPECT_EQ(summary.albumsFailed, 1);
        // The reachable album still saves its one photo.
        EXPECT_EQ(summary.photos.saved, 1);
        EXPECT_TRUE(summary.ranToEnd);
    }
    EXPECT_EQ(filesIn(albumFolder("能到1")), expectedFiles(good.photos));
    EXPECT_TRUE(secure.requests().empty());
}

TEST_F(EngineTest, AConnectionThatKeepsBreakingUsesItsAttemptsThenSaysSo)
{
    // The server promises 100 bytes but sends only 9 and then closes, so every fetch of the page
    // breaks partway.
    RawServer broken("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\ncut short");
    addRow("断", broken.url("/photos/album/2/"));

    auto const summary = runJob();

    // Each of the ten attempts reaches the server. Only after the last one is a single entry
    // written.
    EXPECT_EQ(broken.requestHeads().size(), 10u);
    auto const log = window.log();
    EXPECT_EQ(Occurrences(log, "无法连接网站 127.0.0.1:" + std::to_string(broken.port()) + "：连接中断\r\n\r\n"), 1u)
        << log;
    EXPECT_EQ(summary.albumsFailed, 1);
}

}  // namespace
}  // namespace engine_test
