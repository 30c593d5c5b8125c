#pragma once

#include <string>

// What a download job does, as data, for a front end that reports to a
// program rather than to a person (the console's --json). Every call is
// made on the job's worker thread, in the order the job works.
namespace download {

struct AlbumStartEvent {
    std::string title;
    std::string address;
    long long stated = 0;  // the photos the album says it holds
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

struct WaitEvent {
    long long seconds = 0;
    std::string reason;  // e.g. "状态码403"
    std::string until;   // wall-clock time the job goes on, "HH:MM:SS"
};

struct AlbumEndEvent {
    std::string title;
    long long stated = 0;
    int saved = 0;
    int skippedRecorded = 0;
    int skippedSaved = 0;
    int skippedDate = 0;
    int failed = 0;
    bool complete = true;  // the album did not count failed
};

class JobEvents {
public:
    virtual ~JobEvents() = default;
    virtual void albumStart(AlbumStartEvent const& event) = 0;
    virtual void photo(PhotoEvent const& event) = 0;
    virtual void wait(WaitEvent const& event) = 0;
    virtual void albumEnd(AlbumEndEvent const& event) = 0;
};

}  // namespace download
