#pragma once

#include <functional>
#include <vector>

#include "download/job-request.h"

namespace app {
class Window;
}

namespace download {

// The job the window's start button asks for: the ticked rows and the owner
// the listing left (read in one window step, so a listing started later
// cannot change them), the mode, size, save location and date pickers the
// window shows, and the settings file's record, date window, polite delay
// and photos at once. A stored date window is left off (and the log says
// so) while the pickers are hidden. Window thread.
JobRequest RequestFromWindow(app::Window& window);

// The rows of the album list that `chosen` picks (by row, from 0), in list
// order, as a job's albums: number, title, address and the count the list
// shows ("0" when it shows none).
std::vector<app::SavedAlbum> AlbumsOfRows(app::Window& window, std::function<bool(int row)> const& chosen);

// The window's mode check box and size radio buttons, read as the job asks.
class WindowChoices : public JobChoices {
public:
    explicit WindowChoices(app::Window& window)
        : m_window(window)
    {
    }
    bool browseMode() override;
    bool mediumSize() override;

private:
    app::Window& m_window;
};

}  // namespace download
