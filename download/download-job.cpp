#include "download/download-job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/job-control.h"
#include "base/text.h"
#include "download/api-album-downloader.h"
#include "download/browse-album-downloader.h"
#include "download/date-window-setting.h"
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
#include "shell/settings-file.h"
#include "shell/settings-keys.h"
#include "shell/throttle-countdown.h"
#include "shell/window.h"

namespace download {

namespace controls = app::controls;
namespace keys = app::keys;

namespace {

// The job's end entry: what every album's account adds up to.
std::string SumEntry(JobTally const& tally, std::size_t albums)
{
    std::string entry = "本次共" + std::to_string(albums) + "个相册：标明" + std::to_string(tally.photosStated) +
                        "张照片，本次保存" + std::to_string(tally.photosSaved) + "张，已有记录跳过" +
                        std::to_string(tally.photosSkipped) + "张，失败" + std::to_string(tally.photosFailed) + "张";
    if (tally.photosAlreadySaved > 0)
        entry += "，此前已保存跳过" + std::to_string(tally.photosAlreadySaved) + "张";
    if (tally.throttleWaits > 0)
        entry += "；网站限制访问" + std::to_string(tally.throttleWaits) + "次，均已等待后继续";
    if (tally.albumsFailed > 0)
        entry += "；" + std::to_string(tally.albumsFailed) + "个相册未能下载完整，详见上面的记录";
    return entry + "\r\n\r\n";
}

// The save location failed the job: the album stays not done in the job
// file, which is kept, so the job goes on from there once the cause is gone.
void endHalted(app::Window& window, JobTally const& tally, std::size_t albums)
{
    ShowButtons(window, ButtonState::Idle);
    window.appendLog(SumEntry(tally, albums));
    window.appendLog("-------下载已停止，下载任务已保存，问题解决后可以继续--------\r\n\r\n");
    window.setText(controls::PhotoCounterLabel, "下载已停止");
    window.messageBox(tally.haltEntry);
}

// One album of the job list: address and trimmed title of a ticked row, and
// its place in the job file.
struct JobEntry {
    std::string address;
    std::string title;
    std::size_t saved = 0;  // index into the job file's albums
};

// The ticked rows, read on the window thread in the step that takes the
// owner: a listing started later cannot change them under the job.
struct TickedRows {
    std::string selected;  // "1、3、" for the log
    std::vector<JobEntry> entries;
    std::vector<app::SavedAlbum> albums;  // for the job file
};

TickedRows ReadTickedRows(app::Window& window)
{
    TickedRows ticked;
    int const rows = window.rowCount();
    for (int row = 0; row < rows; ++row) {
        if (window.rowCheckState(row) != 1)
            continue;
        std::string const number = window.cellText(row, controls::NumberColumn);
        ticked.selected += number + "、";
        std::string address = window.cellText(row, controls::AddressColumn);
        std::string const title = window.cellText(row, controls::TitleColumn);
        if (!address.empty()) {
            ticked.entries.push_back({address, net::Trim(title), ticked.albums.size()});
            ticked.albums.push_back({number, title, std::move(address), "0", app::AlbumState::Waiting, {}});
        }
    }
    return ticked;
}

// The job as the job file tells it, from the window at the job's start.
app::SavedJob SavedJobFrom(app::Window& window, JobSnapshot const& snapshot, std::string const& catalogueAddress)
{
    app::SavedJob job;
    job.catalogueAddress = catalogueAddress;
    job.ownerKey = snapshot.ownerKey;
    job.ownerName = snapshot.ownerName;
    job.browseMode = window.isChecked(controls::BrowseModeBox);
    job.fullSize = window.isChecked(controls::FullSizeRadio);
    job.recordSetting = snapshot.recordSetting;
    job.dateWindow = snapshot.dateWindowSetting == "1";
    job.windowStart = window.dateTime(controls::WindowStartPicker);
    job.windowEnd = window.dateTime(controls::WindowEndPicker);
    job.politeDelaySeconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(snapshot.requestDelay).count());
    job.photosAtOnce = snapshot.photosAtOnce;
    job.saveLocation = window.text(controls::SaveLocationBox);
    return job;
}

}  // namespace

// One job: its control, its snapshot and its counts, and its worker.
struct Run {
    net::JobControl control;
    JobSnapshot snapshot;
    JobTally tally;
    std::atomic<bool> ended{false};     // the end step began (buttons idle)
    std::atomic<bool> ranToEnd{false};
    std::atomic<bool> finished{false};  // the worker has returned
    std::atomic<bool> keepJobFile{false};  // stopped by a close or Ctrl-C: the job can be resumed
    std::optional<app::SavedJob> resumed;  // the job file this job goes on with
    TickedRows ticked;                     // a new job's albums
    std::string runId;                     // written into the job file: only this run removes it
    std::atomic<bool> jobFileKept{false};  // the job file holds this job
    std::vector<std::string> startNotices;  // logged by the worker as it begins
    std::string catalogueAddress;
    std::thread worker;

    // Guards the job file's writes and removals against the stop that ends
    // them, and the owner's lock against a next job of the owner taking it over.
    std::mutex fileMutex;
    std::string jobFilePath;                   // empty: no job file is kept
    std::shared_ptr<OwnerLock> ownerLock;      // held until the worker returns

    void work(app::Window& window);
    void downloadAlbums(app::Window& window, app::Window& countdownView);

    enum class FileWrite { Written, Skipped, Failed };
    // Writes the job file unless the job is stopped or keeps none.
    FileWrite writeJobFile(app::SavedJob const& saved);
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
    JobOverrides overrides;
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
        unpaused.appendLog("下载意外中断（" + what + "），可以重新开始下载\r\n\r\n");
    };
    try {
        downloadAlbums(guarded, countdownView);
    } catch (std::exception const& fault) {
        endByFault(fault.what());
    } catch (...) {
        endByFault("未知错误");
    }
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
    JobContext context{window, control, snapshot, tally, pacer};

    std::string selected;
    std::vector<JobEntry> entries;
    app::SavedJob saved;
    if (resumed) {
        saved = *resumed;
        for (std::size_t i = 0; i < saved.albums.size(); ++i) {
            auto const& album = saved.albums[i];
            if (album.state == app::AlbumState::Done || album.address.empty())
                continue;
            selected += album.number + "、";
            entries.push_back({album.address, net::Trim(album.title), i});
        }
        window.appendLog("继续上次未完成的下载（" + saved.ownerName + "，已完成" + std::to_string(saved.albumsDone()) +
                         "/" + std::to_string(saved.albums.size()) + "个相册）\r\n\r\n");
    } else {
        selected = std::move(ticked.selected);
        entries = std::move(ticked.entries);
        saved = SavedJobFrom(window, snapshot, catalogueAddress);
        saved.albums = std::move(ticked.albums);
    }
    saved.runId = runId;
    if (control.isStopped())
        return;
    std::string const keptFile = [&] {
        std::lock_guard lock(fileMutex);
        return jobFilePath;
    }();
    auto const updateJobFile = [&] {
        if (writeJobFile(saved) == FileWrite::Failed)
            window.appendLog("无法保存下载任务（" + keptFile + "），中断后不能继续\r\n\r\n");
    };
    for (auto const& notice : startNotices)
        window.appendLog(notice + "\r\n\r\n");
    if (keptFile.empty())
        window.appendLog("无法保存下载任务（" + app::JobFilePath() + "），中断后不能继续\r\n\r\n");
    updateJobFile();
    window.appendLog(selected.empty() ? std::string("当前未选择任何相册\r\n\r\n")
                                      : "当前被选择相册编号:" + selected + "\r\n\r\n");
    window.setText(controls::AlbumCountLabel, "总共需下载[" + std::to_string(entries.size()) + "]个相册");

    for (std::size_t j = 0; j < entries.size(); ++j) {
        window.setText(controls::CurrentAlbumLabel, "下载到第[" + std::to_string(j + 1) + "]个相册");
        if (!control.checkpoint())
            return;
        std::string countText = "0";
        std::string address = entries[j].address;
        std::string title = entries[j].title;
        auto& album = saved.albums[entries[j].saved];
        album.state = app::AlbumState::Running;
        updateJobFile();
        int const failedBefore = tally.albumsFailed;
        app::AlbumAccount const before{tally.photosStated, tally.photosSaved,
                                       tally.photosSkipped + tally.photosAlreadySaved, tally.photosFailed};
        context.albumAddress = address;
        // Read per album, so a change of mode takes effect from the next one.
        if (window.isChecked(controls::BrowseModeBox))
            BrowseAlbumDownloader(context, countText, address, title);
        else
            ApiAlbumDownloader(context, countText, address, title);
        tally.throttleWaits = pacer.throttleWaits();
        if (control.isStopped())
            return;
        if (tally.halted) {
            ended = true;
            endHalted(window, tally, entries.size());
            return;
        }
        album.count = countText;
        album.state = tally.albumsFailed > failedBefore ? app::AlbumState::Failed : app::AlbumState::Done;
        album.account = app::AlbumAccount{tally.photosStated - before.stated, tally.photosSaved - before.saved,
                                          tally.photosSkipped + tally.photosAlreadySaved - before.skipped,
                                          tally.photosFailed - before.failed};
        updateJobFile();
    }

    if (!control.checkpoint())
        return;
    ended = true;
    removeJobFileAtEnd();  // the job ran to its end
    ShowButtons(window, ButtonState::Idle);
    // "All done" only when it is: an album or photo that failed is no success.
    bool const failures = tally.albumsFailed > 0 || tally.photosFailed > 0;
    if (tally.albumsAccounted > 0 || failures)
        window.appendLog(SumEntry(tally, entries.size()));
    window.appendLog(failures ? "-------下载结束，有未能下载的相册或照片--------\r\n\r\n"
                              : "-------全部下载完毕--------\r\n\r\n");
    window.setText(controls::PhotoCounterLabel, "下载完成");
    window.setProgressPosition(controls::ProgressBar, window.progressMaximum(controls::ProgressBar));
    window.setText(controls::PercentLabel, "100%");
    if (control.isStopped())
        return;
    ranToEnd = true;
    window.messageBox(failures ? "下载结束，但有未能下载的相册或照片，详见操作记录" : "全部下载完毕");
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

void DownloadJob::setOverrides(JobOverrides const& overrides)
{
    m_impl->overrides = overrides;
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

StartOutcome DownloadJob::start()
{
    return launch(std::nullopt);
}

StartOutcome DownloadJob::startSaved(app::SavedJob const& saved)
{
    return launch(saved);
}

StartOutcome DownloadJob::launch(std::optional<app::SavedJob> const& saved)
{
    auto& impl = *m_impl;
    if (impl.currentIsActive())
        return StartOutcome::AlreadyRunning;  // the start button is hidden while a job runs

    auto const& state = app::ProgramState::instance();
    // The owner and the ticked rows in one window step: a listing clears the
    // rows and stores its owner in a step of its own.
    app::CatalogueSelection selection;
    TickedRows ticked;
    impl.window.windowStep([&] {
        selection = state.selection();
        if (!saved)
            ticked = ReadTickedRows(impl.window);
    });
    std::string const ownerKey = saved ? saved->ownerKey : selection.ownerKey;
    std::string const ownerName = saved ? saved->ownerName : selection.ownerName;

    // One owner, one job. A stopped job of this owner still unwinding here
    // hands its lock on; any other holder is another window or program.
    std::shared_ptr<OwnerLock> ownerLock;
    for (auto const& earlier : impl.runs) {
        if (!ownerLock && earlier->snapshot.ownerKey == ownerKey)
            ownerLock = earlier->sharedOwnerLock();
    }
    if (!ownerLock) {
        auto taken = OwnerLock::take(ownerKey, ownerName);
        if (taken.outcome == OwnerLock::Outcome::Busy)
            return StartOutcome::OwnerBusy;
        ownerLock = std::move(taken.lock);  // none when the folder takes no lock file: run as before
    }

    auto run = std::make_unique<Run>();
    run->ownerLock = std::move(ownerLock);
    run->runId = app::NewRunId();
    run->ticked = std::move(ticked);
    auto& snapshot = run->snapshot;
    auto const settings = app::ProgramSettings();
    // A job resumed from its file keeps what it was started with; the
    // front end's overrides still win.
    snapshot.recordSetting = impl.overrides.recordSetting.value_or(
        saved ? saved->recordSetting : settings.Read(keys::GlobalSection, keys::RecordKey, "0"));
    if (impl.overrides.dateWindowSetting)
        snapshot.dateWindowSetting = *impl.overrides.dateWindowSetting;
    else if (saved)
        snapshot.dateWindowSetting = saved->dateWindow ? "1" : "0";
    else
        snapshot.dateWindowSetting =
            ShownDateWindowSetting(impl.window, settings.Read(keys::GlobalSection, keys::DateWindowKey, "0"));
    snapshot.ownerKey = ownerKey;
    snapshot.ownerName = ownerName;
    snapshot.site = state.site();
    snapshot.retryWait = impl.retryWait;
    snapshot.throttle = impl.throttle;
    int const delaySeconds = impl.overrides.requestDelaySeconds.value_or(
        saved ? saved->politeDelaySeconds : app::PoliteDelaySeconds(settings));
    snapshot.requestDelay = std::chrono::seconds(std::max(delaySeconds, 0));
    int const atOnce = impl.overrides.photosAtOnce.value_or(saved ? saved->photosAtOnce : app::PhotosAtOnce(settings));
    snapshot.photosAtOnce = std::clamp(atOnce, 1, app::MostPhotosAtOnce);
    // A resumed job never fetches again what it saved before.
    snapshot.skipSavedFiles = saved.has_value();
    snapshot.events = impl.events;

    run->resumed = saved;
    run->catalogueAddress = saved ? saved->catalogueAddress : selection.catalogueAddress;
    run->jobFilePath = app::JobFilePath();
    if (!saved) {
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
    summary.ranToEnd = run->ranToEnd;
    summary.albumsDone = run->tally.albumsDone;
    summary.albumsFailed = run->tally.albumsFailed;
    summary.photosSaved = run->tally.photosSaved;
    summary.photosSkipped = run->tally.photosSkipped;
    summary.photosFailed = run->tally.photosFailed;
    summary.photosStated = run->tally.photosStated;
    summary.albumsLayoutChanged = run->tally.albumsLayoutChanged;
    summary.halted = run->tally.halted;
    summary.jobFileKept = run->jobFileKept && !run->ranToEnd;
    summary.throttleWaits = run->tally.throttleWaits;
    return summary;
}

}  // namespace download
