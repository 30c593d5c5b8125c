#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "base/text.h"
#include "catalogue/listing-pace.h"
#include "net/answer-kind.h"
#include "net/transfer-error.h"

namespace app {
class Window;
}

namespace net {
class JobControl;
}

namespace catalogue {

// How a page fetch of a listing ended.
enum class FetchEnd {
    Read,         // the site served the page (2xx)
    Answered,     // the site answered with an error page (404, other 4xx)
    Failed,       // its attempts, or a refusal's waits, were used up
    Unreachable,  // no certificate, name or connection: nothing more will come
};

struct FetchedPage {
    std::string text;  // UTF-8, whatever the answer held (empty when none came)
    FetchEnd end = FetchEnd::Read;
};

// The requests of one listing worker. Every answer is classified: when the
// site refuses (throttled), the listing pauses its control, counts the wait
// down in 标签_动态 and asks again, with waits that grow while refusals go
// on, until the request has had its waits; a page failing for a passing
// reason is asked again a few times. The polite delay is kept between any
// two requests. A site that cannot be reached, time-outs and broken
// connections to the last attempt, and a request refused for good are
// logged with the address they concern.
class ListingFetch {
public:
    ListingFetch(app::Window& window, net::JobControl& control, ListingPace const& pace);

    // The page, once asking again no longer helps; nullopt once the listing
    // is stopped.
    std::optional<FetchedPage> page(std::string const& url);

    // A cover picture: one attempt unless refused. `status` gets the final
    // status (0 when none came). Nullopt once the listing is stopped. With a
    // `referer` (today's image hosts turn away a request without a page of
    // the site as its Referer) it is asked with that line, without cookies.
    std::optional<net::Bytes> cover(std::string const& url, int& status, std::string const& referer = {});

private:
    struct Answer {
        net::Bytes body;
        std::string headers;  // the answer's header block
        int status = 0;
        std::string finalUrl;
        net::TransferError error = net::TransferError::None;
        FetchEnd end = FetchEnd::Read;
    };

    template <typename Get>
    std::optional<Answer> ask(std::string const& url, int attempts, Get const& get);
    bool keepPace();
    // Nullopt once stopped; false when the request has had its waits.
    std::optional<bool> waitOutRefusal(std::string const& url, std::string const& cause);
    void reportUnreachable(std::string const& url, net::TransferError error);

    app::Window& m_window;
    net::JobControl& m_control;
    ListingPace m_pace;
    net::ThrottleSchedule m_schedule;
    std::optional<std::chrono::steady_clock::time_point> m_lastAnswer;
    std::set<std::string> m_reported;  // hosts, reasons and checks already logged: covers share a host
};

}  // namespace catalogue
