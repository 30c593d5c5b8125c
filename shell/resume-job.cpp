#include "shell/resume-job.h"

#include "shell/control-names.h"
#include "shell/job-file.h"
#include "shell/program-state.h"
#include "shell/window.h"

namespace app {

void ApplySavedJob(Window& window, SavedJob const& job)
{
    ProgramState::instance().setSelection({job.catalogueAddress, job.ownerKey, job.ownerName});
    window.clearRows();
    for (SavedAlbum const& album : job.albums) {
        int const row = window.appendRow();
        window.setCellText(row, controls::NumberColumn, album.number);
        window.setCellText(row, controls::TitleColumn, album.title);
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
