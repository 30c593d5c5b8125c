#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/object-request.h"
#include "net/text.h"

namespace net {

class JobControl;

// One request for the pool: a picture on the pool's own kept-alive
// connections (ObjectRequest), or a plain fetch through the shared store
// with its login (PlainGet).
struct FetchOrder {
    std::uint64_t tag = 0;  // the caller's, handed back with the result
    bool plain = false;
    std::string url;
    std::string headers;     // ObjectRequest only
    int timeoutSeconds = 30;  // ObjectRequest only
};

struct FetchResult {
    std::uint64_t tag = 0;
    Bytes body;
    int status = 0;
    std::string finalUrl;
};

// Up to `width` requests in transfer at once, over at most `width`
// connections. With a width of 1 nothing runs beside the caller: each order
// is carried out on the caller's thread when its result is asked for, on one
// kept-alive connection, exactly as a plain call would. Wider, each lane is a
// thread of its own with its own connection, and results come back in the
// order they finish. A stop of the control aborts every transfer in flight.
// Submit and take results on one thread.
class FetchPool {
public:
    FetchPool(int width, JobControl* control);
    ~FetchPool();
    FetchPool(FetchPool const&) = delete;
    FetchPool& operator=(FetchPool const&) = delete;

    [[nodiscard]] int width() const { return m_width; }
    // Orders submitted whose results have not been taken yet.
    [[nodiscard]] int pending() const { return m_pending; }
    void submit(FetchOrder order);
    // The next finished result, waiting for one; nothing when none is pending.
    std::optional<FetchResult> next();

private:
    FetchResult carryOut(FetchOrder const& order, RequestHandle& connection) const;
    void lane();

    int const m_width;
    JobControl* const m_control;
    int m_pending = 0;
    std::deque<FetchOrder> m_inline;           // width 1: waiting for next()
    std::unique_ptr<RequestHandle> m_connection;  // width 1

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<FetchOrder> m_orders;
    std::deque<FetchResult> m_results;
    bool m_closing = false;
    std::vector<std::thread> m_lanes;
};

}  // namespace net
