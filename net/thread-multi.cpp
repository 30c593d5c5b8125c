#include "net/thread-multi.h"

#include <optional>

#include "base/job-control.h"
#include "net/curl-share.h"

namespace net::web {

namespace {

// However long a wait: the transfer's time-outs are looked at this often.
constexpr int LongestPollMs = 1000;

class ThreadMulti {
public:
    ThreadMulti()
        : m_multi(curl_multi_init())
    {
    }
    ~ThreadMulti() { curl_multi_cleanup(m_multi); }
    ThreadMulti(ThreadMulti const&) = delete;
    ThreadMulti& operator=(ThreadMulti const&) = delete;

    CURLM* handle() const { return m_multi; }
    bool inUse = false;

private:
    CURLM* m_multi;
};

// Wakes the multi handle's poll the moment the control is stopped.
class WakeOnStop final : public StopListener {
public:
    WakeOnStop(JobControl* control, CURLM* multi)
        : m_control(control)
        , m_multi(multi)
    {
        if (m_control != nullptr)
            m_control->addStopListener(*this);
    }
    ~WakeOnStop()
    {
        if (m_control != nullptr)
            m_control->removeStopListener(*this);
    }
    WakeOnStop(WakeOnStop const&) = delete;
    WakeOnStop& operator=(WakeOnStop const&) = delete;

    void onStop() override { curl_multi_wakeup(m_multi); }

private:
    JobControl* const m_control;
    CURLM* const m_multi;
};

std::optional<CURLcode> ResultOf(CURLM* multi, CURL* handle)
{
    std::optional<CURLcode> result;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    }
    return result;
}

}  // namespace

CURLcode PerformOnThreadMulti(CURL* handle, JobControl* control)
{
    EnsureCurl();
    thread_local ThreadMulti multi;
    // Never nested on one thread; should it happen, the inner transfer
    // simply goes without the warm connections.
    if (multi.handle() == nullptr || multi.inUse || curl_multi_add_handle(multi.handle(), handle) != CURLM_OK)
        return curl_easy_perform(handle);
    multi.inUse = true;
    std::optional<CURLcode> result;
    {
        WakeOnStop const wake(control, multi.handle());
        while (true) {
            int running = 0;
            curl_multi_perform(multi.handle(), &running);
            result = ResultOf(multi.handle(), handle);
            if (result)
                break;
            // Removed below while it may still wait for a name: the handle's
            // quick exit leaves the look-up to end on its own.
            if (control != nullptr && control->isStopped()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_poll(multi.handle(), nullptr, 0, LongestPollMs, nullptr);
        }
    }
    curl_multi_remove_handle(multi.handle(), handle);
    multi.inUse = false;
    return *result;
}

}  // namespace net::web
