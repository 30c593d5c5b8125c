/*
 * Handlers for the album list's selection boxes and its row check boxes, all working through
 * app::Window. Each of the three box handlers acts only when its box is now ticked, first unticks
 * the other two boxes, then sets the ticks of the rows the window holds at that moment. Rows whose
 * state is neither 0 nor 1 keep it under invert and only-new.
 */
#include "catalogue/album-selection.h"

#include <algorithm>

#include "shell/control-names.h"
#include "shell/window.h"

namespace catalogue {

namespace controls = app::controls;

void TickAllAlbums(app::Window& window)
{
    // Unticking the box leaves the rows as they are.
    if (!window.isChecked(controls::TickAllBox))
        return;
    window.setChecked(controls::InvertBox, false);
    window.setChecked(controls::OnlyNewBox, false);
    int const rows = window.rowCount();
    for (int row = 0; row < rows; ++row)
        window.setRowCheckState(row, 1);
}

void InvertAlbumTicks(app::Window& window)
{
    if (!window.isChecked(controls::InvertBox))
        return;
    window.setChecked(controls::TickAllBox, false);
    window.setChecked(controls::OnlyNewBox, false);
    int const rows = window.rowCount();
    for (int row = 0; row < rows; ++row) {
        // 1 - state swaps the two states: 0 becomes 1 and 1 becomes 0.
        int const state = window.rowCheckState(row);
        if (state == 0 || state == 1)  // a row without a check box keeps its state
            window.setRowCheckState(row, 1 - state);
    }
}

void TickAlbumsWithNewPhotos(app::Window& window, std::vector<ListedRow> const& rows)
{
    if (!window.isChecked(controls::OnlyNewBox))
        return;
    window.setChecked(controls::TickAllBox, false);
    window.setChecked(controls::InvertBox, false);
    // The shorter of the two lists bounds the loop: with 12 rows shown and 10 listed, rows 10 and
    // 11 keep their tick.
    int const count = std::min(window.rowCount(), static_cast<int>(rows.size()));
    for (int row = 0; row < count; ++row) {
        int const state = window.rowCheckState(row);
        if (state == 0 || state == 1)
            window.setRowCheckState(row, MayHoldNewPhotos(rows[static_cast<std::size_t>(row)]) ? 1 : 0);
    }
}

void OnAlbumRowCheck(app::Window& window, int row)
{
    window.selectRow(row);
}

}  // namespace catalogue
