#include "shell/resume-job.h"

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
        window.setCellText(row, 1, album.number);
        window.setCellText(row, 2, album.title);
        window.setCellText(row, 5, album.address);
        window.setRowCheckState(row, album.state == AlbumState::Done ? 0 : 1);
    }
    window.setChecked("选择框_浏览模式", job.browseMode);
    window.setChecked("选择框_api模式", !job.browseMode);
    window.setChecked("单选框_中图", !job.fullSize);
    window.setChecked("单选框_原图", job.fullSize);
    window.setText("编辑框_保存位置", job.saveLocation);
}

}  // namespace app
