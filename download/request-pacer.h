#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "net/answer-kind.h"
#include "shell/control-names.h"

namespace app {
class Window;
}

namespace net {
class JobControl;
}

namespace download {

class JobEvents;

// Where the job counts down its waits: the album page's status label.
inline constexpr char const* CountdownLabel = app::controls::StatusLabel;

// How long the job waits when the site limits it; tests shorten the waits.
struct ThrottleTiming {
    std::chrono::milliseconds first = std::chrono::seconds(30);
    std::chrono::milliseconds longest = std::chrono::minutes(10);
    std::chrono::milliseconds tick = std::chrono::seconds(1);  // one counted-down second
    int waitsPerRequest = net::DefaultRefusalWaits;  // then the refused request counts as failed
};

// The pace of one job's requests to the site: the polite delay between
// consecutive requests, and the self-imposed pause with its countdown when
// the site refuses because we came too often. Used by the job's worker only.
class RequestPacer {
public:
    // `window` is the worker's held view of the window, `unheld` the window
    // itself: the countdown must show while the job is paused.
    RequestPacer(app::Window& window, app::Window& unheld, net::JobControl& control,
                 std::chrono::milliseconds politeDelay, ThrottleTiming timing);

    // Before each request: waits out the polite delay since the last answer
    // (a pause holds it). False once the job is stopped.
    bool beforeRequest();

    enum class Verdict { Go, Retry, GiveUp, Stopped };
    // After each answer. A refusal pauses the job: buttons to the paused
    // state, the countdown, then on by itself (buttons back) or at once on
    // continue; Retry means: make the same request again. A request refused
    // once more after its last wait gives GiveUp (logged with its address):
    // it counts as failed. Any other answer gives Go, and a success lets the
    // waits fall back to the first.
    Verdict afterAnswer(int status, std::string const& requestedUrl, std::string const& finalUrl);
    // After an answer that asks a person to pass a check at `address` (a
    // redirect to it, or a page that is the check): said once per address,
    // offered to the window, then waited out as a refusal.
    Verdict afterVerification(std::string const& requestedUrl, std::string const& address);
    // Notes an answer that is handled elsewhere (only its time counts).
    void noteAnswer();

    // Where each wait is told as an event; null: nowhere.
    void setEvents(JobEvents* events) { m_events = events; }

    // How many times the site made the job wait.
    [[nodiscard]] int throttleWaits() const { return m_throttleWaits; }

private:
    Verdict waitOutRefusal(std::string const& requestedUrl, std::string const& cause);

    app::Window& m_window;
    app::Window& m_unheld;
    net::JobControl& m_control;
    std::chrono::milliseconds m_politeDelay;
    std::chrono::milliseconds m_tick;
    net::ThrottleSchedule m_schedule;
    std::optional<std::chrono::steady_clock::time_point> m_lastAnswer;
    int m_throttleWaits = 0;
    std::set<std::string> m_verificationsSaid;
    JobEvents* m_events = nullptr;
};

}  // namespace download
