#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace download {

// What the site says about one photo handled in an album.
struct PhotoNote {
    enum class Outcome { Saved, Skipped, Failed };
    long long position = 0;  // the number its file is named by
    std::string id;
    std::string file;     // the file's name in the album folder; empty when none
    std::string caption;  // as the site gives it, references decoded
    std::string address;  // where the picture was fetched from
    Outcome outcome = Outcome::Saved;
};

// What the site says about an album, kept beside its photos.
struct AlbumNotes {
    std::string title;
    std::string address;
    std::string ownerKey;
    std::string ownerName;
    std::string description;
    std::vector<PhotoNote> photos;
};

// The file in each album folder.
inline constexpr char AlbumNotesFileName[] = "album.json";

// How writing the notes went: the file, or why there is none.
struct NotesWritten {
    bool written = false;
    std::filesystem::path path;
    std::string error;           // when not written
    std::filesystem::path setAside;  // an unreadable earlier file, renamed to keep it
};

// Merges `notes` into the album folder's album.json, written whole or not at
// all. What the file holds already stays: a photo handled again gets this
// run's fields where it has them (a photo once saved stays saved: its file
// is there), photos not handled now keep their entries, fields this program
// does not know are kept. Photos are in position order. An earlier file
// that is not such JSON is renamed to "album.json.bad-<local time>" first.
NotesWritten WriteAlbumNotes(std::filesystem::path const& albumFolder, AlbumNotes const& notes);

}  // namespace download
