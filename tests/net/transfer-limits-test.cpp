// A transfer that goes on but too slowly, or for too long, ends as a
// time-out: a page and a picture, on every path they take, under limits
// shortened to seconds.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "net/fetch-pool.h"
#include "net/object-request.h"
#include "net/page-request.h"
#include "net/plain-get.h"
#include "net/web-options.h"

namespace {

using namespace std::chrono_literals;

// A loopback server whose answers never end: /trickle sends a byte every
// 200 ms (far below 1 KB/s), /steady 4 KB every 200 ms (well above it).
class EndlessServer {
public:
    EndlessServer()
    {
        serve("/trickle", 1);
        serve("/steady", 4096);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() before the loop runs would be lost, and the join would hang.
        while (!m_server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~EndlessServer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_tick.notify_all();
        m_server.stop();
        m_thread.join();
    }
    EndlessServer(EndlessServer const&) = delete;
    EndlessServer& operator=(EndlessServer const&) = delete;

    [[nodiscard]] std::string url(std::string const& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    void serve(std::string const& path, std::size_t bytesPerTick)
    {
        m_server.Get(path, [this, bytesPerTick](httplib::Request const&, httplib::Response& response) {
            auto const provide = [this, bytesPerTick](std::size_t, httplib::DataSink& sink) {
                if (!sink.write(std::string(bytesPerTick, 'x').data(), bytesPerTick))
                    return false;  // the client went away
                std::unique_lock lock(m_mutex);
                return !m_tick.wait_for(lock, 200ms, [this] { return m_closing; });
            };
            response.set_chunked_content_provider("image/jpeg", provide);
        });
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_tick;
    bool m_closing = false;  // guarded by m_mutex
};

class TransferLimitsTest : public ::testing::Test {
protected:
    void TearDown() override { net::SetTransferLimits({}); }
    EndlessServer server;
};

struct Fetched {
    net::TransferError error = net::TransferError::Other;
    int status = -1;
    std::size_t bytes = 0;
};

// Each way the program fetches a page or a picture.
struct Path {
    char const* name;
    bool picture;
    std::function<Fetched(std::string const&)> fetch;
};

Path const Paths[] = {
    {"PageRequest", false,
     [](std::string const& url) {
         Fetched fetched;
         auto const answer = net::PageRequest(url);
         fetched.status = answer.status;
         fetched.error = answer.error;
         fetched.bytes = answer.body.size();
         return fetched;
     }},
    {"PlainGet", true,
     [](std::string const& url) {
         Fetched fetched;
         fetched.bytes = net::PlainGet(url, &fetched.status, nullptr, nullptr, &fetched.error).size();
         return fetched;
     }},
    {"ObjectRequest", true,
     [](std::string const& url) {
         // Tells no reason: an empty answer without a status is all it says.
         Fetched fetched;
         fetched.bytes = net::ObjectRequest(url, {.status = &fetched.status, .timeoutSeconds = 30}).size();
         if (fetched.status == 0 && fetched.bytes == 0)
             fetched.error = net::TransferError::TimedOut;
         return fetched;
     }},
    {"FetchPool picture", true,
     [](std::string const& url) {
         net::FetchPool pool(1, nullptr);
         pool.submit({.tag = 1, .plain = false, .url = url, .headers = {}, .timeoutSeconds = 30});
         auto const result = pool.next();
         return result ? Fetched{result->error, result->status, result->body.size()} : Fetched{};
     }},
    {"FetchPool plain", true,
     [](std::string const& url) {
         net::FetchPool pool(1, nullptr);
         pool.submit({.tag = 1, .plain = true, .url = url, .headers = {}, .timeoutSeconds = 30});
         auto const result = pool.next();
         return result ? Fetched{result->error, result->status, result->body.size()} : Fetched{};
     }},
};

void ExpectTimeOut(std::string const& url)
{
    for (auto const& path : Paths) {
        SCOPED_TRACE(path.name);
        auto const started = std::chrono::steady_clock::now();
        Fetched const fetched = path.fetch(url);
        EXPECT_EQ(fetched.error, net::TransferError::TimedOut);
        EXPECT_EQ(fetched.status, 0);  // no part of an answer passes for the whole
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    }
}

TEST_F(TransferLimitsTest, ATrickleBelowTheRateTimesOut)
{
    net::SetTransferLimits({.slowBytesPerSecond = 1024, .slowFor = 1s, .pageWithin = 10min, .pictureWithin = 10min});
    ExpectTimeOut(server.url("/trickle"));
}

// Fast enough, but never whole: a page has its time, a picture its own.
TEST_F(TransferLimitsTest, AnAnswerNotWholeInItsKindsTimeTimesOut)
{
    for (bool const picture : {false, true}) {
        SCOPED_TRACE(picture ? "picture limit" : "page limit");
        net::SetTransferLimits({.slowBytesPerSecond = 1024,
                                .slowFor = 10min,
                                .pageWithin = picture ? 10min : 1s,
                                .pictureWithin = picture ? 1s : 10min});
        for (auto const& path : Paths) {
            if (path.picture != picture)
                continue;
            SCOPED_TRACE(path.name);
            auto const started = std::chrono::steady_clock::now();
            Fetched const fetched = path.fetch(server.url("/steady"));
            EXPECT_EQ(fetched.error, net::TransferError::TimedOut);
            EXPECT_EQ(fetched.status, 0);
            EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
        }
    }
}

}  // namespace
