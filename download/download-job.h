#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "download/job-counts.h"
#include "download/job-request.h"
#include "download/request-pacer.h"

namespace app {
class Window;
}

namespace download {

class JobEvents;

// What a finished job counted, for the console's exit status and --json.
struct JobSummary : JobCounts {
    bool ranToEnd = false;     // the end-of-job step ran (not stopped)
    bool halted = false;       // the save location failed (disk full, read-only, gone): the job is kept
    bool jobFileKept = false;  // the job file holds this unfinished job: --resume can go on with it
};

// What start() and startSaved() did.
enum class StartOutcome {
    Started,
    AlreadyRunning,  // a job of this DownloadJob runs (the start button is hidden meanwhile)
    OwnerBusy,       // a job of the same owner runs in another window or program: nothing
                     // started, nothing shown; the front end says OwnerBusyText()
};

// The download job behind 按钮_下载选中 and the pause / continue / stop
// buttons. start(), pause(), resume() and stop() are the click handlers and
// run on the window's thread; the worker is a thread of its own. The
// destructor stops and joins the worker, so nothing touches the window
// after the job is gone; a worker already showing its final message box is
// waited for, so the window must let that box return when it closes.
class DownloadJob {
public:
    explicit DownloadJob(app::Window& window);
    ~DownloadJob();
    DownloadJob(DownloadJob const&) = delete;
    DownloadJob& operator=(DownloadJob const&) = delete;

    // Window thread, before start(): where the job reads the mode and size
    // while it runs; null: they stay as the request says. `choices` must
    // outlive the job's workers.
    void setChoices(JobChoices* choices);
    // Window thread, before start(): where the job's events go; null: nowhere.
    // The sink must outlive the job's workers.
    void setEvents(JobEvents* events);
    // The wait after a page that could not be read (2 s); tests shorten it.
    void setRetryWait(std::chrono::milliseconds wait);
    // The waits after the site refuses (30 s doubling to 10 min, counted
    // down in seconds); tests shorten them.
    void setThrottleTiming(ThrottleTiming const& timing);

    // Starts the job `request` asks for. Its job file (shell/job-file.h) is
    // kept while it runs, unless a job file of another owner's unfinished
    // job is there (or one that cannot be read), which is left alone. A
    // resumed job goes on with the albums not done, from their first page.
    // The job holds its owner's lock (download/owner-lock.h) until its
    // worker returns.
    StartOutcome start(JobRequest const& request);
    void pause();
    void resume();
    // The stop button: the job ends and its job file with it, before the
    // handler returns; a job started next keeps its own file.
    void stop();
    // Closing the window, Ctrl-C: the job ends and its job file stays, so it
    // can be resumed. The destructor does the same.
    void abandon();

    // From start() until the job's end step puts the buttons idle, or a stop.
    // Any thread.
    [[nodiscard]] bool isRunning() const;
    // A worker thread has not yet returned (it may still call the window,
    // even after a stop). Any thread.
    [[nodiscard]] bool hasLiveWorker() const;
    // Waits until every worker has ended (after its final message box).
    // Window thread only.
    void join();
    // The counts of the last job; complete once it has ended. Any thread.
    [[nodiscard]] JobSummary summary() const;

private:
    void stopCurrent(bool keepJobFile);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace download
