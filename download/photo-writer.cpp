/*
 * Writes each photo so that its name appears only after its bytes are on disk. write() first tries
 * writeUnnamed: an O_TMPFILE file in the folder is filled, flushed with fdatasync, then linked
 * under the name through linkAs. If the file system or kernel cannot do that, m_unnamedWorks goes
 * off for the rest of the writer's life and writeBeside fills a hidden ".<name>.part" file and
 * renames it. Both paths set m_namesToSync, so one later syncNames() fsyncs the folder for every
 * name given since, and failures keep errno in m_lastError.
 */
#include "download/photo-writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace download {

namespace {

// Loops because write may take only part of the buffer, and EINTR retries from the same offset;
// 10000 bytes taken 4096 at a time need three calls. An empty buffer returns true without a call.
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

// The data on the disk before anything gives them a name.
bool flush(int fd)
{
    // Only EINTR is retried; any other error means the data may not be on disk, so the caller must
    // not name the file.
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

bool IsPicture(std::string_view bytes)
{
    // The size must exceed the signature, so input that is nothing but a signature is no picture.
    auto startsWith = [&](std::string_view signature) {
        return bytes.size() > signature.size() && bytes.substr(0, signature.size()) == signature;
    };
    if (startsWith("\xFF\xD8\xFF") || startsWith("\x89PNG\r\n\x1A\n") || startsWith("GIF87a") || startsWith("GIF89a"))
        return true;
    // WebP: "RIFF", four bytes of length, "WEBP".
    return bytes.size() > 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

// If the folder cannot be opened, m_folderFd stays negative: write then fails with ENOENT and
// hasPicture answers false, while hasFile falls back to a path.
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
    // AT_EACCESS checks with the effective IDs; creating a file needs both write and search
    // permission on the folder.
    return m_folderFd >= 0 && ::faccessat(m_folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool PhotoWriter::hasFile(std::string const& name) const
{
    struct stat status{};
    if (m_folderFd < 0)
        return ::stat((m_folder + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
    return ::fstatat(m_folderFd, name.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool PhotoWriter::hasPicture(std::string const& name) const
{
    if (m_folderFd < 0)
        return false;
    // O_NOFOLLOW makes a symbolic link under the name fail to open, so it counts as no picture.
    int const fd = ::openat(m_folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status{};
    char head[16] = {};
    bool const regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // Sixteen bytes cover every signature IsPicture checks, the longest reaching byte 12. An empty
    // file reads zero bytes and gives false.
    auto const got = regular ? ::read(fd, head, sizeof head) : -1;
    ::close(fd);
    return got > 0 && IsPicture(std::string_view(head, static_cast<std::size_t>(got)));
}

void PhotoWriter::step(char const* what) const
{
    if (m_observer)
        m_observer(what);
}

bool PhotoWriter::fail()
{
    // Must run straight after the failing call, before anything else can change errno.
    m_lastError = errno;
    return false;
}

void PhotoWriter::syncNames()
{
    // Nothing to do when no name was given since the last sync; the flag clears once fsync has
    // been called.
    if (m_folderFd < 0 || !m_namesToSync)
        return;
    ::fsync(m_folderFd);
    m_namesToSync = false;
    step("names synced");
}

bool PhotoWriter::write(std::string const& name, net::Bytes const& bytes)
{
    // ENOENT stands for a folder that could not be opened at construction.
    if (m_folderFd < 0) {
        m_lastError = ENOENT;
        return false;
    }
    if (m_unnamedWorks) {
        switch (writeUnnamed(name, bytes)) {
        case Unnamed::Written:
            m_namesToSync = true;
            step("named");
            return true;
        case Unnamed::Failed:
            return false;
        // Unsupported means nothing was named yet, so the same photo falls through to writeBeside;
        // the flag stays off, so later photos go there at once.
        case Unnamed::Unsupported:
            m_unnamedWorks = false;
            break;
        }
    }
    if (!writeBeside(name, bytes))
        return false;
    m_namesToSync = true;
    step("named");
    return true;
}

PhotoWriter::Unnamed PhotoWriter::writeUnnamed(std::string const& name, net::Bytes const& bytes)
{
    // The file has no name until linkAs gives it one, so a kill before then leaves nothing in the
    // folder.
    int const fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_lastError = errno;
        // A file system without unnamed files says so in one of these. (A
        // folder taken away says ENOENT too: the hidden file then fails
        // with it.)
        bool const unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT;
        return unsupported ? Unnamed::Unsupported : Unnamed::Failed;
    }
    // The comma operator reports "written" only after writeAll succeeds and before the flush.
    if (!writeAll(fd, bytes) || (step("written"), !flush(fd))) {
        fail();
        ::close(fd);
        return Unnamed::Failed;
    }
    step("flushed");
    Unnamed outcome = Unnamed::Written;
    // linkat never replaces an existing name, so a photo already there gives EEXIST.
    if (linkAs(fd, name) != 0) {
        m_lastError = errno;
        if (errno == EEXIST) {
            // The photo is there from before: replaced in one step, through
            // a hidden name of its own.
            std::string const part = "." + name + ".part";
            ::unlinkat(m_folderFd, part.c_str(), 0);
            // A stale part file from an earlier run is removed first so the link can succeed; the
            // rename then swaps it over the old photo in one step.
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
    // Only a file that already has its name needs undoing when close fails; a failed or
    // unsupported outcome has none to remove.
    if (::close(fd) != 0 && outcome == Unnamed::Written) {
        // Written data the file system could not keep: no photo by that name.
        fail();
        ::unlinkat(m_folderFd, name.c_str(), 0);
        outcome = Unnamed::Failed;
    }
    return outcome;
}

int PhotoWriter::linkAs(int fd, std::string const& name)
{
    if (m_linkByDescriptor) {
        // When the kernel refuses this way, the flag turns off for good and every later photo
        // links through /proc straight away.
        if (::linkat(fd, "", m_folderFd, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        // Kernels before 6.10 keep linking by descriptor to privileged users.
        if (errno != ENOENT && errno != EPERM)
            return -1;
        m_linkByDescriptor = false;
    }
    std::string const self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW makes linkat link the open file that the /proc entry points at rather than
    // the entry itself.
    return ::linkat(AT_FDCWD, self.c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

bool PhotoWriter::writeBeside(std::string const& name, net::Bytes const& bytes)
{
    std::string const part = "." + name + ".part";
    // O_TRUNC empties a stale part file left by a killed run; O_NOFOLLOW refuses a symbolic link
    // planted under the hidden name.
    int const fd = ::openat(m_folderFd, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail();
    bool ok = writeAll(fd, bytes);
    if (ok) {
        step("written");
        ok = flush(fd);
    }
    if (ok)
        step("flushed");
    else
        fail();
    if (::close(fd) != 0 && ok) {
        fail();
        ok = false;
    }
    // The rename comes only after the flush and a successful close, so the name never points at
    // data that may not be kept.
    if (ok && ::renameat(m_folderFd, part.c_str(), m_folderFd, name.c_str()) != 0) {
        fail();
        ok = false;
    }
    // On any failure the part file goes, and an older photo under the name stays as it was.
    if (!ok)
        ::unlinkat(m_folderFd, part.c_str(), 0);
    return ok;
}

}  // namespace download
