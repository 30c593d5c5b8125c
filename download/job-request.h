#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/date-time.h"
#include "base/text.h"
#include "shell/job-file.h"

namespace app {
class SettingsFile;
}

namespace download {

// Everything a download job starts from, as values: the window builds it
// from its controls (download/window-request.h), the console from its
// options and the job file.
struct JobRequest {
    std::string catalogueAddress;  // the address the albums were listed from, for the job file
    std::string ownerKey;
    std::string ownerName;
    // The chosen rows of the album list in list order: number, title,
    // address and stated count. A resumed job's albums carry their states
    // from the job file; the done ones are passed over. A row without an
    // address is named in the log but not downloaded.
    std::vector<app::SavedAlbum> albums;
    bool browseMode = true;  // else the album interface; read per album through JobChoices
    bool fullSize = false;   // else medium; read per photo through JobChoices
    bool record = false;     // photos in the download record are skipped
    bool dateWindow = false;  // API mode: only photos uploaded from windowStart to windowEnd
    net::DateTime windowStart;
    net::DateTime windowEnd;
    int politeDelaySeconds = 0;  // between two requests to the site
    int photosAtOnce = 1;        // 1 to 8
    bool captions = false;       // album.json with the captions in each album folder
    std::string saveLocation;    // empty: the program's folder
    // A resumed job: the job file it goes on with, which it keeps as it
    // says apart from the albums' states. Photos already saved in their
    // album folders are not fetched again.
    std::optional<app::SavedJob> resumedFrom;
};

// The choices a job reads while it runs, so that a change in the window
// takes effect during the job: the mode as each album starts, the size for
// each photo. Called on the job's worker.
class JobChoices {
public:
    virtual ~JobChoices() = default;
    virtual bool browseMode() = 0;
    virtual bool mediumSize() = 0;
};

// What the settings file says for a job: mode, size, record, date window
// on or off, polite delay, photos at once and captions.
JobRequest RequestFromSettings(app::SettingsFile const& settings);

// The job a job file tells, to go on with it.
JobRequest RequestFromSavedJob(app::SavedJob const& saved);

// The job file of a request as its job starts (no run id yet): a resumed
// job's own file, or a new one with the albums that have an address.
app::SavedJob SavedJobOf(JobRequest const& request);

}  // namespace download
