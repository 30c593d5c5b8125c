/*
 * Tests UpdateCheck against an update page served on loopback. UpdatePage writes its own address
 * into the process-wide ProgramState site setting, so every UpdateCheck call after it reads
 * whatever body and status the last set() chose. PageContents gives each case a fresh window whose
 * VersionLabel holds "1.0" and whose verdict label holds "-", so a verdict that is never written
 * stays visible. The remaining tests cover a port nothing answers on, a stop while FakeSite holds
 * the answer back, and CompareVersions on its own.
 */
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/job-control.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "shell/update-check.h"
#include "tests/support/fake-site.h"
#include "tests/support/memory-window.h"

namespace controls = app::controls;

namespace {

// Serves one update page on loopback, replaceable between checks.
class UpdatePage {
public:
    // The server runs on its own thread. The site setting is installed last, once the server can
    // answer, so a check never reaches a port that is not yet listening.
    UpdatePage()
    {
        // The handler runs on the server thread while set() runs on the test thread, so both take
        // m_mutex.
        m_server.Get("/update.txt", [this](httplib::Request const&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            response.status = m_status;
            response.set_content(m_body, "text/plain");
        });
        m_server.set_keep_alive_max_count(1);  // stopping never waits out a keep-alive
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() before the loop runs would be lost, and the join would hang.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app::SiteConfig site;
        site.updatePageUrl = "http://127.0.0.1:" + std::to_string(m_port) + "/update.txt";
        app::ProgramState::instance().setSite(site);
    }
    // stop() has to come before join(), because listen_after_bind() only returns once the server
    // is stopped.
    ~UpdatePage()
    {
        m_server.stop();
        m_thread.join();
    }
    // Only the next request sees the new body and status.
    void set(std::string body, int status = 200)
    {
        std::lock_guard lock(m_mutex);
        m_body = std::move(body);
        m_status = status;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_body;
    int m_status = 200;
    int m_port = 0;
};

struct PageCase {
    std::string page;
    int status;
    char const* latest;
    char const* verdict;  // what 标签_banbenjieguo shows afterwards ("-" untouched)
    bool box;
};

TEST(UpdateCheck, PageContents)
{
    UpdatePage page;
    // The length 39 is given explicitly so the embedded '\0' stays in the string: 19 characters,
    // the zero byte, then 19 more. The expected "1.0" shows the second marker, after the zero, is
    // ignored.
    std::string const zero("#douban@@1.0#douban\0#douban@@2.0#douban", 39);
    // The version sits between "@@" and the next "#douban". " 1.0" keeps its space in the label
    // but compares equal to "1.0". "0.9" leaves the verdict at "-". An unclosed marker or a 404
    // leaves the latest version empty. A 500 whose body carries a marker is still read.
    PageCase const cases[] = {
        {"news\n#douban@@1.0#douban\n", 200, "1.0", "无需更新", false},
        {"#douban@@2.0#douban", 200, "2.0", "有新版，联系客服获取最新版！", true},
        {"#douban@@1.5#douban", 200, "1.5", "有新版，联系客服获取最新版！", true},
        {"#douban@@1.0.1#douban", 200, "1.0.1", "有新版，联系客服获取最新版！", true},
        {"#douban@@10.0#douban", 200, "10.0", "有新版，联系客服获取最新版！", true},
        {"#douban@@ 1.0#douban", 200, " 1.0", "无需更新", false},
        {"#douban@@1#douban", 200, "1", "无需更新", false},
        {"#douban@@0.9#douban", 200, "0.9", "-", false},
        {"#other@@9.0#other #douban@@1.0#douban", 200, "1.0", "无需更新", false},
        {"#douban@@2.0", 200, "", "-", false},
        {"nothing for us", 200, "", "-", false},
        {"", 404, "", "-", false},
        {"<html>#douban@@2.0#douban</html>", 500, "2.0", "有新版，联系客服获取最新版！", true},
        {zero, 200, "1.0", "无需更新", false},  // the page ends at its first zero byte
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.page);
        page.set(c.page, c.status);
        app::MemoryWindow window;
        window.setText(controls::VersionLabel, "1.0");
        window.setText(controls::UpdateVerdictLabel, "-");
        // There is no JobControl here, so the check runs to its end.
        app::UpdateCheck(window);
        EXPECT_EQ(window.text(controls::LatestVersionLabel), c.latest);
        EXPECT_EQ(window.text(controls::UpdateVerdictLabel), c.verdict);
        EXPECT_EQ(window.messages(), c.box ? std::vector<std::string>{"有新版本，联系客服索取"} : std::vector<std::string>{});
    }
}

// Nothing is expected to listen on port 1. The stale latest version is emptied, and no verdict or
// message is written.
TEST(UpdateCheck, UnreachablePageGivesNoVerdict)
{
    app::SiteConfig site;
    site.updatePageUrl = "http://127.0.0.1:1/update.txt";
    app::ProgramState::instance().setSite(site);
    app::MemoryWindow window;
    window.setText(controls::VersionLabel, "1.0");
    window.setText(controls::LatestVersionLabel, "stale");
    app::UpdateCheck(window);
    EXPECT_EQ(window.text(controls::LatestVersionLabel), "");
    EXPECT_EQ(window.text(controls::UpdateVerdictLabel), "");
    EXPECT_TRUE(window.messages().empty());
}

// Closing the window stops a check whose answer does not come: its request
// ends at once, so the thread can be joined, and the labels stay as they were.
TEST(UpdateCheck, AStopEndsACheckWaitingForItsAnswer)
{
    testing_support::FakeSite site;
    site.hold("/update.txt");
    app::SiteConfig config;
    config.updatePageUrl = site.root() + "/update.txt";
    app::ProgramState::instance().setSite(config);
    app::MemoryWindow window;
    window.setText(controls::VersionLabel, "1.0");
    window.setText(controls::LatestVersionLabel, "stale");
    net::JobControl control;
    std::promise<void> ended;
    std::thread check([&] {
        app::UpdateCheck(window, &control);
        ended.set_value();
    });
    // The stop is sent only after the request has arrived, so it lands while the check waits for
    // its answer rather than before the request goes out.
    bool const asked = site.waitForHeld("/update.txt");
    control.stop();
    // A check that ignored the stop would still be waiting after 5 seconds. The outcome is kept in
    // a bool rather than asserted at once.
    bool const endedAtOnce = ended.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Releasing the request before joining means a check that did not stop can still end.
    // Expectations come only after the join, because an ASSERT failing earlier would leave the
    // std::thread joinable when it is destroyed.
    site.release("/update.txt");  // lets a check that did not stop end, to be joined
    check.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(endedAtOnce);
    EXPECT_EQ(window.text(controls::LatestVersionLabel), "stale");
    EXPECT_EQ(window.text(controls::UpdateVerdictLabel), "");
    EXPECT_TRUE(window.messages().empty());
}

// The cases show parts compared as numbers: "1.10" > "1.9" and "2" < "10". Missing parts count as
// zero ("1" equals "1.0.0"), and a non-number equals "0". Twenty-digit parts still decide the
// order.
TEST(CompareVersions, PartByPartAsNumbers)
{
    struct Case {
        char const* latest;
        char const* current;
        int order;
    } const cases[] = {
        {"1.0", "1.0", 0},  {" 1.0", "1.0", 0},  {"1", "1.0.0", 0},   {"1.5", "1.0", 1}, {"1.10", "1.9", 1},
        {"0.9", "1.0", -1}, {"2", "10", -1},     {"01.0", "1.0", 0},  {"", "1.0", -1},   {"abc", "0", 0},
        {"99999999999999999999.1", "99999999999999999999.0", 1},
    };
    for (auto const& c : cases) {
        int const order = app::CompareVersions(c.latest, c.current);
        // Only the sign of the result is checked, so any positive value maps to 1 and any negative
        // value to -1.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.latest << " vs " << c.current;
    }
}

}  // namespace
