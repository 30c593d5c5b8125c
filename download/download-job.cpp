#include "download/download-job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/job-control.h"
#include "base/text.h"
#include "download/api-album-downloader.h"
#include "download/browse-album-downloader.h"
#include "download/download-record.h"
#include "download/job-buttons.h"
#include "download/job-context.h"
#include "download/owner-lock.h"
#include "download/request-pacer.h"
#include "shell/control-names.h"
#include "shell/controlled-window.h"
#include "shell/job-file.h"
#include "shell/program-folder.h"
#include "shell/program-state.h"
#include "shell/settings-controls.h"
#include "shell/throttle-countdown.h"
#include "shell/window.h"

namespace download {

namespace controls = app::controls;

namespace {

// The job's end entry: what every album's account adds up to.
std::string SumEntry(JobCounts const& counts, std::size_t albums)
{
    app::PhotoCounts const& photos = counts.photos;
    std::string entry = "本次共" + std::to_string(albums) + "个相册：标明" + std::to_string(photos.stated) +
                        "张照片，本次保存" + std::to_string(photos.saved) + "张，已有记录跳过" +
                        std::to_string(photos.skipped) + "张，失败" + std::to_string(photos.failed) + "张";
    if (photos.alreadySaved > 0)
        entry += "，此前已保存跳过" + std::to_string(photos.alreadySaved) + "张";
    if (counts.throttleWaits > 0)
        entry += "；网站限制访问" + std::to_string(counts.throttleWaits) + "次，均已等待后继续";
    if (counts.albumsFailed > 0)
        entry += "；" + std::to_string(counts.albumsFailed) + "个相册未能下载完整，详见上面的记录";
    return entry + "\r\n\r\n";
}

// The save location failed the job: the album stays not done in the job
// file, which is kept, so the job goes on from there once the cause is gone.
void endHalted(app::Window& window, JobTally const& tally, std::size_t albums)
{
    ShowButtons(window, ButtonState::Idle);
    window.appendLog(SumEntry(tally.counts(), albums));
    window.appendLog("-------下载已停止，下载任务已保存，问题解决后可以继续--------\r\n\r\n");
    window.setText(controls::PhotoCounterLabel, "下载已停止");
    window.messageBox(tally.haltEntry);
}

// One album the job goes through: its address, trimmed title and place in
// the job file.
struct JobEntry {
    std::string address;
    std::string title;
    std::size_t saved = 0;  // index into the job file's albums
};

// The albums a job goes through, and how the log names the chosen ones.
struct JobPlan {
    std::string selected;  // "1、3、"
    std::vector<JobEntry> entries;
};

// A new job names every chosen row, a resumed one the albums it goes on
// with; either goes through the albums of its job file not done yet.
JobPlan PlanOf(JobRequest const& request, app::SavedJob const& saved)
{
    JobPlan plan;
    for (std::size_t i = 0; i < saved.albums.size(); ++i) {
        auto const& album = saved.albums[i];
        if (album.state == app::AlbumState::Done || album.address.empty())
            continue;
        if (request.resumedFrom)
            plan.selected += album.number + "、";
        plan.entries.push_back({album.address, net::Trim(album.title), i});
    }
    if (!request.resumedFrom) {
        for (auto const& album : request.albums)
            plan.selected += album.number + "、";
    }
    return plan;
}

// The request's own mode and size, for a front end that changes neither
// while the job runs.
class FixedChoices : public JobChoices {
public:
    explicit FixedChoices(JobRequest const& request)
        : m_browse(request.browseMode)
        , m_medium(!request.fullSize)
    {
    }
    bool browseMode() override { return m_browse; }
    bool mediumSize() override { return m_medium; }

private:
    bool m_browse;
    bool m_medium;
};

}  // namespace

// One job: its control, its snapshot and its counts, and its worker.
struct Run {
    explicit Run(JobRequest const& jobRequest)
        : request(jobRequest)
        , fixedChoices(jobRequest)
    {
    }

    net::JobControl control;
    JobRequest request;
    JobSnapshot snapshot;
    JobTally tally;
    FixedChoices fixedChoices;
    JobChoices* choices = &fixedChoices;
    std::atomic<bool> ended{false};     // the end step began (buttons idle)
    std::atomic<bool> ranToEnd{false};
    std::atomic<bool> finished{false};  // the worker has returned
    std::atomic<bool> keepJobFile{false};  // stopped by a close or Ctrl-C: the job can be resumed
    std::string runId;                     // written into the job file: only this run removes it
    std::atomic<bool> jobFileKept{false};  // the job file holds this job
    std::vector<std::string> startNotices;  // logged by the worker as it begins
    std::thread worker;

    // Guards the job file's writes and removals against the stop that ends
    // them, and the owner's lock against a next job of the owner taking it over.
    std::mutex fileMutex;
    std::string jobFilePath;                   // empty: no job file is kept
    std::shared_ptr<OwnerLock> ownerLock;      // held until the worker returns

    void work(app::Window& window);
    void downloadAlbums(app::Window& window, app::Window& countdownView);
    // The job's first entries: its start notices, the job file's first
    // write, the chosen albums and how many it goes through.
    void announce(app::Window& window, JobPlan const& plan, app::SavedJob const& saved);
    // Album `index` of the plan, with its states in the job file. False when
    // the job ends there (stopped, or halted by its save location).
    bool downloadAlbum(JobContext& context, JobPlan const& plan, std::size_t index, app::SavedJob& saved);
    // The job went through every album: buttons, sums, the final box.
    void endJob(app::Window& window, std::size_t albums);

    void tell(auto const& say)
    {
        if (snapshot.events)
            say(*snapshot.events);
    }

    enum class FileWrite { Written, Skipped, Failed };
    // Writes the job file unless the job is stopped or keeps none.
    FileWrite writeJobFile(app::SavedJob const& saved);
    // Writes the job file, and logs when it cannot be kept.
    void updateJobFile(app::Window& window, app::SavedJob const& saved);
    [[nodiscard]] std::string keptJobFile();
    // The stop button, in the stop's own step: the job file goes with the
    // job, before a next job can start, and no write of this run follows.
    void stopAndRemoveJobFile();
    // The job ran to its end: its file goes, unless a stop took it already.
    void removeJobFileAtEnd();
    [[nodiscard]] std::shared_ptr<OwnerLock> sharedOwnerLock();
};

Run::FileWrite Run::writeJobFile(app::SavedJob const& saved)
{
    std::lock_guard lock(fileMutex);
    if (jobFilePath.empty() || saved.albums.empty() || control.isStopped())
        return FileWrite::Skipped;
    if (app::WriteJobFile(jobFilePath, saved)) {
        jobFileKept = true;
        return FileWrite::Written;
    }
    // A data folder that is full or not writable: nothing may promise that
    // the job can go on after an interruption.
    app::RemoveJobFile(jobFilePath);
    jobFilePath.clear();
    jobFileKept = false;
    return FileWrite::Failed;
}

std::string Run::keptJobFile()
{
    std::lock_guard lock(fileMutex);
    return jobFilePath;
}

void Run::updateJobFile(app::Window& window, app::SavedJob const& saved)
{
    std::string const path = keptJobFile();
    if (writeJobFile(saved) == FileWrite::Failed)
        window.appendLog("无法保存下载任务（" + path + "），中断后不能继续\r\n\r\n");
}

void Run::stopAndRemoveJobFile()
{
    std::lock_guard lock(fileMutex);
    keepJobFile = false;
    control.stop();
    if (!jobFilePath.empty())
        app::RemoveJobFileOfRun(jobFilePath, runId);
    jobFileKept = false;
}

void Run::removeJobFileAtEnd()
{
    std::lock_guard lock(fileMutex);
    if (!control.isStopped() && !jobFilePath.empty())
        app::RemoveJobFileOfRun(jobFilePath, runId);
}

std::shared_ptr<OwnerLock> Run::sharedOwnerLock()
{
    std::lock_guard lock(fileMutex);
    return ownerLock;
}

struct DownloadJob::Impl {
    explicit Impl(app::Window& w)
        : window(w)
    {
    }

    app::Window& window;
    JobChoices* choices = nullptr;
    JobEvents* events = nullptr;
    std::chrono::milliseconds retryWait{2000};
    ThrottleTiming throttle;
    mutable std::mutex mutex;  // guards `runs` for isRunning() and summary() from any thread
    // Every worker started and not yet joined: a job's worker may still show
    // its final box while the next job runs.
    std::vector<std::unique_ptr<Run>> runs;

    [[nodiscard]] Run* current() const { return runs.empty() ? nullptr : runs.back().get(); }
    [[nodiscard]] bool currentIsActive() const
    {
        auto const* run = current();
        return run != nullptr && !run->ended && !run->control.isStopped();
    }
};

void Run::work(app::Window& window)
{
    app::ControlledWindow guarded(window, control);
    // The countdown of a refusal wait goes on while the job is paused.
    app::ControlledWindow countdownView(window, control, app::ControlledWindow::OnPause::Write);
    auto endByFault = [&](std::string const& what) {
        // Nothing may cross the thread: the job ends here, and the buttons
        // must not be left dead.
        ended = true;
        app::ControlledWindow unpaused(window, control, app::ControlledWindow::OnPause::Write);
        ShowButtons(unpaused, ButtonState::Idle);
        std::string const entry = "下载意外中断（" + what + "），可以重新开始下载";
        if (!control.isStopped())
            tell([&](JobEvents& events) { events.jobEnding({entry}); });
        unpaused.appendLog(entry + "\r\n\r\n");
    };
    try {
        downloadAlbums(guarded, countdownView);
    } catch (std::exception const& fault) {
        endByFault(fault.what());
    } catch (...) {
        endByFault("未知错误");
    }
    tell([&](JobEvents& events) { events.jobEnd({ranToEnd}); });
    // The job file of a stopped job went with the stop. The owner is free
    // for another program once no job of this one holds the lock.
    {
        std::lock_guard lock(fileMutex);
        ownerLock.reset();
    }
    finished = true;
}

void Run::downloadAlbums(app::Window& window, app::Window& countdownView)
{
    RequestPacer pacer(window, countdownView, control, snapshot.requestDelay, snapshot.throttle);
    pacer.setEvents(snapshot.events);
    JobContext context{window, control, snapshot, *choices, tally, pacer};

    app::SavedJob saved = SavedJobOf(request);
    saved.runId = runId;
    JobPlan const plan = PlanOf(request, saved);
    if (request.resumedFrom) {
        window.appendLog("继续上次未完成的下载（" + saved.ownerName + "，已完成" + std::to_string(saved.albumsDone()) +
                         "/" + std::to_string(saved.albums.size()) + "个相册）\r\n\r\n");
    }
    if (control.isStopped())
        return;
    announce(window, plan, saved);
    for (std::size_t j = 0; j < plan.entries.size(); ++j) {
        if (!downloadAlbum(context, plan, j, saved))
            return;
    }
    if (!control.checkpoint())
        return;
    endJob(window, plan.entries.size());
}

void Run::announce(app::Window& window, JobPlan const& plan, app::SavedJob const& saved)
{
    for (auto const& notice : startNotices)
        window.appendLog(notice + "\r\n\r\n");
    if (keptJobFile().empty())
        window.appendLog("无法保存下载任务（" + app::JobFilePath() + "），中断后不能继续\r\n\r\n");
    updateJobFile(window, saved);
    window.appendLog(plan.selected.empty() ? std::string("当前未选择任何相册\r\n\r\n")
                                           : "当前被选择相册编号:" + plan.selected + "\r\n\r\n");
    int const albums = static_cast<int>(plan.entries.size());
    window.setText(controls::AlbumCountLabel, "总共需下载[" + std::to_string(albums) + "]个相册");
    tell([&](JobEvents& events) { events.jobStart({albums}); });
}

bool Run::downloadAlbum(JobContext& context, JobPlan const& plan, std::size_t index, app::SavedJob& saved)
{
    auto& window = context.window;
    int const number = static_cast<int>(index) + 1;
    window.setText(controls::CurrentAlbumLabel, "下载到第[" + std::to_string(number) + "]个相册");
    tell([&](JobEvents& events) { events.albumNumber({number, static_cast<int>(plan.entries.size())}); });
    if (!control.checkpoint())
        return false;
    JobEntry const& entry = plan.entries[index];
    std::string countText = "0";
    std::string address = entry.address;
    std::string title = entry.title;
    auto& album = saved.albums[entry.saved];
    album.state = app::AlbumState::Running;
    updateJobFile(window, saved);
    int const failedBefore = tally.counts().albumsFailed;
    context.album = {};
    context.albumAddress = address;
    // Read per album, so a change of mode takes effect from the next one.
    if (context.choices.browseMode())
        BrowseAlbumDownloader(context, countText, address, title);
    else
        ApiAlbumDownloader(context, countText, address, title);
    tally.change([&](JobCounts& counts) { counts.throttleWaits = context.pacer.throttleWaits(); });
    if (control.isStopped())
        return false;
    if (tally.halted) {
        ended = true;
        tell([&](JobEvents& events) { events.jobEnding({tally.haltEntry}); });
        endHalted(window, tally, plan.entries.size());
        return false;
    }
    album.count = countText;
    album.state = tally.counts().albumsFailed > failedBefore ? app::AlbumState::Failed : app::AlbumState::Done;
    album.account = context.album;
    updateJobFile(window, saved);
    return true;
}

void Run::endJob(app::Window& window, std::size_t albums)
{
    ended = true;
    removeJobFileAtEnd();  // the job ran to its end
    ShowButtons(window, ButtonState::Idle);
    JobCounts const counts = tally.counts();
    // "All done" only when it is: an album or photo that failed is no success.
    bool const failures = counts.albumsFailed > 0 || counts.photos.failed > 0;
    if (counts.albumsAccounted > 0 || failures)
        window.appendLog(SumEntry(counts, albums));
    window.appendLog(failures ? "-------下载结束，有未能下载的相册或照片--------\r\n\r\n"
                              : "-------全部下载完毕--------\r\n\r\n");
    window.setText(controls::PhotoCounterLabel, "下载完成");
    int const full = window.progressMaximum(controls::ProgressBar);
    window.setProgressPosition(controls::ProgressBar, full);
    if (!control.isStopped())
        tell([&](JobEvents& events) { events.progress({full, full}); });
    window.setText(controls::PercentLabel, "100%");
    if (control.isStopped())
        return;
    ranToEnd = true;
    std::string const box = failures ? "下载结束，但有未能下载的相册或照片，详见操作记录" : "全部下载完毕";
    tell([&](JobEvents& events) { events.jobEnding({box}); });
    window.messageBox(box);
}

DownloadJob::DownloadJob(app::Window& window)
    : m_impl(std::make_unique<Impl>(window))
{
}

DownloadJob::~DownloadJob()
{
    // Like a close of the window: an unfinished job stays resumable.
    for (auto const& run : m_impl->runs) {
        std::lock_guard lock(run->fileMutex);
        run->keepJobFile = true;
        run->control.stop();
    }
    join();
}

void DownloadJob::setChoices(JobChoices* choices)
{
    m_impl->choices = choices;
}

void DownloadJob::setEvents(JobEvents* events)
{
    m_impl->events = events;
}

void DownloadJob::setRetryWait(std::chrono::milliseconds wait)
{
    m_impl->retryWait = wait;
}

void DownloadJob::setThrottleTiming(ThrottleTiming const& timing)
{
    m_impl->throttle = timing;
}

StartOutcome DownloadJob::start(JobRequest const& request)
{
    auto& impl = *m_impl;
    if (impl.currentIsActive())
        return StartOutcome::AlreadyRunning;  // the start button is hidden while a job runs

    // One owner, one job. A stopped job of this owner still unwinding here
    // hands its lock on; any other holder is another window or program.
    std::shared_ptr<OwnerLock> ownerLock;
    for (auto const& earlier : impl.runs) {
        if (!ownerLock && earlier->snapshot.ownerKey == request.ownerKey)
            ownerLock = earlier->sharedOwnerLock();
    }
    if (!ownerLock) {
        auto taken = OwnerLock::take(request.ownerKey, request.ownerName);
        if (taken.outcome == OwnerLock::Outcome::Busy)
            return StartOutcome::OwnerBusy;
        ownerLock = std::move(taken.lock);  // none when the folder takes no lock file: run as before
    }

    auto run = std::make_unique<Run>(request);
    run->ownerLock = std::move(ownerLock);
    run->runId = app::NewRunId();
    if (impl.choices)
        run->choices = impl.choices;
    auto& snapshot = run->snapshot;
    snapshot.record = request.record;
    snapshot.dateWindow = request.dateWindow;
    snapshot.captions = request.captions;
    snapshot.windowStart = request.windowStart;
    snapshot.windowEnd = request.windowEnd;
    snapshot.ownerKey = request.ownerKey;
    snapshot.ownerName = request.ownerName;
    snapshot.saveLocation = request.saveLocation;
    snapshot.site = app::ProgramState::instance().site();
    snapshot.retryWait = impl.retryWait;
    snapshot.throttle = impl.throttle;
    snapshot.requestDelay = std::chrono::seconds(std::max(request.politeDelaySeconds, 0));
    snapshot.photosAtOnce = std::clamp(request.photosAtOnce, 1, app::MostPhotosAtOnce);
    // A resumed job never fetches again what it saved before.
    snapshot.skipSavedFiles = request.resumedFrom.has_value();
    snapshot.events = impl.events;

    run->jobFilePath = app::JobFilePath();
    if (!request.resumedFrom) {
        // A job left by another owner's run, or a file we cannot read, is
        // not ours to replace: this job then keeps no file.
        auto const existing = app::ReadJobFile(run->jobFilePath);
        if (existing.outcome == app::JobFileRead::Outcome::Unreadable ||
            (existing.outcome == app::JobFileRead::Outcome::Readable && existing.job.ownerKey != snapshot.ownerKey))
            run->jobFilePath.clear();
    }

    {
        // Said by the worker, in the job's log: a record mended, or one that
        // cannot be kept at all.
        DownloadRecord record(app::ProgramFolder());
        record.ensure(snapshot.ownerKey);
        if (auto const aside = record.takeRepairNotice())
            run->startNotices.push_back("下载记录损坏，已改名为 " + *aside + "，重新建立记录");
        if (!record.isUsable())
            run->startNotices.push_back("无法写入下载记录（" + app::ProgramFolder() + "/" + snapshot.ownerKey +
                                        ".edb），本次下载的照片不会被记下");
    }
    ShowButtons(impl.window, ButtonState::Running);

    Run* const started = run.get();
    {
        // Earlier workers that have returned are joined and let go.
        std::lock_guard lock(impl.mutex);
        std::erase_if(impl.runs, [](auto const& earlier) {
            if (!earlier->finished)
                return false;
            if (earlier->worker.joinable())  // join() may have been called
                earlier->worker.join();
            return true;
        });
        impl.runs.push_back(std::move(run));
    }
    started->worker = std::thread([started, &window = impl.window] { started->work(window); });
    return StartOutcome::Started;
}

void DownloadJob::pause()
{
    auto& window = m_impl->window;
    window.windowStep([&] {
        if (!m_impl->currentIsActive())
            return;
        window.setVisible(controls::StartButton, false);
        window.setVisible(controls::PauseButton, false);
        window.setVisible(controls::ContinueButton, true);
        m_impl->current()->control.pause();
    });
}

void DownloadJob::resume()
{
    auto& window = m_impl->window;
    window.windowStep([&] {
        if (!m_impl->currentIsActive())
            return;
        window.setVisible(controls::StartButton, false);
        window.setVisible(controls::PauseButton, true);
        window.setVisible(controls::ContinueButton, false);
        m_impl->current()->control.resume();
    });
}

void DownloadJob::stop()
{
    stopCurrent(false);
}

void DownloadJob::abandon()
{
    stopCurrent(true);
}

void DownloadJob::stopCurrent(bool keepJobFile)
{
    auto& window = m_impl->window;
    // One step with the worker's writes: none of them lands after this.
    window.windowStep([&] {
        if (!m_impl->currentIsActive())
            return;
        auto& run = *m_impl->current();
        if (keepJobFile) {
            std::lock_guard lock(run.fileMutex);
            run.keepJobFile = true;
            run.control.stop();
        } else {
            // The buttons come back at once, so a next job may start while
            // this worker unwinds: the file must be gone before then.
            run.stopAndRemoveJobFile();
        }
        ShowButtons(window, ButtonState::Idle);
        // A countdown the stop cut short must not stay on show.
        app::ReleaseCountdownLabel(window, CountdownLabel, run.control);
    });
}

bool DownloadJob::isRunning() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->currentIsActive();
}

bool DownloadJob::hasLiveWorker() const
{
    std::lock_guard lock(m_impl->mutex);
    return std::any_of(m_impl->runs.begin(), m_impl->runs.end(), [](auto const& run) { return !run->finished; });
}

void DownloadJob::join()
{
    // Window thread only: `runs` changes only there.
    for (auto const& run : m_impl->runs) {
        if (run->worker.joinable())
            run->worker.join();
    }
    // Keep the last run for summary(); the others are done with.
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->runs.size() > 1)
        m_impl->runs.erase(m_impl->runs.begin(), m_impl->runs.end() - 1);
}

JobSummary DownloadJob::summary() const
{
    std::lock_guard lock(m_impl->mutex);
    JobSummary summary;
    auto const* run = m_impl->current();
    if (run == nullptr)
        return summary;
    static_cast<JobCounts&>(summary) = run->tally.counts();
    summary.ranToEnd = run->ranToEnd;
    summary.halted = run->tally.halted;
    summary.jobFileKept = run->jobFileKept && !run->ranToEnd;
    return summary;
}

}  // namespace download
