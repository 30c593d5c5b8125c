/*
 * Holds the pause and stop flags of one worker behind a mutex and condition variable. Each setter
 * calls `changed`, which wakes condition waiters and the worker's `WaitDriver`. `checkpoint`,
 * `waitFor` and `waitForResume` first run the before-wait hook without the lock, then loop over
 * `idle`, re-checking the flags after each round. `idle` either drives the worker's transfers for
 * at most one `DriveSlice` with the lock released, or waits on the condition variable.
 */
#include "base/job-control.h"

#include <algorithm>

namespace net {

namespace {

// However long a wait: a driven wait wakes at least this often to look again.
constexpr std::chrono::milliseconds DriveSlice{1000};

}  // namespace

// The caller holds `m_mutex`, which also guards the read of `m_driver`.
void JobControl::changed()
{
    m_changed.notify_all();
    if (m_driver != nullptr)
        m_driver->wake();
}

void JobControl::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
    changed();
}

void JobControl::resume()
{
    std::lock_guard lock(m_mutex);
    m_paused = false;
    changed();
}

// Listeners run with the lock held; one that called back into this control would block on the
// non-recursive mutex.
void JobControl::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    changed();
    for (StopListener* listener : m_stopListeners)
        listener->onStop();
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

void JobControl::setWaitDriver(WaitDriver* driver)
{
    std::lock_guard lock(m_mutex);
    m_driver = driver;
}

void JobControl::addStopListener(StopListener& listener)
{
    std::lock_guard lock(m_mutex);
    m_stopListeners.push_back(&listener);
}

void JobControl::removeStopListener(StopListener& listener)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_stopListeners, &listener);
}

WaitDriver* JobControl::waitDriver() const
{
    std::lock_guard lock(m_mutex);
    return m_driver;
}

// The lock is released while driving so the window thread can pause, resume or stop and wake the
// driver. The drive time is clamped: a deadline already past gives 0 ms, and 5 s left gives 1000
// ms. It returns after one drive so the caller re-checks the flags.
void JobControl::idle(std::unique_lock<std::mutex>& lock, Clock::time_point until)
{
    if (m_driver != nullptr && m_driver->hasWork()) {
        // The driver is the worker's own: only this thread clears it.
        WaitDriver* const driver = m_driver;
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        lock.unlock();
        driver->driveFor(std::clamp(left, std::chrono::milliseconds(0), DriveSlice));
        lock.lock();
        return;
    }
    m_changed.wait_until(lock, until);
}

bool JobControl::checkpoint()
{
    // The hook runs only when the control is paused on entry, and outside the lock, since
    // `isPaused` takes it.
    if (m_beforeWait && isPaused())
        m_beforeWait();
    std::unique_lock lock(m_mutex);
    while (!m_stopped && m_paused)
        idle(lock, Clock::now() + DriveSlice);
    return !m_stopped;
}

bool JobControl::waitFor(std::chrono::milliseconds amount)
{
    // Capped so the conversion to the clock's nanoseconds cannot overflow.
    constexpr std::chrono::milliseconds Longest = std::chrono::hours(24 * 1000);
    // The time left drops only during unpaused rounds. For example, 3000 ms with a 10 s pause in
    // between takes about 13 s in all.
    auto remaining = std::chrono::duration_cast<Clock::duration>(std::min(amount, Longest));
    // A zero or negative wait skips the hook; after any pause it returns true at once.
    if (m_beforeWait && amount.count() > 0)
        m_beforeWait();
    std::unique_lock lock(m_mutex);
    while (!m_stopped) {
        if (m_paused) {
            idle(lock, Clock::now() + DriveSlice);
            continue;
        }
        if (remaining <= Clock::duration::zero())
            return true;
        auto const started = Clock::now();
        idle(lock, started + std::min<Clock::duration>(remaining, DriveSlice));
        remaining -= Clock::now() - started;
    }
    return false;
}

bool JobControl::waitForResume(std::chrono::milliseconds timeout)
{
    if (m_beforeWait)
        m_beforeWait();
    // If the control is not paused on entry, the loop never runs and the result is true.
    auto const until = Clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    while (!m_stopped && m_paused && Clock::now() < until)
        idle(lock, std::min(until, Clock::now() + DriveSlice));
    return m_stopped || !m_paused;
}

}  // namespace net
