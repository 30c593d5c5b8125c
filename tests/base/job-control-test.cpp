/*
 * Tests JobControl, the pause, resume and stop switch that worker threads consult through
 * checkpoint and waitFor. Each worker runs on a std::async thread. The test thread flips the
 * switch and uses the future's wait_for to tell a held worker (timeout) from a released one
 * (ready). The cases cover the following: stop is final and releases blocked calls with false;
 * paused time does not count toward a wait; an attached WaitDriver is driven during waits and
 * woken by stop; and stop listeners are called once, until they are removed.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/job-control.h"
#include "base/text.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous bounds: the point is "held" versus "not held" and "ended early"
// versus "ran to the end", not timing precision on a busy machine.
constexpr auto Settle = 100ms;
// Long enough that only a worker the control is still holding fails to finish within it.
constexpr auto Budget = 10s;

// resume after stop does not undo the stop: every later checkpoint or wait, even a zero-length
// one, reports false.
TEST(JobControl, StartsRunningAndStopIsFinal)
{
    net::JobControl control;
    EXPECT_FALSE(control.isPaused());
    EXPECT_FALSE(control.isStopped());
    EXPECT_TRUE(control.checkpoint());

    control.pause();
    EXPECT_TRUE(control.isPaused());
    control.resume();
    EXPECT_FALSE(control.isPaused());

    control.stop();
    control.resume();
    EXPECT_TRUE(control.isStopped());
    EXPECT_FALSE(control.checkpoint());
    EXPECT_FALSE(control.waitFor(0ms));
}

// The passed flag shows that the worker never got past checkpoint while paused, rather than merely
// returning late.
TEST(JobControl, CheckpointBlocksWhilePaused)
{
    net::JobControl control;
    control.pause();
    std::atomic<bool> passed{false};
    auto worker = std::async(std::launch::async, [&] {
        bool const running = control.checkpoint();
        passed = true;
        return running;
    });
    EXPECT_EQ(worker.wait_for(Settle), std::future_status::timeout);
    EXPECT_FALSE(passed);
    control.resume();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_TRUE(worker.get());
}

// A stop during a pause wakes the blocked checkpoint, which returns false, so the worker can end.
TEST(JobControl, StopReleasesAPausedCheckpoint)
{
    net::JobControl control;
    control.pause();
    auto worker = std::async(std::launch::async, [&] { return control.checkpoint(); });
    EXPECT_EQ(worker.wait_for(Settle), std::future_status::timeout);
    control.stop();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_FALSE(worker.get());
}

// If the stop did not cut the hour-long wait short, the elapsed time would far exceed Budget.
TEST(JobControl, StopEndsAWaitEarly)
{
    net::JobControl control;
    auto const started = Clock::now();
    auto worker = std::async(std::launch::async, [&] { return control.waitFor(std::chrono::hours(1)); });
    std::this_thread::sleep_for(20ms);
    control.stop();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    EXPECT_LT(Clock::now() - started, Budget);
}

// The pause comes before the 10ms wait starts, so the wait cannot finish during the 100ms Settle.
// Once resumed it returns true, and the total elapsed time covers the paused span.
TEST(JobControl, PauseHoldsTheClockOfAWait)
{
    net::JobControl control;
    control.pause();
    auto const started = Clock::now();
    auto worker = std::async(std::launch::async, [&] { return control.waitFor(10ms); });
    // Paused for far longer than the wait itself: it must still be waiting.
    EXPECT_EQ(worker.wait_for(Settle), std::future_status::timeout);
    control.resume();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    EXPECT_GE(Clock::now() - started, Settle);
}

// Trace: 50ms of the 1s wait run, then 1500ms are spent paused. If paused time counted, the wait
// would already be over; instead about 950ms remain after resume.
TEST(JobControl, PausesMidWaitCountOnlyRunningTime)
{
    net::JobControl control;
    auto worker = std::async(std::launch::async, [&] { return control.waitFor(1s); });
    std::this_thread::sleep_for(50ms);
    control.pause();
    std::this_thread::sleep_for(1500ms);  // longer than the whole wait, spent paused
    EXPECT_EQ(worker.wait_for(0ms), std::future_status::timeout);
    control.resume();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_TRUE(worker.get());
}

// The free function called with a control pointer must behave like the control's own wait: held
// while paused, and false after a stop.
TEST(JobControl, WaitUnderControlFollowsTheControl)
{
    net::JobControl control;
    control.pause();
    auto held = std::async(std::launch::async, [&] { return net::WaitUnderControl(1ms, &control); });
    EXPECT_EQ(held.wait_for(Settle), std::future_status::timeout);
    control.resume();
    ASSERT_EQ(held.wait_for(Budget), std::future_status::ready);
    EXPECT_TRUE(held.get());

    auto stopped = std::async(std::launch::async, [&] { return net::WaitUnderControl(std::chrono::minutes(2), &control); });
    std::this_thread::sleep_for(20ms);
    control.stop();
    ASSERT_EQ(stopped.wait_for(Budget), std::future_status::ready);
    EXPECT_FALSE(stopped.get());
}

// Stands for the worker's transfers in flight: `rounds` drives finish them,
// each taking `step` unless woken.
class FakeTransfers : public net::WaitDriver {
public:
    // `rounds` is how many drives count as outstanding work; `step` is how long each drive lasts
    // unless woken.
    FakeTransfers(int rounds, std::chrono::milliseconds step)
        : m_rounds(rounds)
        , m_step(step)
    {
    }
    // Work remains until driveFor has been called `rounds` times, so a paused control driving this
    // class should stop calling it after exactly that many rounds.
    bool hasWork() const override { return driven < m_rounds; }
    // Each call counts as one round, then sleeps for the shorter of the caller's limit and `step`,
    // or until wake is called.
    void driveFor(std::chrono::milliseconds most) override
    {
        ++driven;
        std::unique_lock lock(m_mutex);
        m_woken.wait_for(lock, std::min(most, m_step), [this] { return m_wake; });
        // Clearing the flag makes one wake end one drive only; without it, every later drive would
        // return at once.
        m_wake = false;
    }
    void wake() override
    {
        std::lock_guard lock(m_mutex);
        m_wake = true;
        m_woken.notify_all();
    }

    // Atomic because the test thread reads it while the worker thread increments it.
    std::atomic<int> driven{0};

private:
    int const m_rounds;
    std::chrono::milliseconds const m_step;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false;
};

// Three 10ms rounds: while paused, checkpoint drives the transfers until hasWork is false, then
// just waits. The count therefore stays at 3 for the whole 500ms and never goes higher.
TEST(JobControl, APausedWorkerFinishesItsTransfersThenWaits)
{
    net::JobControl control;
    FakeTransfers transfers(3, 10ms);
    control.setWaitDriver(&transfers);
    control.pause();
    auto worker = std::async(std::launch::async, [&] { return control.checkpoint(); });
    EXPECT_EQ(worker.wait_for(Settle * 5), std::future_status::timeout) << "still paused";
    EXPECT_EQ(transfers.driven, 3) << "driven to the end while paused, and no further";
    control.resume();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    // Detaches the driver so the control holds no pointer to transfers, which is destroyed first
    // at the end of scope.
    control.setWaitDriver(nullptr);
}

// Each drive would last an hour, so the first wait only keeps its 300ms length if the control
// limits each drive to the remaining wait. In the second part, only the wake sent by stop can end
// the drive within 800ms.
TEST(JobControl, ADrivenWaitKeepsItsLengthAndAStopWakesIt)
{
    net::JobControl control;
    FakeTransfers transfers(1'000'000, std::chrono::hours(1));
    control.setWaitDriver(&transfers);

    auto const started = Clock::now();
    EXPECT_TRUE(control.waitFor(300ms));
    EXPECT_GE(Clock::now() - started, 300ms) << "driving does not shorten the wait";
    EXPECT_GE(transfers.driven, 1);

    // Every drive would last an hour but for the wake-up a stop sends.
    auto worker = std::async(std::launch::async, [&] { return control.waitFor(std::chrono::hours(1)); });
    std::this_thread::sleep_for(50ms);
    auto const stopped = Clock::now();
    control.stop();
    ASSERT_EQ(worker.wait_for(Budget), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    EXPECT_LT(Clock::now() - stopped, 800ms) << "the stop woke the drive instead of waiting out its slice";
    control.setWaitDriver(nullptr);
}

// A transfer's wait is woken by the stop alone, and a listener once
// removed (its transfer over) is never called again.
TEST(JobControl, StopListenersAreToldOfTheStopUntilRemoved)
{
    // Counts how many times onStop is called.
    struct Count final : net::StopListener {
        int told = 0;
        void onStop() override { ++told; }
    };
    net::JobControl control;
    Count kept;
    Count removed;
    // pause and resume between the two additions must not call any listener; only stop does, and
    // only for listeners still registered.
    control.addStopListener(kept);
    control.addStopListener(removed);
    control.pause();
    control.resume();
    control.removeStopListener(removed);
    control.stop();
    EXPECT_EQ(kept.told, 1);
    EXPECT_EQ(removed.told, 0);
}

}  // namespace
