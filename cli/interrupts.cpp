#include "cli/interrupts.h"

#include <pthread.h>

#include "cli/console-window.h"

namespace app::console {

Interrupts::Interrupts()
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread([this] { watch(); });
}

Interrupts::~Interrupts()
{
    {
        std::lock_guard lock(m_mutex);
        m_quitting = true;
    }
    // Wakes the watcher; it sees m_quitting and takes this for no signal.
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
}

void Interrupts::whileWaiting(std::function<void()> const& stop, std::function<void()> const& wait)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_signal != 0)
            stop();
        else
            m_stop = stop;
    }
    wait();
    std::lock_guard lock(m_mutex);
    m_stop = nullptr;
}

void Interrupts::watch()
{
    for (;;) {
        int taken = 0;
        if (sigwait(&m_signals, &taken) != 0)
            continue;
        std::lock_guard lock(m_mutex);
        if (m_quitting)
            return;
        // Off the terminal now, however the program ends after this.
        EraseProgressLineOnSignal();
        if (m_signal != 0) {
            // The user insists: end now, as the signal would have without us.
            std::signal(taken, SIG_DFL);
            sigset_t just;
            sigemptyset(&just);
            sigaddset(&just, taken);
            pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
            raise(taken);
            return;
        }
        m_signal = taken;
        if (m_stop) {
            m_stop();
            m_stop = nullptr;
        }
    }
}

}  // namespace app::console
