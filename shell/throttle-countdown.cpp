#include "shell/throttle-countdown.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "base/date-time.h"
#include "base/job-control.h"
#include "shell/window.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// Whole displayed seconds left, rounded up so the label never shows 0
// while there is still a wait.
long long SecondsLeft(Clock::duration left, std::chrono::milliseconds tick)
{
    auto const ticks = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    long long const step = std::max<long long>(tick.count(), 1);
    return (ticks + step - 1) / step;
}

// Which countdowns hold each label, oldest first; the newest one shows.
class LabelClaims {
public:
    static LabelClaims& instance()
    {
        static LabelClaims claims;
        return claims;
    }

    void claim(std::string const& label, net::JobControl const* owner)
    {
        std::lock_guard lock(m_mutex);
        m_owners[label].push_back(owner);
    }

    // True when `owner` held the label and nobody holds it now.
    bool release(std::string const& label, net::JobControl const* owner)
    {
        std::lock_guard lock(m_mutex);
        auto& owners = m_owners[label];
        auto const found = std::find(owners.begin(), owners.end(), owner);
        if (found == owners.end())
            return false;
        owners.erase(found);
        return owners.empty();
    }

    bool held(std::string const& label)
    {
        std::lock_guard lock(m_mutex);
        return !m_owners[label].empty();
    }

    bool shows(std::string const& label, net::JobControl const* owner)
    {
        std::lock_guard lock(m_mutex);
        auto const& owners = m_owners[label];
        return !owners.empty() && owners.back() == owner;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<net::JobControl const*>> m_owners;
};

}  // namespace

std::string CountdownLabelText(long long seconds)
{
    return std::string(CountdownLabelPrefix) + std::to_string(seconds) + "秒后自动继续";
}

std::string ClockTimeAfter(std::chrono::milliseconds wait)
{
    auto const when = net::LocalDateTimeAt(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + wait));
    return when ? net::DateTimeText(*when, net::DateTimeForm::Clock) : std::string();
}

void ReleaseCountdownLabel(Window& window, std::string const& label, net::JobControl const& control)
{
    // The stopped worker may have let go already; either way, with nobody
    // left counting down the label must not keep a countdown.
    LabelClaims::instance().release(label, &control);
    if (!LabelClaims::instance().held(label) && window.text(label).starts_with(CountdownLabelPrefix))
        window.setText(label, "");
}

CountdownEnd ThrottleCountdown(Window& window, net::JobControl& control, std::string const& label,
                               std::chrono::milliseconds wait, std::chrono::milliseconds tick,
                               std::string const& cause, std::function<void(long long secondsLeft)> const& onTick)
{
    if (control.isStopped()) {
        return CountdownEnd::Stopped;
    }
    wait = std::max(wait, std::chrono::milliseconds(0));
    tick = std::max(tick, std::chrono::milliseconds(1));
    auto const deadline = Clock::now() + wait;
    long long const seconds = SecondsLeft(wait, tick);
    std::string const at = ClockTimeAfter(wait);
    window.appendLog("网站限制访问" + (cause.empty() ? std::string() : "（" + cause + "）") + "，" +
                     std::to_string(seconds) + "秒后" + (at.empty() ? std::string() : "（" + at + "）") +
                     "自动继续下载\r\n\r\n");

    auto& claims = LabelClaims::instance();
    claims.claim(label, &control);
    CountdownEnd end = CountdownEnd::Elapsed;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        auto const left = deadline - now;
        if (control.isStopped()) {
            end = CountdownEnd::Stopped;
            break;
        }
        if (claims.shows(label, &control)) {
            long long const secondsLeft = SecondsLeft(left, tick);
            window.setText(label, CountdownLabelText(secondsLeft));
            if (onTick)
                onTick(secondsLeft);
        }
        // Up to the next whole displayed second, so the count stays in step.
        auto const intoTick = left % std::chrono::duration_cast<Clock::duration>(tick);
        auto const step = intoTick == Clock::duration::zero() ? std::chrono::duration_cast<Clock::duration>(tick)
                                                                : intoTick;
        auto const stepMs = std::chrono::ceil<std::chrono::milliseconds>(std::min(step, left));
        if (control.waitForResume(stepMs)) {
            end = control.isStopped() ? CountdownEnd::Stopped : CountdownEnd::Continued;
            break;
        }
    }
    // A stop handler has let go of the label already; a stopped worker's
    // window drops the write anyway.
    if (claims.release(label, &control) && end != CountdownEnd::Stopped)
        window.setText(label, "");
    return end;
}

}  // namespace app
