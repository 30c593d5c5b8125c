#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/date-time.h"
#include "base/text.h"
#include "download/album-notes.h"
#include "download/download-record.h"
#include "download/job-context.h"
#include "download/job-events.h"
#include "download/photo-writer.h"
#include "net/fetch-pool.h"
#include "net/object-request.h"

// The steps both album downloaders share: reading a page with its attempts,
// the album folder, fetching one photo with its fallbacks, writing it
// atomically, the record and the progress display.
namespace download {

// The six image request lines, naming the photo's own large-view page.
std::string ImageHeaderBlock(std::string const& siteWebRoot, std::string const& photoId);

// The file a photo is saved as in its album folder: "<position>_<id>_.jpg".
std::string PhotoFileName(long long position, std::string const& photoId);

// A photo identifier becomes part of a file name: it must be non-empty, not
// "." or "..", and hold no "/" and no zero byte.
bool IsSafePhotoId(std::string_view photoId);


// "YYYY-MM-DD HH:MM:SS" (the time part optional); false when it is not that.
bool ParseCreated(std::string_view text, net::DateTime& when);

// A page read with up to `attempts` tries. A refusal because we came too
// often is waited out (see RequestPacer) and asked again without using up a
// try, until the request has had its waits; a try that gives no text or a
// busy answer (5xx, no answer) is followed by the job's retry wait; a
// missing page (404, other 4xx) ends the tries at once. A site that cannot
// be reached (certificate, name, refused connection) ends them at once too,
// and that is logged; so are time-outs or broken connections to the last
// try.
struct PageRead {
    std::string text;    // the page when readable, else empty
    std::string answer;  // what the last answer held, whatever its status
    int status = 0;      // the last answer's status
    bool readable = false;
    bool stopped = false;
};
PageRead ReadPage(JobContext& context, std::string const& url, int attempts = 10);

// Where one photo comes from: the medium and full-size addresses. A full-size
// answer of 404 falls back to the medium picture.
struct PhotoSource {
    std::string id;
    std::string mediumUrl;
    std::string fullUrl;
    std::string created;  // API mode: the upload time; empty in browse mode
    std::string caption;  // what the site says of the photo; may be empty
    // Today's image hosts: a full size that gives no picture for any reason
    // falls back to the medium address, and every request carries the image
    // header block (the hosts turn away a request without a page of the
    // site as its Referer).
    bool todaysHost = false;
};

// One album's run: the record is open and the date window formed from the
// constructor to the destructor, so every way out of the album closes it.
// Photos share one warm connection.
class AlbumRun {
public:
    explicit AlbumRun(JobContext& context);
    ~AlbumRun();
    AlbumRun(AlbumRun const&) = delete;
    AlbumRun& operator=(AlbumRun const&) = delete;

    // Resets the progress display for `maximum` photos and logs the start.
    void begin(std::string const& title, std::string const& countText, long long maximum);
    // The album's folder name: the title made safe for a file name, then
    // `countText`. A title that is empty once made safe gives "album-<id>";
    // a name longer than a folder name may be (255 bytes) loses the end of
    // its title at a character boundary, and the log says so.
    std::string folderName(std::string const& title, std::string const& countText);
    // Makes the album folder under the save location and the owner's folder.
    // False when it cannot be made or written to: logged, the album counted
    // failed, and none of its photos is to be fetched.
    bool prepareFolder(std::string const& folderName);

    // Handles the photo at `position` (from 1 within the album, rising from
    // photo to photo): skips it when recorded or, with the date window on,
    // outside it; else fetches, writes and records it; a failure is logged
    // and not recorded. A photo the site could not serve just now is tried
    // once more by finish(). The progress moves either way. False once the
    // job is stopped.
    bool handlePhoto(PhotoSource const& photo, long long position, bool useDateWindow);

    // Whether a photo of this identifier was handled in this album already:
    // a site that ignores the paging parameter repeats its first page.
    [[nodiscard]] bool alreadyFound(std::string const& photoId) const { return m_foundIds.contains(photoId); }
    // A page past the first held only photos found already: the paging ends
    // there (logged once); the album counts what it found.
    void pagingRepeated(long long page);

    // What the album's page says of the album, for its album.json.
    void setDescription(std::string description);

    // A page whose photos could not be read: logged, the album counts failed.
    void pageFailed(long long page);
    // The album's page could be read but is in no shape we know: logged with
    // its address, counted failed.
    void skipUnknownShape(std::string const& title, std::string const& address, long long stated = 0);
    // The album interface is closed for good: said once per job, the album
    // counted failed.
    void skipClosedInterface(std::string const& message);
    // The album could not be read at all: logged and counted failed.
    void skipUnreadable(std::string const& title);
    // The album's photo total could not be read: logged and counted failed.
    void skipUnreadableTotal(std::string const& title);
    // Tries the put-off photos once more, then logs the album's account
    // (stated, saved, skipped, failed; fewer found than stated is an error),
    // writes its album.json when the job keeps captions, logs its end and
    // clears the counter label. False once stopped.
    bool finish(std::string const& folderName);

private:
    enum class Fetch { Saved, Failed, Deferred, Stopped };
    struct Deferred {
        PhotoSource photo;
        long long fileNumber = 0;
    };
    static constexpr std::size_t NoTicket = static_cast<std::size_t>(-1);
    // One photo in transfer: its picture request on the pool's connections,
    // then, when that gives no picture, the plain fetch through the shared
    // store, whose answer decides.
    struct InFlight {
        PhotoSource photo;
        long long fileNumber = 0;
        std::size_t ticket = NoTicket;  // its place in the progress order
        bool lastChance = false;        // a passing failure counts as failed, not put off
        bool medium = true;
        bool plainStep = false;
        std::string url;
        std::string headers;
        std::chrono::steady_clock::time_point sentAt;
    };
    struct ProgressStep {
        long long position = 0;
        bool done = false;
    };

    // Starts fetching a photo into "<fileNumber>_<id>_.jpg" once a place is
    // free; one at a time it is done on return. False once stopped.
    bool startFetch(PhotoSource const& photo, long long fileNumber, std::size_t ticket, bool lastChance);
    bool sendStep(std::uint64_t tag, bool plain, std::string const& url);
    // Takes finished transfers until at most `keepAtMost` are in transfer.
    bool drain(int keepAtMost);
    bool takeResult(net::FetchResult const& result);
    Fetch save(InFlight const& fetch, net::Bytes const& body);
    bool conclude(std::uint64_t tag, Fetch outcome);
    void photoDone(std::size_t ticket);
    bool retryDeferred();
    void photoSaved(std::string const& photoId);
    // One more photo of this kind, in the album's counts and the job's.
    void countPhoto(int app::PhotoCounts::*count);
    [[nodiscard]] bool isSavedFile(long long fileNumber, std::string const& photoId) const;
    void showProgress(long long position, bool always);
    void photoFailed(std::string const& entry);
    void tell(PhotoEvent const& event);
    // The photo's entry in the album's notes, made on first use.
    PhotoNote& noteOf(std::string const& photoId);
    void writeNotes();
    [[nodiscard]] std::string filePath(long long fileNumber, std::string const& photoId) const;
    void markFailed();
    void addStated(long long stated);
    // A failure of the save location itself: said once, the job ends.
    void haltJob(std::string const& entry);

    JobContext& m_context;
    std::string m_albumId;  // the album's number, as the record knows it
    DownloadRecord m_record;
    std::optional<AlbumNotes> m_notes;  // kept when the job keeps captions
    std::map<std::string, std::size_t> m_noteIndex;  // photo id -> its entry in m_notes
    bool m_dateWindowOn = false;  // off: no photo is filtered by its date
    DateWindow m_dateWindow;
    net::FetchPool m_pool;
    std::map<std::uint64_t, InFlight> m_inFlight;
    std::uint64_t m_nextTag = 1;
    std::deque<ProgressStep> m_progress;  // photos not yet counted on the bar, in album order
    std::size_t m_progressDone = 0;       // tickets counted so far
    long long m_shownPosition = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastShown;
    bool m_showPending = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastRefusalWait;
    std::string m_title;
    std::string m_countText;
    std::string m_folder;
    std::optional<PhotoWriter> m_writer;  // from prepareFolder on
    long long m_maximum = 0;
    long long m_lastPosition = 0;  // the position the last photo set
    bool m_failed = false;      // counted among the failed albums
    bool m_pageFailed = false;  // a page could not be read
    long long m_found = 0;      // photos found on the pages
    std::set<std::string> m_foundIds;
    std::vector<Deferred> m_deferred;
};

}  // namespace download
