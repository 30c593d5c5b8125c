#include "catalogue/album-selection.h"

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
    int const rows = window.rowCount();
    for (int row = 0; row < rows; ++row)
        window.setRowCheckState(row, 1);
}

void InvertAlbumTicks(app::Window& window)
{
    if (!window.isChecked(controls::InvertBox))
        return;
    window.setChecked(controls::TickAllBox, false);
    int const rows = window.rowCount();
    for (int row = 0; row < rows; ++row) {
        int const state = window.rowCheckState(row);
        if (state == 0 || state == 1)  // a row without a check box keeps its state
            window.setRowCheckState(row, 1 - state);
    }
}

void OnAlbumRowCheck(app::Window& window, int row)
{
    window.selectRow(row);
}

}  // namespace catalogue
