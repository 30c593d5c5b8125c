#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/date-time.h"
#include "base/text.h"

namespace download {

// The per-owner record of handled photo identifiers: SQLite file
// `OwnerKey` + ".edb" in the given folder. A damaged file (cut short,
// overwritten, another program's database) is renamed aside and a new record
// takes its place. A record that cannot be created or opened even so (the
// folder not writable, the file locked or unreadable) makes contains() answer
// false and add() do nothing; nothing throws. Used by one thread at a time.
class DownloadRecord {
public:
    explicit DownloadRecord(std::string folder);
    ~DownloadRecord();
    DownloadRecord(DownloadRecord const&) = delete;
    DownloadRecord& operator=(DownloadRecord const&) = delete;

    // Creates the file when missing; leaves an existing record untouched.
    // Both ensure() and open() check an existing file first: one that is not
    // empty and cannot be read as a record of ours (not a database, damaged
    // pages, other tables) is renamed to "<file>.bad-YYYYMMDD-HHMMSS" (local
    // time; "-2", "-3"... when that name is taken), its SQLite companions
    // with it, and a new record is created in its place.
    void ensure(std::string const& ownerKey);
    void open(std::string const& ownerKey);
    // True when the last ensure() or open() left a record that can be used
    // (after open() and until close(), the same as isOpen()). False when none
    // could be made: nothing will be recorded.
    [[nodiscard]] bool isUsable() const;
    // Set by the ensure() or open() that renamed a damaged file aside: the
    // path it was renamed to. Given once, then empty until the next renaming;
    // a later renaming replaces one not yet taken.
    [[nodiscard]] std::optional<std::string> takeRepairNotice();
    // Whether the photo was handled in any album.
    [[nodiscard]] bool contains(std::string const& photoId);
    // Records the photo as handled in `album` (its number; empty when not
    // known). A photo already recorded in another album gets a row for this
    // one too. Adds are committed in groups: at the latest 100 adds or 250 ms after
    // the group's first add (tested at each add and each commitIfDue()), at
    // commit() and at close(). A killed process loses at most the last group.
    void add(std::string const& photoId, std::string const& album = {});
    void commitIfDue();
    void commit();
    // Runs before each commit of a group of adds: the files of the photos
    // the group lists are made to last first (a power cut must not leave a
    // recorded photo without its file).
    void setBeforeCommit(std::function<void()> beforeCommit) { m_beforeCommit = std::move(beforeCommit); }
    void close();
    // True between a successful open() and close().
    [[nodiscard]] bool isOpen() const;

    // The file for an owner key, made safe: never outside the folder. "/",
    // "%", "~" and control bytes are percent-encoded; a name too long for the
    // file system keeps its start and gets "~" and a hash of the whole key.
    // The empty key gives ".edb".
    [[nodiscard]] std::string pathFor(std::string const& ownerKey) const;

private:
    struct Impl;
    std::string m_folder;
    std::unique_ptr<Impl> m_impl;
    std::function<void()> m_beforeCommit;
    bool m_usable = false;
    std::optional<std::string> m_repairedTo;
};

// How many photos the owner's record holds per album number, read without
// changing the file. Empty when there is no record, it cannot be read now,
// or it knows no album yet (photos recorded by earlier versions count under
// none until a job meets them again).
std::map<std::string, long long> RecordedPhotosPerAlbum(std::string const& folder, std::string const& ownerKey);

// Upload-date bounds in SecondsFrom1970At8.
struct DateWindow {
    std::int64_t start = 0;
    std::int64_t end = 9999999999;
};

// With `dateWindowSetting` "1", the two date-times; otherwise 0 .. 9999999999.
DateWindow FormDateWindow(std::string const& dateWindowSetting, net::DateTime const& start, net::DateTime const& end);

}  // namespace download
