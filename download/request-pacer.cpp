/*
 * Paces one job's requests. beforeRequest spaces each request at least the polite delay after the
 * last noted answer, and afterAnswer sorts each answer into going on, retrying after a wait,
 * giving up or stopping. A refusal or a check page leads to waitOutRefusal, which asks the
 * ThrottleSchedule for the next wait, pauses the job and runs the countdown on the unheld window.
 * Every path records the answer time in m_lastAnswer, which the next beforeRequest reads.
 */
#include "download/request-pacer.h"

#include <algorithm>

#include "base/job-control.h"
#include "base/text.h"
#include "download/job-buttons.h"
#include "download/job-events.h"
#include "net/transfer-error.h"
#include "shell/throttle-countdown.h"
#include "shell/window.h"
#include "site/page-shapes.h"

namespace download {

// A negative delay is clamped to zero, which turns the delay off.
RequestPacer::RequestPacer(app::Window& window, app::Window& unheld, net::JobControl& control,
                           std::chrono::milliseconds politeDelay, ThrottleTiming timing)
    : m_window(window)
    , m_unheld(unheld)
    , m_control(control)
    , m_politeDelay(std::max(politeDelay, std::chrono::milliseconds(0)))
    , m_tick(timing.tick)
    , m_schedule(timing.first, timing.longest, timing.waitsPerRequest)
{
}

bool RequestPacer::beforeRequest()
{
    // The first request, with no answer yet, never waits. With a 2000 ms delay and now 500 ms
    // after the last answer, it waits 1500 ms; ceil rounds a fraction up so the wait never ends
    // early.
    if (m_politeDelay.count() > 0 && m_lastAnswer) {
        auto const due = *m_lastAnswer + m_politeDelay;
        auto const now = std::chrono::steady_clock::now();
        if (due > now && !m_control.waitFor(std::chrono::ceil<std::chrono::milliseconds>(due - now)))
            return false;
    }
    return !m_control.isStopped();
}

void RequestPacer::noteAnswer()
{
    m_lastAnswer = std::chrono::steady_clock::now();
}

RequestPacer::Verdict RequestPacer::afterAnswer(int status, std::string const& requestedUrl,
                                                std::string const& finalUrl)
{
    // The time is noted first, so even a stopped or refused answer counts toward the next delay.
    noteAnswer();
    if (m_control.isStopped())
        return Verdict::Stopped;
    // A check page is recognised before the answer's kind is looked at.
    if (std::optional<std::string> const asked = site::VerificationAsked(requestedUrl, finalUrl, status, {}))
        return afterVerification(requestedUrl, *asked);
    switch (net::ClassifyAnswer(status, requestedUrl, finalUrl)) {
    case net::AnswerKind::Throttled:
        // A 403, 418 or 429 is named by its status code; any other throttled answer is told as a
        // redirect to the login page.
        return waitOutRefusal(requestedUrl, status == 403 || status == 418 || status == 429
                                                ? "状态码" + std::to_string(status)
                                                : std::string("被转到登录页面"));
    case net::AnswerKind::Success:
        m_schedule.onSuccess();
        return Verdict::Go;
    default:
        return Verdict::Go;
    }
}

RequestPacer::Verdict RequestPacer::afterVerification(std::string const& requestedUrl, std::string const& address)
{
    // Also called directly by the job, so it notes the answer time itself.
    noteAnswer();
    if (m_control.isStopped())
        return Verdict::Stopped;
    // Said once for each check page; the countdown then gives the user time
    // to pass it in the login browser, whose cookies the job shares.
    if (m_verificationsSaid.insert(address).second) {
        m_window.appendLog(site::VerificationEntry(address, "下载"));
        m_window.offerVerification(address);
    }
    return waitOutRefusal(requestedUrl, "网站要求验证");
}

RequestPacer::Verdict RequestPacer::waitOutRefusal(std::string const& requestedUrl, std::string const& cause)
{
    // A pause of the user's own holds first: the countdown starts after it.
    if (!m_control.checkpoint())
        return Verdict::Stopped;
    // No wait left means the request has used all its waits.
    auto const next = m_schedule.waitAfterRefusal(requestedUrl);
    if (!next) {
        m_window.appendLog(net::RefusedForGoodEntry(requestedUrl, cause, m_schedule.waitsPerRequest()));
        return Verdict::GiveUp;
    }
    // Counts only waits actually taken, not the final refusal that gives up.
    ++m_throttleWaits;
    auto const wait = *next;
    if (m_events) {
        auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        m_events->wait({seconds, cause, app::ClockTimeAfter(wait)});
    }
    ShowButtons(m_window, ButtonState::Paused);
    m_control.pause();
    auto const tell = [this](long long secondsLeft) {
        if (m_events)
            m_events->countdown({secondsLeft});
    };
    auto const end = app::ThrottleCountdown(m_unheld, m_control, CountdownLabel, wait, m_tick, cause, tell);
    if (m_events)
        m_events->countdownEnd();
    switch (end) {
    case app::CountdownEnd::Stopped:
        return Verdict::Stopped;
    case app::CountdownEnd::Continued:
        break;  // the continue button has put the buttons back already
    case app::CountdownEnd::Elapsed:
        // Only a wait that ran out resumes the job here.
        m_control.resume();
        ShowButtons(m_window, ButtonState::Running);
        break;
    }
    // A stop may arrive during or just after the countdown, so it is checked last.
    return m_control.isStopped() ? Verdict::Stopped : Verdict::Retry;
}

}  // namespace download
