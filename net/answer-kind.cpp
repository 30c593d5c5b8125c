#include "net/answer-kind.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace net {

namespace {

// Where the site sends a visitor it will not serve: its login pages and its
// refusal page.
bool IsRefusalAddress(std::string_view url)
{
    static constexpr std::array<std::string_view, 3> Markers = {"login", "passport", "misc/sorry"};
    std::string const lower = AsciiLower(url);
    return std::any_of(Markers.begin(), Markers.end(),
                       [&](std::string_view marker) { return lower.find(marker) != std::string::npos; });
}

}  // namespace

bool IsVerificationAddress(std::string_view url)
{
    std::string const lower = AsciiLower(url);
    if (lower.find("misc/sorry") != std::string::npos)
        return true;
    // The site's security host: "sec." before the domain.
    auto const scheme = lower.find("://");
    std::size_t const host = scheme == std::string::npos ? 0 : scheme + 3;
    return lower.compare(host, 4, "sec.") == 0;
}

AnswerKind ClassifyAnswer(int status, std::string_view requestedUrl, std::string_view finalUrl)
{
    if (status == 0) {
        return AnswerKind::Transient;
    }
    if (!finalUrl.empty() && finalUrl != requestedUrl &&
        ((IsRefusalAddress(finalUrl) && !IsRefusalAddress(requestedUrl)) ||
         (IsVerificationAddress(finalUrl) && !IsVerificationAddress(requestedUrl)))) {
        return AnswerKind::Throttled;
    }
    // 418: today's image hosts turning a request away.
    if (status == 403 || status == 418 || status == 429) {
        return AnswerKind::Throttled;
    }
    if (status == 404) {
        return AnswerKind::Missing;
    }
    if (status >= 500 && status <= 599) {
        return AnswerKind::Transient;
    }
    if (status >= 200 && status <= 399) {
        return AnswerKind::Success;
    }
    return AnswerKind::Failed;
}

ThrottleSchedule::ThrottleSchedule(std::chrono::milliseconds first, std::chrono::milliseconds longest,
                                   int waitsPerRequest)
    : m_first(std::max(first, std::chrono::milliseconds(0)))
    , m_longest(std::max(longest, m_first))
    , m_waitsPerRequest(std::max(waitsPerRequest, 0))
{
}

std::chrono::milliseconds ThrottleSchedule::nextWait()
{
    auto wait = m_first;
    // Doubling step by step keeps a long run of refusals from overflowing.
    for (int step = 0; step < m_refusals && wait < m_longest; ++step) {
        wait *= 2;
    }
    if (m_refusals < 64) {
        ++m_refusals;
    }
    return std::min(wait, m_longest);
}

std::optional<std::chrono::milliseconds> ThrottleSchedule::waitAfterRefusal(std::string_view request)
{
    if (request != m_refusedRequest) {
        m_refusedRequest = request;
        m_requestWaits = 0;
    }
    if (m_requestWaits >= m_waitsPerRequest) {
        // A request refused for good (a private album answers 403 for ever)
        // must not hold up the rest of the work with ever longer waits.
        m_refusals = 0;
        m_requestWaits = 0;
        m_refusedRequest.clear();
        return std::nullopt;
    }
    ++m_requestWaits;
    return nextWait();
}

void ThrottleSchedule::onSuccess()
{
    m_refusals = 0;
    m_requestWaits = 0;
    m_refusedRequest.clear();
}

}  // namespace net
