#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/job-control.h"
#include "base/text.h"
#include "net/transfer-error.h"

namespace net {

// One request for the pool: a picture on the pool's own kept-alive
// connections (as ObjectRequest), or a plain fetch through the shared store
// with its login (as PlainGet).
struct FetchOrder {
    std::uint64_t tag = 0;  // the caller's, handed back with the result
    bool plain = false;
    std::string url;
    std::string headers;      // picture only
    int timeoutSeconds = 30;  // picture only: to connect, and without a byte (see ObjectRequestArgs)
};

struct FetchResult {
    std::uint64_t tag = 0;
    Bytes body;
    int status = 0;
    std::string finalUrl;
    TransferError error = TransferError::None;  // why no complete answer came
};

// The most photos fetched at once: the pool's widest width, and the top of
// the setting and of the console's --parallel.
inline constexpr int MostPhotosAtOnce = 8;

// Up to `width` requests in transfer at once, over at most `width`
// connections, all driven on the caller's thread: no thread runs beside it.
// Results come back in the order they finish. While the caller waits on the
// control (a pause, a polite delay, a countdown) or runs a request of its
// own with the control (a page read) the transfers in flight go on; a stop
// aborts every one of them. Submit and take results on the thread that made
// the pool.
class FetchPool final : public WaitDriver {
public:
    FetchPool(int width, JobControl* control);
    ~FetchPool() override;
    FetchPool(FetchPool const&) = delete;
    FetchPool& operator=(FetchPool const&) = delete;

    [[nodiscard]] int width() const { return m_width; }
    // Orders submitted whose results have not been taken yet.
    [[nodiscard]] int pending() const { return m_pending; }
    void submit(FetchOrder order);
    // The next finished result, waiting for one; nothing when none is
    // pending or once the control is stopped.
    std::optional<FetchResult> next();

    // Runs one more transfer of the caller's to its end beside those in
    // flight, as curl_easy_perform would; only on the pool's own thread.
    [[nodiscard]] bool isOwnThread() const;
    int performAlongside(void* easyHandle);

    [[nodiscard]] bool hasWork() const override;
    void driveFor(std::chrono::milliseconds most) override;
    void wake() override;

private:
    struct Impl;
    int const m_width;
    JobControl* const m_control;
    int m_pending = 0;
    std::thread::id const m_thread = std::this_thread::get_id();
    std::unique_ptr<Impl> m_impl;
};

}  // namespace net
