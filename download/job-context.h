#pragma once

#include <chrono>
#include <string>

#include "base/date-time.h"
#include "base/text.h"
#include "download/job-counts.h"
#include "download/job-events.h"
#include "download/job-request.h"
#include "download/request-pacer.h"
#include "shell/job-file.h"
#include "shell/program-state.h"

namespace app {
class Window;
}

namespace net {
class JobControl;
}

namespace download {

// What a job fixes at its start and keeps for every album: a listing made
// while the job runs must not move the remaining albums to another owner.
struct JobSnapshot {
    bool record = false;      // recorded photos are skipped
    bool dateWindow = false;  // API mode: the window bounds the photos
    net::DateTime windowStart;
    net::DateTime windowEnd;
    std::string ownerKey;
    std::string ownerName;
    std::string saveLocation;  // empty: the program's folder
    app::SiteConfig site;
    std::chrono::milliseconds retryWait{2000};  // after a page that could not be read
    std::chrono::milliseconds requestDelay{0};  // the polite delay between requests
    ThrottleTiming throttle;
    int photosAtOnce = 1;         // photos in transfer at once (1 to 8)
    JobEvents* events = nullptr;  // the front end's, when it wants them
    bool skipSavedFiles = false;  // a resumed job: a photo already in its album folder is not fetched again
    bool captions = false;        // each album folder gets album.json
};

// Everything an album downloader works with. `window` is the worker's view of
// the window: once the job is stopped it passes nothing on, and while the job
// is paused it holds every display update.
struct JobContext {
    app::Window& window;
    net::JobControl& control;
    JobSnapshot const& snapshot;
    JobChoices& choices;  // the size, read for each photo
    JobTally& tally;
    RequestPacer& pacer;
    std::string albumAddress{};  // of the album being downloaded
    app::PhotoCounts album{};    // the album's own counts, added to as the tally is
};

}  // namespace download
