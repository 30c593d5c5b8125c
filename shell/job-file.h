#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/date-time.h"
#include "base/text.h"

// The job file: what a download job needs to run again without a listing,
// kept in the program's folder while the job runs, so a crash, a kill or a
// closed window never means starting over.
namespace app {

enum class AlbumState { Waiting, Running, Done, Failed };

// What became of the photos of an album, or of a whole job: one count for
// the album's account, the job's sums, the job's events and the job file.
struct PhotoCounts {
    long long stated = 0;  // the photos the albums state; a page may state any count
    int saved = 0;
    int skipped = 0;  // skipped as recorded
    int failed = 0;
    int alreadySaved = 0;   // skipped: saved by an earlier run of a resumed job
    int outsideWindow = 0;  // skipped: uploaded outside the date window
};

// One ticked row of the album list, in list order, and how far it got.
struct SavedAlbum {
    std::string number;
    std::string title;
    std::string address;
    std::string count;
    AlbumState state = AlbumState::Waiting;
    // Its account once it has ended. The file keeps stated, saved, failed
    // and, as skipped, those skipped as recorded or already saved.
    std::optional<PhotoCounts> account;
};

struct SavedJob {
    std::string catalogueAddress;
    std::string ownerKey;
    std::string ownerName;
    std::vector<SavedAlbum> albums;
    bool browseMode = true;  // else the album interface
    bool fullSize = false;   // else medium
    std::string recordSetting = "0";
    bool dateWindow = false;
    net::DateTime windowStart;
    net::DateTime windowEnd;
    int politeDelaySeconds = 0;
    int photosAtOnce = 1;
    bool captions = false;  // album.json with the captions in each album folder
    std::string saveLocation;
    // The run that wrote the file, so only that run removes it; empty in a
    // file from before runs were told apart.
    std::string runId;

    [[nodiscard]] int albumsDone() const;
};

// ProgramFolder() + "/job.json".
std::string JobFilePath();

std::string JobFileText(SavedJob const& job);
// Atomic: the file holds the old or the new job, never half of one.
bool WriteJobFile(std::string const& path, SavedJob const& job);

struct JobFileRead {
    enum class Outcome { Missing, Readable, Unreadable };
    Outcome outcome = Outcome::Missing;
    SavedJob job;
    std::string problem;  // for Unreadable: what is wrong with it, in the user's words
};
// A file that is not JSON, is cut short, is of another version or names a
// save location that no longer exists is Unreadable.
JobFileRead ReadJobFile(std::string const& path);

// A new run's id: unique across runs and processes.
std::string NewRunId();
// Removes the job file only while it holds the job of run `runId` (not
// empty): a job started since then keeps its own.
void RemoveJobFileOfRun(std::string const& path, std::string const& runId);

// Renames an unreadable job file to "<path>.bad-<YYYYMMDD-HHMMSS>" so it is
// never acted on; returns the new path, or "" when it could not be renamed.
std::string SetAsideJobFile(std::string const& path);
void RemoveJobFile(std::string const& path);

}  // namespace app
