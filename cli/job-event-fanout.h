#pragma once

#include "cli/console-window.h"
#include "cli/json-events.h"
#include "download/job-events.h"

namespace app::console {

// The job's events for the console: the bytes of each saved photo to the
// live line's rate, and everything to the --json writer when there is one.
class JobEventFanout : public download::JobEvents {
public:
    JobEventFanout(ConsoleWindow& window, JsonEventWriter* json)
        : m_window(window)
        , m_json(json)
    {
    }

    void albumStart(download::AlbumStartEvent const& event) override
    {
        if (m_json)
            m_json->albumStart(event);
    }
    void photo(download::PhotoEvent const& event) override
    {
        if (event.status == download::PhotoEvent::Status::Saved)
            m_window.noteSavedBytes(event.bytes);
        if (m_json)
            m_json->photo(event);
    }
    void wait(download::WaitEvent const& event) override
    {
        if (m_json)
            m_json->wait(event);
    }
    void albumEnd(download::AlbumEndEvent const& event) override
    {
        if (m_json)
            m_json->albumEnd(event);
    }

private:
    ConsoleWindow& m_window;
    JsonEventWriter* m_json;
};

}  // namespace app::console
