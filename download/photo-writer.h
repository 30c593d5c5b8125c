#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace download {

// Whether `bytes` begin as a picture does (JPEG, PNG, GIF or WebP) and hold
// more than that signature: an error page served as a photo is none.
bool IsPicture(std::string_view bytes);

// Writes photos into one album folder, each whole or not at all under its
// name: a stopped or killed job never leaves a truncated photo under a
// photo's name. A photo is written into a file without a name and then
// given its name, so a kill leaves nothing behind; where the folder's file
// system cannot do that, into a hidden ".<name>.part" beside it that is
// renamed into place.
class PhotoWriter {
public:
    enum class Way { UnnamedFirst, HiddenBeside };
    // `way` HiddenBeside skips the unnamed file, as a file system without
    // one does.
    explicit PhotoWriter(std::string folder, Way way = Way::UnnamedFirst);
    ~PhotoWriter();
    PhotoWriter(PhotoWriter const&) = delete;
    PhotoWriter& operator=(PhotoWriter const&) = delete;

    // Writes `bytes` as `name` in the folder, replacing a file of that name.
    // The data reach the disk before the name does: after a power cut a
    // photo under its name is whole. False on failure, with lastError().
    bool write(std::string const& name, net::Bytes const& bytes);
    // The errno of the last failed write (ENOSPC, EROFS, ENOENT ...).
    [[nodiscard]] int lastError() const { return m_lastError; }
    // Makes the names given so far last through a power cut; before a
    // record that lists their photos is committed.
    void syncNames();
    // Whether the folder is there and this process may add files to it.
    [[nodiscard]] bool canWrite() const;
    // Whether a regular file `name` is in the folder.
    [[nodiscard]] bool hasFile(std::string const& name) const;
    // Whether `name` is in the folder and holds a picture (IsPicture).
    [[nodiscard]] bool hasPicture(std::string const& name) const;

    // Tests: called with "written", "flushed" and "named" as each photo
    // reaches that step, and "names synced" for syncNames().
    void observeSteps(std::function<void(char const*)> observer) { m_observer = std::move(observer); }

private:
    enum class Unnamed { Written, Failed, Unsupported };
    Unnamed writeUnnamed(std::string const& name, net::Bytes const& bytes);
    bool writeBeside(std::string const& name, net::Bytes const& bytes);
    // Gives the unnamed file `fd` the name `name` in the folder; as linkat.
    int linkAs(int fd, std::string const& name);

    void step(char const* what) const;
    bool fail();  // keeps errno as the last error; false

    std::string m_folder;
    int m_lastError = 0;
    bool m_namesToSync = false;
    std::function<void(char const*)> m_observer;
    int m_folderFd = -1;
    bool m_unnamedWorks = true;       // until the file system says otherwise
    bool m_linkByDescriptor = true;   // until the kernel says otherwise
};

}  // namespace download
