#include "download/owner-lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "download/download-record.h"
#include "shell/program-folder.h"

namespace download {

namespace {

// A look by RunningOwnerJob() holds a shared lock for a moment; a take that
// meets one tries again this often before it counts the owner as busy.
constexpr int TakeAttempts = 20;
constexpr auto TakeRetryPause = std::chrono::milliseconds(1);
constexpr std::size_t MostNameBytes = 4096;

bool flockWithoutWaiting(int fd, int operation)
{
    int result = 0;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void writeName(int fd, std::string const& name)
{
    if (::ftruncate(fd, 0) != 0)
        return;
    std::string_view rest(name);
    off_t offset = 0;
    while (!rest.empty()) {
        ssize_t const written = ::pwrite(fd, rest.data(), rest.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // only a name for others to show: a lock without one still holds
        rest.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
}

std::string readName(int fd)
{
    std::string name(MostNameBytes, '\0');
    ssize_t read = 0;
    do {
        read = ::pread(fd, name.data(), name.size(), 0);
    } while (read < 0 && errno == EINTR);
    name.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return name;
}

}  // namespace

OwnerLock::Take OwnerLock::take(std::string const& ownerKey, std::string const& ownerName)
{
    Take take;
    // Close-on-exec: a program started from ours must not inherit the lock.
    int const fd = ::open(OwnerLockPath(ownerKey).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return take;
    int error = 0;
    for (int attempt = 0; attempt < TakeAttempts; ++attempt) {
        if (flockWithoutWaiting(fd, LOCK_EX)) {
            writeName(fd, ownerName);
            take.outcome = Outcome::Taken;
            take.lock.reset(new OwnerLock(fd));
            return take;
        }
        error = errno;
        if (error != EWOULDBLOCK)
            break;
        std::this_thread::sleep_for(TakeRetryPause);
    }
    take.outcome = error == EWOULDBLOCK ? Outcome::Busy : Outcome::Unavailable;
    ::close(fd);
    return take;
}

OwnerLock::OwnerLock(int fd)
    : m_fd(fd)
{
}

OwnerLock::~OwnerLock()
{
    // Closing lets the lock go; the file stays for the next job.
    ::close(m_fd);
}

std::optional<std::string> RunningOwnerJob(std::string const& ownerKey)
{
    int const fd = ::open(OwnerLockPath(ownerKey).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;  // no job of this owner has run yet
    std::optional<std::string> holder;
    // A shared lock is refused only while a job holds the exclusive one.
    if (flockWithoutWaiting(fd, LOCK_SH)) {
        ::flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        std::string name = readName(fd);
        holder = name.empty() ? ownerKey : std::move(name);
    }
    ::close(fd);
    return holder;
}

std::string OwnerLockPath(std::string const& ownerKey)
{
    std::string path = DownloadRecord(app::ProgramFolder()).pathFor(ownerKey);
    path.resize(path.size() - std::string_view(".edb").size());
    return path + ".lock";
}

std::string OwnerBusyText(std::string const& ownerName)
{
    return ownerName + " 的相册正在另一个窗口中下载";
}

}  // namespace download
