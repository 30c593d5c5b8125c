/*
 * Runs each request of a listing worker through one loop that keeps the polite delay and
 * classifies the answer. It then returns the answer, retries it after a short wait, or waits out a
 * refusal with a countdown in the status label. Page and cover requests differ only in how they
 * ask. Both share the pacing clock, the refusal schedule and the set of log entries already
 * written, none of it guarded, so calls on one fetcher must not overlap. A stop seen at any step
 * ends the request with nullopt.
 */
#include "catalogue/listing-fetch.h"

#include <utility>

#include "base/job-control.h"
#include "net/object-request.h"
#include "net/page-request.h"
#include "net/page-text.h"
#include "net/plain-get.h"
#include "shell/control-names.h"
#include "shell/throttle-countdown.h"
#include "shell/window.h"
#include "site/page-shapes.h"

namespace catalogue {

namespace controls = app::controls;

namespace {

constexpr char VerificationCause[] = "网站要求验证";

// What the countdown's log entry names as the reason.
std::string refusalCause(int status)
{
    // Any other status that reaches a refusal is described as a move to the login page.
    if (status == 403 || status == 418 || status == 429)
        return "状态码" + std::to_string(status);
    return "转到了登录页";
}

}  // namespace

ListingFetch::ListingFetch(app::Window& window, net::JobControl& control, ListingPace const& pace)
    : m_window(window)
    , m_control(control)
    , m_pace(pace)
    , m_schedule(pace.firstRefusalWait, pace.longestRefusalWait, pace.refusalWaits)
{
}

std::optional<FetchedPage> ListingFetch::page(std::string const& url)
{
    // A page gets pageAttempts tries for passing failures, and its body is decoded in the charset
    // its headers name.
    auto const answer = ask(url, m_pace.pageAttempts, [this](std::string const& address, Answer& into) {
        net::PageAnswer reply = net::PageRequest(address, {.control = &m_control});
        into.body = std::move(reply.body);
        into.status = reply.status;
        into.finalUrl = std::move(reply.finalUrl);
        into.error = reply.error;
        into.headers = std::move(reply.headers);
    });
    if (!answer)
        return std::nullopt;
    return FetchedPage{net::PageText(answer->body, net::ContentTypeOf(answer->headers)), answer->end};
}

std::optional<net::Bytes> ListingFetch::cover(std::string const& url, int& status, std::string const& referer)
{
    // A cover gets one attempt, so a passing failure is not asked again, but a refusal is still
    // waited out.
    auto answer = ask(url, 1, [this, &referer](std::string const& address, Answer& into) {
        if (referer.empty()) {
            into.body = net::PlainGet(address, &into.status, &m_control, &into.finalUrl, &into.error);
            return;
        }
        std::string headers = "Referer: " + referer;
        net::ObjectRequestArgs args;
        args.headers = &headers;
        args.status = &into.status;
        args.control = &m_control;
        args.finalUrl = &into.finalUrl;
        into.body = net::ObjectRequest(address, args);
    });
    if (!answer)
        return std::nullopt;
    status = answer->status;
    return std::move(answer->body);
}

template <typename Get>
std::optional<ListingFetch::Answer> ListingFetch::ask(std::string const& url, int attempts, Get const& get)
{
    // attempt counts passing failures only. A waited-out refusal sets it to 0, and the loop's
    // increment then makes the next try attempt 1.
    for (int attempt = 1;; ++attempt) {
        if (!keepPace())
            return std::nullopt;
        Answer answer;
        get(url, answer);
        // The time is stamped after every answer, so the polite delay counts from the end of the
        // last request, not its start.
        m_lastAnswer = std::chrono::steady_clock::now();
        if (m_control.isStopped())
            return std::nullopt;
        // No certificate, name or connection: asking again cannot help.
        if (net::IsPermanent(answer.error)) {
            reportUnreachable(url, answer.error);
            answer.end = FetchEnd::Unreachable;
            return answer;
        }
        // A check a person must pass: said once, then waited out as a
        // refusal, so a check passed in the login browser lets the listing go on.
        std::optional<std::string> const asked =
            site::VerificationAsked(url, answer.finalUrl, answer.status, answer.body);
        // insert's second is false for a check already reported, so the log entry and the browser
        // offer come once per check for this fetcher.
        if (asked && m_reported.insert(*asked).second) {
            m_window.appendLog(site::VerificationEntry(*asked, "获取相册"));
            m_window.offerVerification(*asked);
        }
        auto const kind = asked ? net::AnswerKind::Throttled : net::ClassifyAnswer(answer.status, url, answer.finalUrl);
        switch (kind) {
        case net::AnswerKind::Success:
            m_schedule.onSuccess();
            return answer;
        case net::AnswerKind::Throttled: {
            auto const waited = waitOutRefusal(url, asked ? VerificationCause : refusalCause(answer.status));
            if (!waited)
                return std::nullopt;
            if (!*waited) {
                answer.end = FetchEnd::Failed;
                return answer;
            }
            attempt = 0;  // the refused request starts its attempts afresh
            break;
        }
        case net::AnswerKind::Transient:
            // With pageAttempts 10, the tenth transient failure returns Failed, while attempts 1
            // to 9 each wait retryWait first.
            if (attempt >= attempts) {
                if (answer.error != net::TransferError::None)
                    reportUnreachable(url, answer.error);
                answer.end = FetchEnd::Failed;
                return answer;
            }
            if (!m_control.waitFor(m_pace.retryWait))
                return std::nullopt;
            break;
        case net::AnswerKind::Missing:
        case net::AnswerKind::Failed:
            // An error page is a real answer from the site and is returned at once, without retry.
            answer.end = FetchEnd::Answered;
            return answer;
        }
    }
}

bool ListingFetch::keepPace()
{
    if (!m_control.checkpoint())
        return false;
    // With no delay set, or before the first request, the request goes at once.
    if (m_pace.politeDelay.count() <= 0 || !m_lastAnswer)
        return true;
    // Example: a delay of 3 s with the last answer 1.2 s ago leaves 1.8 s, rounded up to 1800 ms
    // so the wait never ends early.
    auto const left = *m_lastAnswer + m_pace.politeDelay - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return true;
    return m_control.waitFor(std::chrono::ceil<std::chrono::milliseconds>(left));
}

std::optional<bool> ListingFetch::waitOutRefusal(std::string const& url, std::string const& cause)
{
    auto const wait = m_schedule.waitAfterRefusal(url);
    if (!wait) {
        m_window.appendLog(net::RefusedForGoodEntry(url, cause, m_schedule.waitsPerRequest()));
        return false;
    }
    // The countdown runs out by itself; only the listing's stop (its button
    // or closing the window) ends it early.
    m_control.pause();
    app::CountdownEnd const end = app::ThrottleCountdown(m_window, m_control, controls::StatusLabel, *wait,
                                                         m_pace.countdownTick, cause);
    m_control.resume();
    // A stop during the countdown, whether the countdown reports it or the control shows it, ends
    // the request with nullopt.
    if (end == app::CountdownEnd::Stopped || m_control.isStopped())
        return std::nullopt;
    return true;
}

void ListingFetch::reportUnreachable(std::string const& url, net::TransferError error)
{
    std::string const entry = net::UnreachableEntry(url, error);
    // The same entry text is logged once per fetcher, however many requests meet it.
    if (m_reported.insert(entry).second)
        m_window.appendLog(entry);
}

}  // namespace catalogue
