/*
 * Forwards each job event to two listeners in turn: first the console window, whose live line
 * follows the job, then the --json writer when one was given. Each override wraps its call in a
 * lambda and hands it to one template that applies it to both targets.
 */
#pragma once

#include "cli/console-window.h"
#include "cli/json-events.h"
#include "download/job-events.h"

namespace app::console {

// The job's events for the console: every one to the console window's live
// line, and to the --json writer when there is one.
class JobEventFanout : public download::JobEvents {
public:
    JobEventFanout(ConsoleWindow& window, JsonEventWriter* json)
        : m_window(window)
        , m_json(json)
    {
    }

    void jobStart(download::JobStartEvent const& event) override { tell([&](auto& to) { to.jobStart(event); }); }
    void albumNumber(download::AlbumNumberEvent const& event) override
    {
        tell([&](auto& to) { to.albumNumber(event); });
    }
    void albumBegin(download::AlbumBeginEvent const& event) override
    {
        tell([&](auto& to) { to.albumBegin(event); });
    }
    void albumStart(download::AlbumStartEvent const& event) override
    {
        tell([&](auto& to) { to.albumStart(event); });
    }
    void photo(download::PhotoEvent const& event) override { tell([&](auto& to) { to.photo(event); }); }
    void progress(download::ProgressEvent const& event) override { tell([&](auto& to) { to.progress(event); }); }
    void wait(download::WaitEvent const& event) override { tell([&](auto& to) { to.wait(event); }); }
    void countdown(download::CountdownEvent const& event) override { tell([&](auto& to) { to.countdown(event); }); }
    void countdownEnd() override { tell([](auto& to) { to.countdownEnd(); }); }
    void albumEnd(download::AlbumEndEvent const& event) override { tell([&](auto& to) { to.albumEnd(event); }); }
    void jobEnd(download::JobEndEvent const& event) override { tell([&](auto& to) { to.jobEnd(event); }); }

private:
    // Both targets are called through the JobEvents interface, so one generic lambda fits each and
    // the call reaches whatever override each target has; the window always hears an event before
    // the writer does.
    template <typename Call>
    void tell(Call const& call)
    {
        call(static_cast<download::JobEvents&>(m_window));
        if (m_json)
            call(static_cast<download::JobEvents&>(*m_json));
    }

    ConsoleWindow& m_window;
    // Null when there is no --json writer. Neither target is owned here, so both must outlive the
    // fanout while events arrive.
    JsonEventWriter* m_json;
};

}  // namespace app::console
