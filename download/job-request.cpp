/*
 * Builds a JobRequest from the settings file or from a saved job file, and turns a request back
 * into the job file its job starts with. A resumed request keeps the saved job it came from, so
 * SavedJobOf can give back that file, while a new request gets a file built field by field with
 * its numbers held in range.
 */
#include "download/job-request.h"

#include <algorithm>

#include "shell/settings-controls.h"
#include "shell/settings-file.h"
#include "shell/settings-keys.h"

namespace download {

namespace keys = app::keys;

JobRequest RequestFromSettings(app::SettingsFile const& settings)
{
    JobRequest request;
    request.browseMode = settings.Read(keys::ModeSection, keys::ModeKey, "1") == "1";
    // Each setting is compared with "1", and a missing key takes the default shown. The size key
    // works the other way round: "1", which is also the default, means medium, and any other value
    // means full size.
    request.fullSize = settings.Read(keys::SizeSection, keys::SizeKey, "1") != "1";
    request.record = settings.Read(keys::GlobalSection, keys::RecordKey, "0") == "1";
    request.dateWindow = settings.Read(keys::GlobalSection, keys::DateWindowKey, "0") == "1";
    request.captions = settings.Read(keys::GlobalSection, keys::CaptionsKey, "0") == "1";
    request.politeDelaySeconds = app::PoliteDelaySeconds(settings);
    request.photosAtOnce = app::PhotosAtOnce(settings);
    return request;
}

JobRequest RequestFromSavedJob(app::SavedJob const& saved)
{
    JobRequest request;
    request.catalogueAddress = saved.catalogueAddress;
    request.ownerKey = saved.ownerKey;
    request.ownerName = saved.ownerName;
    request.albums = saved.albums;
    request.browseMode = saved.browseMode;
    request.fullSize = saved.fullSize;
    request.record = saved.recordSetting == "1";
    request.dateWindow = saved.dateWindow;
    request.captions = saved.captions;
    request.windowStart = saved.windowStart;
    request.windowEnd = saved.windowEnd;
    request.politeDelaySeconds = saved.politeDelaySeconds;
    request.photosAtOnce = saved.photosAtOnce;
    request.saveLocation = saved.saveLocation;
    // Kept whole so that SavedJobOf returns this same file, taking only its album list from the
    // request.
    request.resumedFrom = saved;
    return request;
}

app::SavedJob SavedJobOf(JobRequest const& request)
{
    if (request.resumedFrom) {
        app::SavedJob job = *request.resumedFrom;
        job.albums = request.albums;
        return job;
    }
    app::SavedJob job;
    job.catalogueAddress = request.catalogueAddress;
    job.ownerKey = request.ownerKey;
    job.ownerName = request.ownerName;
    // Only rows with an address are written. For example, three chosen rows, one of them without
    // an address, give a file of two albums.
    std::copy_if(request.albums.begin(), request.albums.end(), std::back_inserter(job.albums),
                 [](app::SavedAlbum const& album) { return !album.address.empty(); });
    job.browseMode = request.browseMode;
    job.fullSize = request.fullSize;
    job.recordSetting = request.record ? "1" : "0";
    job.dateWindow = request.dateWindow;
    job.captions = request.captions;
    job.windowStart = request.windowStart;
    job.windowEnd = request.windowEnd;
    // A negative delay is saved as 0, and photos at once is held between 1 and
    // app::MostPhotosAtOnce, so 0 becomes 1.
    job.politeDelaySeconds = std::max(request.politeDelaySeconds, 0);
    job.photosAtOnce = std::clamp(request.photosAtOnce, 1, app::MostPhotosAtOnce);
    job.saveLocation = request.saveLocation;
    return job;
}

}  // namespace download
