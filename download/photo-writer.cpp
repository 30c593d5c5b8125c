#include "download/photo-writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace download {

namespace {

bool writeAll(int fd, net::Bytes const& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto const written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

PhotoWriter::PhotoWriter(std::string folder, Way way)
    : m_folder(std::move(folder))
    , m_folderFd(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    , m_unnamedWorks(way == Way::UnnamedFirst)
{
}

PhotoWriter::~PhotoWriter()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool PhotoWriter::canWrite() const
{
    return m_folderFd >= 0 && ::faccessat(m_folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool PhotoWriter::hasFile(std::string const& name) const
{
    struct stat status{};
    if (m_folderFd < 0)
        return ::stat((m_folder + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
    return ::fstatat(m_folderFd, name.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool PhotoWriter::write(std::string const& name, net::Bytes const& bytes)
{
    if (m_folderFd < 0)
        return false;
    if (m_unnamedWorks) {
        switch (writeUnnamed(name, bytes)) {
        case Unnamed::Written:
            return true;
        case Unnamed::Failed:
            return false;
        case Unnamed::Unsupported:
            m_unnamedWorks = false;
            break;
        }
    }
    return writeBeside(name, bytes);
}

PhotoWriter::Unnamed PhotoWriter::writeUnnamed(std::string const& name, net::Bytes const& bytes)
{
    int const fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A file system without unnamed files says so in one of these.
        bool const unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT;
        return unsupported ? Unnamed::Unsupported : Unnamed::Failed;
    }
    if (!writeAll(fd, bytes)) {
        ::close(fd);
        return Unnamed::Failed;
    }
    Unnamed outcome = Unnamed::Written;
    if (linkAs(fd, name) != 0) {
        if (errno == EEXIST) {
            // The photo is there from before: replaced in one step, through
            // a hidden name of its own.
            std::string const part = "." + name + ".part";
            ::unlinkat(m_folderFd, part.c_str(), 0);
            bool const replaced = linkAs(fd, part) == 0 &&
                                  ::renameat(m_folderFd, part.c_str(), m_folderFd, name.c_str()) == 0;
            if (!replaced)
                ::unlinkat(m_folderFd, part.c_str(), 0);
            outcome = replaced ? Unnamed::Written : Unnamed::Failed;
        } else {
            // No /proc to link through, or a file system that will not
            // link: the hidden file beside it does the same.
            outcome = Unnamed::Unsupported;
        }
    }
    if (::close(fd) != 0 && outcome == Unnamed::Written) {
        // Written data the file system could not keep: no photo by that name.
        ::unlinkat(m_folderFd, name.c_str(), 0);
        outcome = Unnamed::Failed;
    }
    return outcome;
}

int PhotoWriter::linkAs(int fd, std::string const& name)
{
    if (m_linkByDescriptor) {
        if (::linkat(fd, "", m_folderFd, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        // Kernels before 6.10 keep linking by descriptor to privileged users.
        if (errno != ENOENT && errno != EPERM)
            return -1;
        m_linkByDescriptor = false;
    }
    std::string const self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

bool PhotoWriter::writeBeside(std::string const& name, net::Bytes const& bytes)
{
    std::string const part = "." + name + ".part";
    int const fd = ::openat(m_folderFd, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::renameat(m_folderFd, part.c_str(), m_folderFd, name.c_str()) == 0;
    if (!ok)
        ::unlinkat(m_folderFd, part.c_str(), 0);
    return ok;
}

}  // namespace download
