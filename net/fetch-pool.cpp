#include "net/fetch-pool.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include "net/curl-share.h"
#include "net/request-setup.h"
#include "net/web-transfer.h"

namespace net {

namespace {

// However long a wait for a result: a stop is looked at this often even if
// no wake-up arrives.
constexpr int LongestPollMs = 1000;

}  // namespace

// One picture handle reused from transfer to transfer (the multi handle
// keeps the connections warm between them); a plain fetch takes a fresh
// handle each time, as PlainGet does.
struct Slot {
    web::EasyHandle easy;
    std::unique_ptr<web::EasyHandle> plainEasy;
    CURL* current = nullptr;  // the handle in transfer
    std::optional<int> pictureTimeout;  // the picture handle is set up for it
    web::Transfer transfer;
    web::HeaderList lines;
    FetchOrder order;
    bool busy = false;
};

struct FetchPool::Impl {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<FetchOrder> waiting;  // submitted with every slot busy
    std::deque<FetchResult> done;
    std::map<CURL*, CURLcode> alongsideDone;  // the caller's own transfers
    int running = 0;

    void start(Slot& slot, FetchOrder order, JobControl* control);
    void finish(Slot& slot, CURLcode result);
    void perform(JobControl* control);
};

void FetchPool::Impl::start(Slot& slot, FetchOrder order, JobControl* control)
{
    slot.order = std::move(order);
    slot.transfer = {};
    slot.transfer.control = control;
    if (slot.order.plain) {
        slot.plainEasy = std::make_unique<web::EasyHandle>();
        slot.current = slot.plainEasy->handle;
        web::SetUpPlainGet(slot.current, slot.order.url);
        slot.transfer.collectStoreCookies = true;
    } else {
        slot.current = slot.easy.handle;
        std::string headers = slot.order.headers;
        ObjectRequestArgs args;
        args.headers = &headers;
        args.timeoutSeconds = slot.order.timeoutSeconds;
        // The handle keeps its settings from picture to picture: only the
        // address and the header lines change.
        if (slot.pictureTimeout != slot.order.timeoutSeconds) {
            curl_easy_reset(slot.current);
            web::ApplyObjectOptions(slot.current, args, web::CookielessShare());
            slot.pictureTimeout = slot.order.timeoutSeconds;
        }
        web::ApplyObjectAddress(slot.current, slot.order.url, args, slot.lines);
    }
    slot.transfer.handle = slot.current;
    web::Attach(slot.transfer);
    slot.busy = true;
    if (curl_multi_add_handle(multi, slot.current) != CURLM_OK)
        finish(slot, CURLE_FAILED_INIT);
}

void FetchPool::Impl::finish(Slot& slot, CURLcode result)
{
    curl_multi_remove_handle(multi, slot.current);
    web::Answer answer = web::Conclude(slot.transfer, result);
    curl_easy_setopt(slot.current, CURLOPT_HTTPHEADER, nullptr);
    FetchResult fetched;
    fetched.tag = slot.order.tag;
    fetched.error = answer.error;
    if (slot.order.plain) {
        fetched.body = web::ReadPlainAnswer(std::move(answer), &fetched.status, &fetched.finalUrl, nullptr);
    } else if (answer.complete) {
        // The picture's answer as ObjectRequest gives it; no cookies are
        // kept from it.
        fetched.body = std::move(answer.body);
        fetched.status = answer.status;
        fetched.finalUrl = std::move(answer.finalUrl);
    }
    slot.busy = false;
    slot.plainEasy.reset();
    slot.current = nullptr;
    done.push_back(std::move(fetched));
}

void FetchPool::Impl::perform(JobControl* control)
{
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message lives in the multi handle until the handle is removed.
        CURL* const handle = message->easy_handle;
        CURLcode const result = message->data.result;
        auto const found = std::find_if(slots.begin(), slots.end(),
                                        [&](auto const& slot) { return slot->busy && slot->current == handle; });
        if (found == slots.end())
            alongsideDone[handle] = result;
        else
            finish(**found, result);
    }
    // A freed slot takes the next order at once.
    for (auto& slot : slots) {
        if (waiting.empty())
            break;
        if (!slot->busy) {
            start(*slot, std::move(waiting.front()), control);
            waiting.pop_front();
        }
    }
}

FetchPool::FetchPool(int width, JobControl* control)
    : m_width(std::clamp(width, 1, MostPhotosAtOnce))
    , m_control(control)
    , m_impl(std::make_unique<Impl>())
{
    web::EnsureCurl();
    m_impl->multi = curl_multi_init();
    for (int i = 0; i < m_width; ++i)
        m_impl->slots.push_back(std::make_unique<Slot>());
    if (m_control != nullptr)
        m_control->setWaitDriver(this);
}

FetchPool::~FetchPool()
{
    // No wake-up may reach the multi handle once it is gone.
    if (m_control != nullptr)
        m_control->setWaitDriver(nullptr);
    for (auto& slot : m_impl->slots) {
        if (slot->busy)
            curl_multi_remove_handle(m_impl->multi, slot->current);
    }
    m_impl->slots.clear();
    curl_multi_cleanup(m_impl->multi);
}

void FetchPool::submit(FetchOrder order)
{
    ++m_pending;
    auto const free = std::find_if(m_impl->slots.begin(), m_impl->slots.end(),
                                   [](auto const& slot) { return !slot->busy; });
    if (free == m_impl->slots.end()) {
        m_impl->waiting.push_back(std::move(order));
        return;
    }
    m_impl->start(**free, std::move(order), m_control);
    // Under way at once: the request goes out while the caller reads on.
    m_impl->perform(m_control);
}

std::optional<FetchResult> FetchPool::next()
{
    if (m_pending == 0)
        return std::nullopt;
    m_impl->perform(m_control);
    while (m_impl->done.empty()) {
        if (m_control != nullptr && m_control->isStopped())
            return std::nullopt;
        curl_multi_poll(m_impl->multi, nullptr, 0, LongestPollMs, nullptr);
        m_impl->perform(m_control);
    }
    --m_pending;
    FetchResult result = std::move(m_impl->done.front());
    m_impl->done.pop_front();
    return result;
}

bool FetchPool::isOwnThread() const
{
    return std::this_thread::get_id() == m_thread;
}

int FetchPool::performAlongside(void* easyHandle)
{
    CURL* const handle = easyHandle;
    if (curl_multi_add_handle(m_impl->multi, handle) != CURLM_OK)
        return curl_easy_perform(handle);
    auto& finished = m_impl->alongsideDone;
    m_impl->perform(m_control);
    while (!finished.contains(handle)) {
        curl_multi_poll(m_impl->multi, nullptr, 0, LongestPollMs, nullptr);
        m_impl->perform(m_control);
    }
    CURLcode const result = finished.at(handle);
    finished.erase(handle);
    curl_multi_remove_handle(m_impl->multi, handle);
    return result;
}

bool FetchPool::hasWork() const
{
    return std::any_of(m_impl->slots.begin(), m_impl->slots.end(), [](auto const& slot) { return slot->busy; });
}

void FetchPool::driveFor(std::chrono::milliseconds most)
{
    m_impl->perform(m_control);
    if (!hasWork())
        return;
    curl_multi_poll(m_impl->multi, nullptr, 0, static_cast<int>(std::clamp<long long>(most.count(), 0, LongestPollMs)),
                    nullptr);
    m_impl->perform(m_control);
}

void FetchPool::wake()
{
    curl_multi_wakeup(m_impl->multi);
}

}  // namespace net
