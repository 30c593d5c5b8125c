#include "shell/resume-job.h"

#include "shell/control-names.h"
#include "shell/job-file.h"
#include "shell/program-state.h"
#include "shell/window.h"

namespace app {

namespace {

// A count the job file knows: an album's page stated it when the album
// ran. An album not run yet holds "0", which says nothing.
bool KnownCount(SavedAlbum const& album)
{
    return !album.count.empty() && album.count != "0";
}

}  // namespace

void ApplySavedJob(Window& window, SavedJob const& job)
{
    ProgramState::instance().setSelection({job.catalogueAddress, job.ownerKey, job.ownerName});
    window.setText(controls::AddressBox, job.catalogueAddress);
    // The columns as a listing of the owner leaves them, without covers.
    window.setColumnWidth(controls::CoverColumn, 0);
    for (int column = controls::PhotoCountColumn; column <= controls::PasswordColumn; ++column)
        window.setColumnWidth(column, 0);
    window.setColumnWidth(controls::PhotoCountColumn, controls::PhotoCountWidth);
    window.clearRows();
    for (SavedAlbum const& album : job.albums) {
        int const row = window.appendRow();
        window.setCellText(row, controls::NumberColumn, album.number);
        window.setCellText(row, controls::TitleColumn, album.title);
        if (KnownCount(album))
            window.setCellText(row, controls::PhotoCountColumn, album.count);
        window.setCellText(row, controls::AddressColumn, album.address);
        window.setRowCheckState(row, album.state == AlbumState::Done ? 0 : 1);
    }
    window.setChecked(controls::BrowseModeBox, job.browseMode);
    window.setChecked(controls::ApiModeBox, !job.browseMode);
    window.setChecked(controls::MediumSizeRadio, !job.fullSize);
    window.setChecked(controls::FullSizeRadio, job.fullSize);
    window.setText(controls::SaveLocationBox, job.saveLocation);
}

}  // namespace app
