/*
 * Checks the net answer rules: how an HTTP status and the address a request ended at map to an
 * AnswerKind, how ThrottleSchedule spaces out its waits after refusals and gives up on a request,
 * and how the log entries for unreachable sites and lasting refusals are worded. Each test drives
 * these functions either from a table of rows or through a fixed sequence of calls. In the
 * sequences, the order of nextWait, waitAfterRefusal and onSuccess calls is part of what is being
 * checked.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "net/answer-kind.h"
#include "net/transfer-error.h"

namespace {

using namespace std::chrono_literals;
using net::AnswerKind;

// The rows fall into three groups. Plain statuses: 2xx and 304 succeed, 403 and 429 mean
// throttling, 0 and 5xx are transient, 404 is missing and any other code fails. Final addresses
// that land on a login or refusal page count as throttling even under 200 or 404, and the match
// ignores case, as LOGIN shows. A request that itself asked for a login page stays a success. An
// empty final address, or one that only adds a query string, is no redirect.
TEST(ClassifyAnswerTest, StatusAndFinalAddress)
{
    struct Case {
        int status;
        char const* requested;
        char const* final;
        AnswerKind expected;
    };
    std::string const page = "https://www.example.test/photos/album/1/";
    Case const cases[] = {
        {200, page.c_str(), page.c_str(), AnswerKind::Success},
        {200, page.c_str(), "", AnswerKind::Success},
        {200, page.c_str(), "https://www.example.test/photos/album/1/?start=0", AnswerKind::Success},
        {304, page.c_str(), page.c_str(), AnswerKind::Success},
        {403, page.c_str(), page.c_str(), AnswerKind::Throttled},
        {429, page.c_str(), page.c_str(), AnswerKind::Throttled},
        // A redirect onto a login or refusal page, whatever its status.
        {200, page.c_str(), "https://accounts.example.test/passport/login?redir=x", AnswerKind::Throttled},
        {200, page.c_str(), "https://www.example.test/misc/sorry?original-url=x", AnswerKind::Throttled},
        {200, page.c_str(), "https://www.example.test/LOGIN", AnswerKind::Throttled},
        {404, page.c_str(), "https://www.example.test/accounts/login", AnswerKind::Throttled},
        // Asking for a login page and getting it is no refusal.
        {200, "https://www.example.test/login", "https://www.example.test/login?next=1", AnswerKind::Success},
        {0, page.c_str(), "", AnswerKind::Transient},
        {500, page.c_str(), page.c_str(), AnswerKind::Transient},
        {503, page.c_str(), page.c_str(), AnswerKind::Transient},
        {404, page.c_str(), page.c_str(), AnswerKind::Missing},
        {400, page.c_str(), page.c_str(), AnswerKind::Failed},
        {410, page.c_str(), page.c_str(), AnswerKind::Failed},
        {101, page.c_str(), page.c_str(), AnswerKind::Failed},
    };
    for (auto const& c : cases) {
        // The table has no row labels, so the streamed status and both addresses identify the
        // failing row.
        EXPECT_EQ(net::ClassifyAnswer(c.status, c.requested, c.final), c.expected)
            << c.status << " " << c.requested << " -> " << c.final;
    }
}

// The default schedule starts at 30 s and doubles on each call until it reaches the cap. So 480 s
// would double to 960 s but returns 600 s instead.
TEST(ThrottleScheduleTest, DoublesUpToTheLongestAndStartsOverAfterASuccess)
{
    net::ThrottleSchedule schedule;
    EXPECT_EQ(schedule.nextWait(), 30s);
    EXPECT_EQ(schedule.nextWait(), 60s);
    EXPECT_EQ(schedule.nextWait(), 120s);
    EXPECT_EQ(schedule.nextWait(), 240s);
    EXPECT_EQ(schedule.nextWait(), 480s);
    EXPECT_EQ(schedule.nextWait(), 600s);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(schedule.nextWait(), 600s);  // no overflow on a long run of refusals
    }
    EXPECT_GT(schedule.refusalsInRow(), 0);
    // onSuccess clears the count of refusals in a row, so the next wait begins again at the
    // shortest.
    schedule.onSuccess();
    EXPECT_EQ(schedule.refusalsInRow(), 0);
    EXPECT_EQ(schedule.nextWait(), 30s);

    // The two-argument constructor sets the shortest and longest waits. Here 10 ms doubles to 20
    // ms, and the next doubling, 40 ms, is clipped to 35 ms.
    net::ThrottleSchedule injected(10ms, 35ms);
    EXPECT_EQ(injected.nextWait(), 10ms);
    EXPECT_EQ(injected.nextWait(), 20ms);
    EXPECT_EQ(injected.nextWait(), 35ms);
    EXPECT_EQ(injected.nextWait(), 35ms);
}

// waitAfterRefusal counts refusals per address. The default allows four waits, and the fifth
// refusal of the same address returns nullopt, which means the request now counts as failed.
TEST(ThrottleScheduleTest, ARequestRefusedAfterItsWaitsCountsAsFailed)
{
    net::ThrottleSchedule schedule;
    std::string const page = "https://www.example.test/photos/album/1/";
    // 30 + 60 + 120 + 240 s, then the same request refused once more fails.
    for (auto const expected : {30s, 60s, 120s, 240s})
        EXPECT_EQ(schedule.waitAfterRefusal(page), std::optional<std::chrono::milliseconds>(expected));
    EXPECT_EQ(schedule.waitAfterRefusal(page), std::nullopt);
    // The next request (or the same one asked later) gets its own waits.
    std::string const next = "https://www.example.test/photos/album/2/";
    // A different address starts again at 30 s, even though the earlier address used up all its
    // waits.
    EXPECT_EQ(schedule.waitAfterRefusal(next), std::optional<std::chrono::milliseconds>(30s));
    EXPECT_EQ(schedule.waitAfterRefusal(next), std::optional<std::chrono::milliseconds>(60s));
    // A success between two refusals of a request starts its waits afresh.
    schedule.onSuccess();
    // After onSuccess the same address again gets four waits before it returns nullopt.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(schedule.waitAfterRefusal(next).has_value()) << i;
    EXPECT_EQ(schedule.waitAfterRefusal(next), std::nullopt);

    // The third constructor argument is the number of waits allowed per request. Zero gives up on
    // the first refusal. Six gives six waits, with the doubling from 1 s capped at 3 s.
    net::ThrottleSchedule impatient(1s, 10min, 0);
    EXPECT_EQ(impatient.waitAfterRefusal(page), std::nullopt);
    net::ThrottleSchedule patient(1s, 3s, 6);
    for (auto const expected : {1s, 2s, 3s, 3s, 3s, 3s})
        EXPECT_EQ(patient.waitAfterRefusal(page), std::optional<std::chrono::milliseconds>(expected));
    EXPECT_EQ(patient.waitAfterRefusal(page), std::nullopt);
}

// UnreachableEntry names the host, with its port when the address has one, plus a reason for each
// TransferError. RefusedForGoodEntry adds the status text, the number of waits and the full
// address. Every entry ends with two CRLF pairs.
TEST(TransferErrorTest, EntriesNameTheSiteAndTheReason)
{
    struct Case {
        char const* url;
        net::TransferError error;
        char const* expected;
    };
    Case const cases[] = {
        {"https://www.example.test/people/x/", net::TransferError::BadCertificate, "无法连接网站 www.example.test：证书无效\r\n\r\n"},
        {"http://no-such-host.invalid/", net::TransferError::HostNotFound, "无法连接网站 no-such-host.invalid：找不到该网站\r\n\r\n"},
        {"http://127.0.0.1:8080/x", net::TransferError::ConnectionRefused, "无法连接网站 127.0.0.1:8080：连接被拒绝\r\n\r\n"},
        {"http://www.example.test/x", net::TransferError::TimedOut, "无法连接网站 www.example.test：超时\r\n\r\n"},
        {"http://www.example.test/x", net::TransferError::ConnectionDropped, "无法连接网站 www.example.test：连接中断\r\n\r\n"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(net::UnreachableEntry(c.url, c.error), c.expected);
    EXPECT_EQ(net::RefusedForGoodEntry("http://www.example.test/p", "状态码403", 4),
              "网站仍拒绝访问（状态码403），已等待4次，算作失败：http://www.example.test/p\r\n\r\n");
}

}  // namespace
