#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace app::console {

// Ctrl-C and SIGTERM for the console. Both signals are blocked in every
// thread and taken by a thread of their own (sigwait), which runs the stop
// the main thread registered for what it is waiting on; the main thread
// itself simply blocks on that work (a join), so nothing polls. A second
// signal while the first stop is under way ends the program at once.
class Interrupts {
public:
    // Before any other thread starts: they inherit the blocked signals.
    Interrupts();
    ~Interrupts();
    Interrupts(Interrupts const&) = delete;
    Interrupts& operator=(Interrupts const&) = delete;

    // Runs `wait` while a signal calls `stop` (on the signal thread, at most
    // once). A signal taken before this call stops at once. `stop` never runs
    // after `wait` has returned.
    void whileWaiting(std::function<void()> const& stop, std::function<void()> const& wait);
    // The signal taken, or 0.
    [[nodiscard]] int signal() const { return m_signal; }

private:
    void watch();

    sigset_t m_signals{};
    std::mutex m_mutex;  // guards m_stop and m_quitting; held while a stop runs
    std::function<void()> m_stop;
    bool m_quitting = false;
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};

}  // namespace app::console
