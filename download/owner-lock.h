#pragma once

#include <memory>
#include <optional>
#include <string>

namespace download {

// One owner, one job: every job holds its owner's lock for its whole run, so
// a second job of that owner, in this program or another one, does not
// start. The lock is an flock() on "<owner key>.lock" in the program's
// folder, beside the record; the kernel lets it go when the holder's process
// ends, however it ends. The file is never removed (another process may be
// about to lock it); it holds the holder's display name for the others to
// tell.
class OwnerLock {
public:
    enum class Outcome {
        Taken,
        Busy,         // another job of the owner holds it
        Unavailable,  // the lock file cannot be opened (a folder that is not writable): run without one
    };
    struct Take {
        Outcome outcome = Outcome::Unavailable;
        std::shared_ptr<OwnerLock> lock;  // set when Taken
    };

    // Takes the lock of `ownerKey`'s jobs without waiting for it.
    static Take take(std::string const& ownerKey, std::string const& ownerName);

    ~OwnerLock();
    OwnerLock(OwnerLock const&) = delete;
    OwnerLock& operator=(OwnerLock const&) = delete;

private:
    explicit OwnerLock(int fd);
    int m_fd;
};

// The display name a running job of `ownerKey` wrote into the lock it holds
// (its key when it wrote none); nullopt when no job of that owner runs.
// Takes no lock a job could then miss for longer than a moment.
std::optional<std::string> RunningOwnerJob(std::string const& ownerKey);

// ProgramFolder() + "/<owner key>.lock", the key made safe as the record's.
std::string OwnerLockPath(std::string const& ownerKey);

// "<owner> 的相册正在另一个窗口中下载": why a job of that owner did not start.
std::string OwnerBusyText(std::string const& ownerName);

}  // namespace download
