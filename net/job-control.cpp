/*
 * Pause, resume and stop set flags under one mutex and wake every waiter on one condition
 * variable; the worker blocks in checkpoint, waitFor or waitForResume. The before-wait hook runs
 * ahead of a wait, outside the lock.
 */
#include "net/job-control.h"

#include <algorithm>

namespace net {

void JobControl::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
    m_changed.notify_all();
}

void JobControl::resume()
{
    std::lock_guard lock(m_mutex);
    m_paused = false;
    m_changed.notify_all();
}

void JobControl::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

bool JobControl::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool JobControl::isStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void JobControl::setBeforeWait(std::function<void()> hook)
{
    m_beforeWait = std::move(hook);
}

bool JobControl::checkpoint()
{
    // The hook runs only when a wait is likely; a stop, even while paused, makes the result false.
    if (m_beforeWait && isPaused())
        m_beforeWait();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || !m_paused; });
    return !m_stopped;
}

bool JobControl::waitFor(std::chrono::milliseconds amount)
{
    using Clock = std::chrono::steady_clock;
    // Capped so the conversion to the clock's nanoseconds cannot overflow.
    constexpr std::chrono::milliseconds Longest = std::chrono::hours(24 * 1000);
    // Only time not paused counts: waitFor(10 s) paused after 4 s still waits 6 s after resume.
    auto remaining = std::chrono::duration_cast<Clock::duration>(std::min(amount, Longest));
    // A zero or negative wait runs no hook.
    if (m_beforeWait && amount.count() > 0)
        m_beforeWait();
    std::unique_lock lock(m_mutex);
    while (!m_stopped) {
        if (m_paused) {
            m_changed.wait(lock, [this] { return m_stopped || !m_paused; });
            continue;
        }
        if (remaining <= Clock::duration::zero())
            return true;
        auto const started = Clock::now();
        m_changed.wait_for(lock, remaining, [this] { return m_stopped || m_paused; });
        remaining -= Clock::now() - started;
    }
    return false;
}

bool JobControl::waitForResume(std::chrono::milliseconds timeout)
{
    if (m_beforeWait)
        m_beforeWait();
    std::unique_lock lock(m_mutex);
    // True on resume or on stop, false when the timeout passes still paused; callers tell stop
    // apart with isStopped.
    return m_changed.wait_for(lock, timeout, [this] { return m_stopped || !m_paused; });
}

}  // namespace net
