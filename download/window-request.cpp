/*
 * Builds the JobRequest for the start button: the settings file first, then the owner and the
 * ticked rows in one window step, then the boxes and pickers, with the stored date window passed
 * through ShownDateWindowSetting. WindowChoices reads the mode box and size radio each time the
 * job asks, so a change made during a job shows at its next question.
 */
#include "download/window-request.h"

#include <algorithm>

#include "base/text.h"
#include "download/date-window-setting.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "shell/settings-file.h"
#include "shell/window.h"

namespace download {

namespace controls = app::controls;

std::vector<app::SavedAlbum> AlbumsOfRows(app::Window& window, std::function<bool(int row)> const& chosen)
{
    std::vector<app::SavedAlbum> albums;
    int const rows = window.rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!chosen(row))
            continue;
        // The count the list shows ("41" of "41（新5）"), until the album's
        // own page tells it.
        long long const listed = net::LeadingNumber(window.cellText(row, controls::PhotoCountColumn));
        // A negative result from LeadingNumber is stored as "0"; the state starts as Waiting with
        // no further data.
        albums.push_back({window.cellText(row, controls::NumberColumn), window.cellText(row, controls::TitleColumn),
                          window.cellText(row, controls::AddressColumn), std::to_string(std::max(listed, 0LL)),
                          app::AlbumState::Waiting, {}});
    }
    return albums;
}

JobRequest RequestFromWindow(app::Window& window)
{
    auto const settings = app::ProgramSettings();
    JobRequest request = RequestFromSettings(settings);
    // The owner and the ticked rows in one window step: a listing clears the
    // rows and stores its owner in a step of its own.
    window.windowStep([&] {
        auto const selection = app::ProgramState::instance().selection();
        request.catalogueAddress = selection.catalogueAddress;
        request.ownerKey = selection.ownerKey;
        request.ownerName = selection.ownerName;
        // Only check state 1 counts as ticked.
        request.albums = AlbumsOfRows(window, [&window](int row) { return window.rowCheckState(row) == 1; });
    });
    request.browseMode = window.isChecked(controls::BrowseModeBox);
    request.fullSize = window.isChecked(controls::FullSizeRadio);
    request.saveLocation = window.text(controls::SaveLocationBox);
    request.windowStart = window.dateTime(controls::WindowStartPicker);
    request.windowEnd = window.dateTime(controls::WindowEndPicker);
    // The stored setting goes in as "1" or "0", and only "1" coming back keeps the date window on.
    request.dateWindow = ShownDateWindowSetting(window, request.dateWindow ? "1" : "0") == "1";
    return request;
}

bool WindowChoices::browseMode()
{
    return m_window.isChecked(controls::BrowseModeBox);
}

bool WindowChoices::mediumSize()
{
    return m_window.isChecked(controls::MediumSizeRadio);
}

}  // namespace download
