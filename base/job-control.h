#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace net {

// What the worker keeps moving while it waits: its transfers in flight go
// on through a pause, a polite delay or a refusal's countdown instead of
// standing still on an open connection.
class WaitDriver {
public:
    virtual ~WaitDriver() = default;
    // True while there is something to drive. The worker's thread.
    [[nodiscard]] virtual bool hasWork() const = 0;
    // Drives for at most `most`, returning early once woken. The worker's thread.
    virtual void driveFor(std::chrono::milliseconds most) = 0;
    // Ends a driveFor early, or the next one when none runs. Any thread.
    virtual void wake() = 0;
};

// Told of a stop the moment it happens, e.g. to wake a transfer's wait.
class StopListener {
public:
    // On the stopping thread, with the control's lock held: quick, and no
    // call back into the control.
    virtual void onStop() = 0;

protected:
    ~StopListener() = default;
};

// Pause, continue and stop for one worker thread.
//
// The window thread calls pause(), resume() and stop(); the worker calls
// checkpoint() at its safe points (before each page request, photo and file
// write) and waitFor() instead of sleeping. A stop is final. All members are
// safe to call from any thread.
class JobControl {
public:
    void pause();
    void resume();
    void stop();

    [[nodiscard]] bool isPaused() const;
    [[nodiscard]] bool isStopped() const;

    // Holds the caller while paused. Returns false once stopped: the worker
    // must then unwind without further requests, writes or display updates.
    bool checkpoint();

    // Waits the given time, counting only time spent running: a pause holds
    // the clock, a stop ends the wait at once. Returns false when stopped.
    bool waitFor(std::chrono::milliseconds amount);

    // Called on the worker's thread just before checkpoint(), waitFor() or
    // waitForResume() lets it wait, e.g. to commit what it holds. Set and
    // cleared by the worker only.
    void setBeforeWait(std::function<void()> hook);

    // The worker's transfers, driven while it waits; woken by pause, resume
    // and stop. Set and cleared by the worker only; nullptr clears.
    void setWaitDriver(WaitDriver* driver);
    [[nodiscard]] WaitDriver* waitDriver() const;

    // Listeners told of the stop; a listener added after it is not told.
    // Once removeStopListener returns, the listener is told nothing more.
    void addStopListener(StopListener& listener);
    void removeStopListener(StopListener& listener);

    // Waits at most `timeout` for a paused control to be resumed or stopped.
    // True when it is no longer paused (resumed, or stopped) on return.
    bool waitForResume(std::chrono::milliseconds timeout);

private:
    using Clock = std::chrono::steady_clock;
    // One wait with the lock held: until notified or `until`, driving the
    // worker's transfers meanwhile when it has any.
    void idle(std::unique_lock<std::mutex>& lock, Clock::time_point until);
    void changed();  // with the lock held

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_paused = false;
    bool m_stopped = false;
    std::function<void()> m_beforeWait;  // the worker's own
    WaitDriver* m_driver = nullptr;      // guarded by m_mutex
    std::vector<StopListener*> m_stopListeners;  // guarded by m_mutex
};

}  // namespace net
