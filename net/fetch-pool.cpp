#include "net/fetch-pool.h"

#include <algorithm>

#include "net/plain-get.h"

namespace net {

FetchPool::FetchPool(int width, JobControl* control)
    : m_width(std::clamp(width, 1, 8))
    , m_control(control)
{
    if (m_width == 1) {
        m_connection = std::make_unique<RequestHandle>();
        return;
    }
    for (int i = 0; i < m_width; ++i)
        m_lanes.emplace_back([this] { lane(); });
}

FetchPool::~FetchPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_orders.clear();
    }
    m_changed.notify_all();
    for (auto& lane : m_lanes)
        lane.join();
}

FetchResult FetchPool::carryOut(FetchOrder const& order, RequestHandle& connection) const
{
    FetchResult result;
    result.tag = order.tag;
    if (order.plain) {
        result.body = PlainGet(order.url, &result.status, m_control, &result.finalUrl);
        return result;
    }
    std::string headers = order.headers;
    ObjectRequestArgs args;
    args.headers = &headers;
    args.status = &result.status;
    args.timeoutSeconds = order.timeoutSeconds;
    args.requestObject = &connection;
    args.control = m_control;
    args.finalUrl = &result.finalUrl;
    result.body = ObjectRequest(order.url, args);
    return result;
}

void FetchPool::submit(FetchOrder order)
{
    ++m_pending;
    if (m_width == 1) {
        m_inline.push_back(std::move(order));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_orders.push_back(std::move(order));
    }
    m_changed.notify_all();
}

std::optional<FetchResult> FetchPool::next()
{
    if (m_pending == 0)
        return std::nullopt;
    --m_pending;
    if (m_width == 1) {
        FetchOrder const order = std::move(m_inline.front());
        m_inline.pop_front();
        return carryOut(order, *m_connection);
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_results.empty(); });
    FetchResult result = std::move(m_results.front());
    m_results.pop_front();
    return result;
}

void FetchPool::lane()
{
    RequestHandle connection;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_closing || !m_orders.empty(); });
        if (m_closing)
            return;
        FetchOrder const order = std::move(m_orders.front());
        m_orders.pop_front();
        lock.unlock();
        FetchResult result = carryOut(order, connection);
        lock.lock();
        m_results.push_back(std::move(result));
        m_changed.notify_all();
    }
}

}  // namespace net
