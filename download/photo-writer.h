#pragma once

#include <string>

#include "net/text.h"

namespace download {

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
    bool write(std::string const& name, net::Bytes const& bytes);
    // Whether the folder is there and this process may add files to it.
    [[nodiscard]] bool canWrite() const;
    // Whether a regular file `name` is in the folder.
    [[nodiscard]] bool hasFile(std::string const& name) const;

private:
    enum class Unnamed { Written, Failed, Unsupported };
    Unnamed writeUnnamed(std::string const& name, net::Bytes const& bytes);
    bool writeBeside(std::string const& name, net::Bytes const& bytes);
    // Gives the unnamed file `fd` the name `name` in the folder; as linkat.
    int linkAs(int fd, std::string const& name);

    std::string m_folder;
    int m_folderFd = -1;
    bool m_unnamedWorks = true;       // until the file system says otherwise
    bool m_linkByDescriptor = true;   // until the kernel says otherwise
};

}  // namespace download
