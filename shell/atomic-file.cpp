/*
 * Replaces a file by writing the bytes to a hidden, uniquely named temporary file beside it,
 * syncing it, optionally giving it the old file's permissions, and renaming it over the target.
 * writeAll pushes the bytes through short and interrupted writes. Any failure up to and including
 * the rename unlinks the temporary and leaves the target as it was.
 */
#include "shell/atomic-file.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool ReplaceFileAtomically(std::filesystem::path const& target, std::string_view bytes, bool keepMode)
{
    static std::atomic<unsigned> counter{0};
    auto const folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Each name is the pid plus a process-wide counter: target "/a/job.json", pid 4021 and
        // counter 0 give "/a/.job.json.tmp-4021-0". EEXIST moves on to the next count, for up to
        // 16 names.
        temporary = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                              std::to_string(counter.fetch_add(1)));
        // 0666 under the umask: the same mode a fresh file would get.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    if (ok && keepMode) {
        struct stat old{};
        // A target that does not exist yet is no error; there is simply no mode to copy.
        if (::stat(target.c_str(), &old) == 0)
            ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // close is made first, so the descriptor is closed even after a failed write or sync.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace app
