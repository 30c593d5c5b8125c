#pragma once

#include <string>

#include "shell/job-file.h"

// What a download job does, as data, for a front end that follows it by
// other means than the window's controls: the console's live line and its
// --json. Every call is made on the job's worker thread, in the order the
// job works; none is made after the job's end.
namespace download {

// The job has its album list and goes through it.
struct JobStartEvent {
    int albums = 0;
};

// Album `number` (from 1) of `albums` is next.
struct AlbumNumberEvent {
    int number = 0;
    int albums = 0;
};

// The album's page is read: its photos are handled from here on.
struct AlbumBeginEvent {
    std::string title;
    long long stated = 0;  // the photos the album says it holds
};

// The album's folder is ready: its photos are fetched into it.
struct AlbumStartEvent {
    std::string title;
    std::string address;
    long long stated = 0;
    std::string folder;
};

struct PhotoEvent {
    enum class Status { Saved, SkippedRecorded, SkippedSaved, SkippedDate, Failed };
    std::string id;
    long long position = 0;  // the number its file is named by
    std::string path;        // the file, when saved or already there
    long long bytes = 0;     // saved bytes
    Status status = Status::Saved;
    std::string reason;      // failed: why
    int statusCode = 0;      // failed: the site's last answer (0: none)
};

// How far the album is, as its progress bar shows it: the photos done in
// album order (never going back), of those it states.
struct ProgressEvent {
    long long done = 0;
    long long stated = 0;
};

// The site makes the job wait.
struct WaitEvent {
    long long seconds = 0;
    std::string reason;  // e.g. "状态码403"
    std::string until;   // wall-clock time the job goes on, "HH:MM:SS"
};

// One counted-down second of that wait: what is left, in displayed seconds.
struct CountdownEvent {
    long long secondsLeft = 0;
};

struct AlbumEndEvent {
    std::string title;
    app::PhotoCounts counts;  // the album's own; stated is what it states
    bool complete = true;     // the album did not count failed
};

// The job is about to say how it ended (its final box, or the entry that
// broke it off): `summary` is that text. Not sent for a stopped job.
struct JobEndingEvent {
    std::string summary;
};

struct JobEndEvent {
    bool ranToEnd = false;  // through every album, not stopped, halted or broken off
};

// A front end takes the events it needs; the others do nothing.
class JobEvents {
public:
    virtual ~JobEvents() = default;
    virtual void jobStart(JobStartEvent const& /*event*/) {}
    virtual void albumNumber(AlbumNumberEvent const& /*event*/) {}
    virtual void albumBegin(AlbumBeginEvent const& /*event*/) {}
    virtual void albumStart(AlbumStartEvent const& /*event*/) {}
    virtual void photo(PhotoEvent const& /*event*/) {}
    virtual void progress(ProgressEvent const& /*event*/) {}
    virtual void wait(WaitEvent const& /*event*/) {}
    virtual void countdown(CountdownEvent const& /*event*/) {}
    // The wait is over: run out, cut short by continue, or stopped.
    virtual void countdownEnd() {}
    virtual void albumEnd(AlbumEndEvent const& /*event*/) {}
    virtual void jobEnding(JobEndingEvent const& /*event*/) {}
    virtual void jobEnd(JobEndEvent const& /*event*/) {}
};

}  // namespace download
