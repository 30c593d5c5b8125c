#pragma once

#include <atomic>
#include <climits>
#include <mutex>
#include <string>

#include "shell/job-file.h"

namespace download {

// What a job has counted: its photos, and its albums by how they ended.
struct JobCounts {
    app::PhotoCounts photos;
    int albumsDone = 0;
    int albumsFailed = 0;
    int albumsAccounted = 0;      // albums that ended with their account entry
    int albumsLayoutChanged = 0;  // fewer photos found than the album states (counted failed too)
    int throttleWaits = 0;        // times the site made the job wait
};

// Adds a stated count, which may be anything a page says: the sum stops at
// the largest value instead of wrapping, and a negative count adds nothing.
inline void AddStated(long long& sum, long long stated)
{
    if (stated <= 0)
        return;
    sum = stated > LLONG_MAX - sum ? LLONG_MAX : sum + stated;
}

// A job's counts as its worker adds to them while other threads read them.
class JobTally {
public:
    // Any thread.
    [[nodiscard]] JobCounts counts() const
    {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    // The worker: `change` edits the counts in one go.
    template <typename Change>
    void change(Change&& change)
    {
        std::lock_guard lock(m_mutex);
        change(m_counts);
    }

    std::atomic<bool> closedInterfaceSaid{false};  // the closed album interface is said once per job
    // The save location failed the job (disk full, read-only, gone): the
    // worker ends, the job stays resumable. `haltEntry` is set before
    // `halted`, by the worker only.
    std::atomic<bool> halted{false};
    std::string haltEntry;

private:
    mutable std::mutex m_mutex;
    JobCounts m_counts;
};

}  // namespace download
