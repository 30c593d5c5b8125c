// tervala-cli: lists a user's albums (or one album) and downloads the chosen
// ones: the listing fills a console window's rows as it fills the window's,
// and the job starts from a request built from the options.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/job-control.h"
#include "catalogue/address-check.h"
#include "catalogue/catalogue.h"
#include "cli/check-site.h"
#include "cli/console-window.h"
#include "cli/interrupts.h"
#include "cli/job-event-fanout.h"
#include "cli/json-events.h"
#include "cli/login-cookies.h"
#include "cli/options.h"
#include "cli/saved-job-command.h"
#include "cli/terminal-text.h"
#include "download/download-job.h"
#include "download/download-record.h"
#include "download/owner-lock.h"
#include "download/window-request.h"
#include "net/cookie-store.h"
#include "shell/control-names.h"
#include "shell/program-folder.h"
#include "shell/program-state.h"
#include "shell/settings-file.h"
#include "shell/settings-keys.h"

namespace controls = app::controls;

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailures = 1;
constexpr int ExitUsage = 2;

int usageError(std::string const& problem)
{
    std::fprintf(stderr, "tervala-cli: %s\nTry 'tervala-cli --help'.\n", problem.c_str());
    return ExitUsage;
}

// A job of the owner runs in another window or program: this one does not start.
int ownerBusy(std::string const& ownerName)
{
    std::fprintf(stderr, "tervala-cli: %s\n", app::console::TerminalLine(download::OwnerBusyText(ownerName)).c_str());
    return ExitFailures;
}

int interrupted(app::console::Interrupts const& interrupts)
{
    return 128 + interrupts.signal();
}

void applySite(app::console::Options const& options)
{
    app::SiteConfig site = app::ProgramState::instance().site();
    if (options.siteRoot)
        site.siteWebRoot = *options.siteRoot;
    if (options.siteDomain)
        site.siteDomain = *options.siteDomain;
    if (options.apiRoot)
        site.siteApiRoot = *options.apiRoot;
    app::ProgramState::instance().setSite(site);
}

// The save location as an absolute folder path without a trailing "/".
std::string saveLocation(std::string const& dest, std::string& problem)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(dest.empty() ? "." : dest, error);
    if (error) {
        problem = "cannot use '" + dest + "' as the save location: " + error.message();
        return {};
    }
    path = path.lexically_normal();
    if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
        problem = "the save location '" + path.string() + "' is not a folder";
        return {};
    }
    std::string text = path.string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

void printRows(std::vector<catalogue::ListedRow> const& rows, app::console::JsonEventWriter* json)
{
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::string const number = std::to_string(row + 1);
        if (json) {
            json->row(number, rows[row].title, rows[row].address, rows[row].countText, rows[row].newPhotos);
            continue;
        }
        // One line per row with exactly two tabs, whatever the page put in a title.
        using app::console::TerminalLine;
        std::printf("%s\t%s\t%s\n", number.c_str(), TerminalLine(rows[row].title).c_str(),
                    TerminalLine(rows[row].address).c_str());
    }
    std::fflush(stdout);
}

// What the record holds per album, for the listing to show what is new:
// nothing while the record is off for this run.
catalogue::RecordedPhotos recordReader(app::console::Options const& options)
{
    bool const on = options.record.value_or(
        app::ProgramSettings().Read(app::keys::GlobalSection, app::keys::RecordKey, "0") == "1");
    if (!on)
        return {};
    return [](std::string const& ownerKey) { return download::RecordedPhotosPerAlbum(app::ProgramFolder(), ownerKey); };
}

// False (after a message) when --albums names a row that does not exist.
bool chosenRowsExist(app::Window& window, std::optional<std::set<int>> const& chosen)
{
    int const rows = window.rowCount();
    if (chosen && !chosen->empty() && *chosen->rbegin() > rows) {
        std::fprintf(stderr, "tervala-cli: --albums names row %d, but only %d album%s listed\n", *chosen->rbegin(), rows,
                     rows == 1 ? " was" : "s were");
        return false;
    }
    return true;
}

// --check-site: the site's first pages read once each, nothing downloaded.
int checkSite(app::console::Options const& options, app::console::Interrupts& interrupts)
{
    applySite(options);
    if (std::string loginProblem; !app::console::LoadLoginCookies(options, loginProblem)) {
        std::fprintf(stderr, "tervala-cli: %s\n", loginProblem.c_str());
        return ExitUsage;
    }
    net::JobControl control;
    int status = ExitDone;
    interrupts.whileWaiting([&] { control.stop(); },
                            [&] { status = app::console::CheckSite(options.checkSite, options.json, stdout, stderr,
                                                                   &control); });
    return interrupts.signal() != 0 ? interrupted(interrupts) : status;
}

// A resumed job's file, read for --resume; an exit status when the run
// ends here.
std::optional<int> loadResumedJob(std::optional<app::SavedJob>& saved)
{
    app::SavedJob job;
    switch (app::console::LoadSavedJob(stderr, job)) {
    case app::console::SavedJobLoad::None:
        std::fputs("tervala-cli: 没有未完成的下载可以继续\n", stderr);
        return ExitUsage;
    case app::console::SavedJobLoad::Unreadable: return ExitUsage;  // told on stderr
    case app::console::SavedJobLoad::Found: saved = std::move(job); break;
    }
    if (download::RunningOwnerJob(saved->ownerKey))
        return ownerBusy(saved->ownerName);
    return std::nullopt;
}

// Everything before the site is asked: the job to resume, whether its owner
// is busy, the login. An exit status when the run ends here.
std::optional<int> prepare(app::console::Options const& options, std::optional<app::SavedJob>& saved)
{
    if (options.resume) {
        if (auto const status = loadResumedJob(saved))
            return status;
    } else if (!options.listOnly && !options.loginStatus) {
        // Told before the listing, which would only cost the site requests.
        std::string const domain = app::ProgramState::instance().site().siteDomain;
        auto const checked = catalogue::CheckAlbumAddress(options.address, domain);
        if (checked.form != catalogue::AddressForm::Refused) {
            if (auto const holder = download::RunningOwnerJob(checked.ownerKey))
                return ownerBusy(*holder);
        }
    }
    if (std::string loginProblem; !app::console::LoadLoginCookies(options, loginProblem)) {
        std::fprintf(stderr, "tervala-cli: %s\n", loginProblem.c_str());
        return ExitUsage;
    }
    if (options.loginStatus) {
        app::console::PrintLoginStatus(stdout, app::ProgramState::instance().site().siteDomain);
        return ExitDone;
    }
    return std::nullopt;
}

// The site's refusal waits, as the options set them for the listing and the job.
download::ThrottleTiming throttleTiming(app::console::Options const& options)
{
    download::ThrottleTiming throttle;
    if (options.refusalWaitSeconds)
        throttle.first = std::chrono::seconds(*options.refusalWaitSeconds);
    if (options.refusalTries)
        throttle.waitsPerRequest = *options.refusalTries;
    return throttle;
}

// The albums of the address into the window's rows, and the chosen ones of
// them; or an exit status when the run ends here (--list ends it).
struct Listed {
    std::optional<int> exitStatus;
    std::vector<app::SavedAlbum> albums;
    bool failed = false;  // the listing failed; the rows it did list may still be used
};

Listed listAlbums(app::console::Options const& options, app::console::ConsoleWindow& window,
                  download::ThrottleTiming const& throttle, app::console::Interrupts& interrupts,
                  app::console::JsonEventWriter* json)
{
    Listed listed;
    catalogue::Catalogue catalogue(window);
    if (options.sleepSeconds)
        catalogue.overridePoliteDelay(std::chrono::seconds(*options.sleepSeconds));
    catalogue.setRefusalLimits(throttle.first, throttle.waitsPerRequest);
    catalogue.setRecordReader(recordReader(options));
    window.setText(controls::AddressBox, options.address);
    if (!catalogue.onGetAlbumsClick()) {
        listed.exitStatus = ExitUsage;  // its message is on stderr
        return listed;
    }
    interrupts.whileWaiting([&] { catalogue.stop(); }, [&] { catalogue.join(); });
    window.clearProgressLine();
    if (interrupts.signal() != 0) {
        listed.exitStatus = interrupted(interrupts);
        return listed;
    }
    // Its log says what failed.
    listed.failed = catalogue.lastListingFailed();
    if (std::string const notice = app::console::SavedJobNotice(app::ProgramState::instance().selection().ownerKey);
        !notice.empty())
        std::fprintf(stderr, "%s\n", notice.c_str());

    auto const rows = catalogue.rows();
    if (options.listOnly) {
        printRows(rows, json);
        listed.exitStatus = listed.failed ? ExitFailures : ExitDone;
    } else if (listed.failed && window.rowCount() == 0) {
        listed.exitStatus = ExitFailures;
    } else if (!chosenRowsExist(window, options.albums)) {
        listed.exitStatus = ExitUsage;
    } else {
        // --albums names rows by their place in the list; without it, the
        // rows the listing ticked. --only-new keeps those that may hold new photos.
        listed.albums = download::AlbumsOfRows(window, [&](int row) {
            bool const chosen = options.albums ? options.albums->contains(row + 1) : window.rowCheckState(row) == 1;
            auto const at = static_cast<std::size_t>(row);
            return chosen && (!options.onlyNew || at >= rows.size() || catalogue::MayHoldNewPhotos(rows[at]));
        });
    }
    return listed;
}

// The job the options ask for: a new one on the listed albums, or the saved
// one, each with what the command line sets instead.
download::JobRequest jobRequest(app::console::Options const& options, std::optional<app::SavedJob> const& saved,
                                std::vector<app::SavedAlbum> albums, std::string const& dest)
{
    download::JobRequest request =
        saved ? download::RequestFromSavedJob(*saved) : download::RequestFromSettings(app::ProgramSettings());
    if (!saved) {
        auto const selection = app::ProgramState::instance().selection();
        request.catalogueAddress = selection.catalogueAddress;
        request.ownerKey = selection.ownerKey;
        request.ownerName = selection.ownerName;
        request.albums = std::move(albums);
    }
    if (options.browseMode)
        request.browseMode = *options.browseMode;
    if (options.mediumSize)
        request.fullSize = !*options.mediumSize;
    if (options.record)
        request.record = *options.record;
    if (options.sleepSeconds)
        request.politeDelaySeconds = *options.sleepSeconds;
    if (options.photosAtOnce)
        request.photosAtOnce = *options.photosAtOnce;
    if (options.captions)
        request.captions = *options.captions;
    request.saveLocation = dest;
    // Without dates nothing bounds the photos; a resumed job keeps its own
    // window unless dates are given.
    bool const savedWindow = saved && saved->dateWindow;
    if (options.from || options.to || !saved)
        request.dateWindow = options.from || options.to;
    request.windowStart = options.from.value_or(savedWindow ? saved->windowStart : net::DateTime{1970, 1, 1, 0, 0, 0});
    request.windowEnd = options.to.value_or(savedWindow ? saved->windowEnd : net::DateTime{9999, 12, 31, 23, 59, 59});
    return request;
}

// Runs the job to its end or to an interrupt; the exit status.
int runJob(download::JobRequest const& request, app::console::ConsoleWindow& window,
           download::ThrottleTiming const& throttle, app::console::Interrupts& interrupts,
           app::console::JsonEventWriter* json, bool listingFailed)
{
    // Declared first: the job's workers tell it until the job is gone.
    app::console::JobEventFanout events(window, json);
    download::DownloadJob job(window);
    job.setThrottleTiming(throttle);
    job.setEvents(&events);
    if (job.start(request) == download::StartOutcome::OwnerBusy)
        return ownerBusy(request.ownerName);
    // Ctrl-C keeps the job file, so --resume can go on with it.
    interrupts.whileWaiting([&] { job.abandon(); }, [&] { job.join(); });
    window.clearProgressLine();
    download::JobSummary const summary = job.summary();
    if (json)
        json->noteSummary(summary);
    // Only a job file that holds this job may be promised to --resume.
    bool const kept = summary.jobFileKept;
    if (interrupts.signal() != 0 && !summary.ranToEnd) {
        std::fputs(kept ? "tervala-cli: 已中断，下载任务已保存，用 tervala-cli --resume 继续\n"
                        : "tervala-cli: 已中断，下载任务未能保存，下次需要重新开始\n",
                   stderr);
        return interrupted(interrupts);
    }
    if (summary.halted && kept)
        std::fputs("tervala-cli: 下载任务已保存，问题解决后用 tervala-cli --resume 继续\n", stderr);
    if (!summary.ranToEnd || listingFailed)
        return ExitFailures;
    return summary.photos.failed > 0 || summary.albumsFailed > 0 ? ExitFailures : ExitDone;
}

int run(app::console::Options const& options, app::console::Interrupts& interrupts,
        app::console::JsonEventWriter* json)
{
    if (options.showJob)
        return app::console::PrintSavedJob(stdout, stderr);
    applySite(options);
    std::optional<app::SavedJob> saved;
    if (auto const status = prepare(options, saved))
        return *status;
    std::string problem;
    // A resumed job keeps its save location unless -d names one.
    std::string const dest = saved && options.dest.empty() ? saved->saveLocation : saveLocation(options.dest, problem);
    if (!problem.empty())
        return usageError(problem);

    bool const progressLine = !options.quiet && isatty(STDERR_FILENO) == 1;
    // With --json the log's texts give way to the events on stdout.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> const nowhere(json ? std::fopen("/dev/null", "w") : nullptr,
                                                                  [](std::FILE* file) { return file ? std::fclose(file) : 0; });
    app::console::ConsoleWindow window(nowhere ? nowhere.get() : stdout, stderr, progressLine, !options.quiet);
    if (json)
        window.onVerificationOffer([json](std::string const& address) { json->verification(address); });

    download::ThrottleTiming const throttle = throttleTiming(options);
    Listed listed;
    if (saved) {
        for (std::string const& line : app::console::OverrideNotices(options, dest))
            std::fprintf(stderr, "%s\n", line.c_str());
    } else {
        listed = listAlbums(options, window, throttle, interrupts, json);
        if (listed.exitStatus)
            return *listed.exitStatus;
    }
    return runJob(jobRequest(options, saved, std::move(listed.albums), dest), window, throttle, interrupts, json,
                  listed.failed);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> const arguments(argv + 1, argv + argc);
    app::console::ParseResult const parsed = app::console::ParseOptions(arguments);
    if (!parsed.error.empty())
        return usageError(parsed.error);
    if (parsed.options.help) {
        std::fputs(app::console::UsageText, stdout);
        return ExitDone;
    }
    if (parsed.options.version) {
        std::printf("tervala-cli %s\n", app::VersionText);
        return ExitDone;
    }
    if (!app::ProgramFolderKnown()) {
        std::fputs("tervala-cli: no folder for the settings and download records: neither XDG_DATA_HOME nor HOME is "
                   "set and the user database names no home folder; set HOME and try again\n",
                   stderr);
        return ExitUsage;
    }
    app::console::Interrupts interrupts;
    if (!parsed.options.checkSite.empty())
        return checkSite(parsed.options, interrupts);
    std::unique_ptr<app::console::JsonEventWriter> const json =
        parsed.options.json ? std::make_unique<app::console::JsonEventWriter>(stdout) : nullptr;
    int const status = run(parsed.options, interrupts, json.get());
    if (json)
        json->lastLine(status);
    return status;
}
