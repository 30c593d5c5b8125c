#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "download/job-events.h"
#include "download/request-pacer.h"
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
    std::string recordSetting;      // "1": recorded photos are skipped
    std::string dateWindowSetting;  // "1": the date pickers bound the photos (API mode)
    std::string ownerKey;
    std::string ownerName;
    app::SiteConfig site;
    std::chrono::milliseconds retryWait{2000};  // after a page that could not be read
    std::chrono::milliseconds requestDelay{0};  // the polite delay between requests
    ThrottleTiming throttle;
    int photosAtOnce = 1;         // photos in transfer at once (1 to 8)
    JobEvents* events = nullptr;  // the front end's, when it wants them
    bool skipSavedFiles = false;  // a resumed job: a photo already in its album folder is not fetched again
};

// Counts the worker adds to while the window thread may read them.
struct JobTally {
    std::atomic<int> albumsDone{0};
    std::atomic<int> albumsFailed{0};
    std::atomic<int> photosSaved{0};
    std::atomic<int> photosSkipped{0};
    std::atomic<int> photosAlreadySaved{0};  // a resumed job's photos saved by its earlier run
    std::atomic<int> photosFailed{0};
    std::atomic<int> albumsAccounted{0};      // albums that ended with their account entry
    std::atomic<int> albumsLayoutChanged{0};  // fewer photos found than the album states
    std::atomic<long long> photosStated{0};   // the counts those albums state (untrusted: may be huge)
    std::atomic<int> throttleWaits{0};
    std::atomic<bool> closedInterfaceSaid{false};  // the closed album interface is said once per job
    // The save location failed the job (disk full, read-only, gone): the
    // worker ends, the job stays resumable. `haltEntry` is set before
    // `halted`, by the worker only.
    std::atomic<bool> halted{false};
    std::string haltEntry;
};

// Everything an album downloader works with. `window` is the worker's view of
// the window: once the job is stopped it passes nothing on, and while the job
// is paused it holds every display update.
struct JobContext {
    app::Window& window;
    net::JobControl& control;
    JobSnapshot const& snapshot;
    JobTally& tally;
    RequestPacer& pacer;
    std::string albumAddress{};  // of the album being downloaded
};

}  // namespace download
