// tervala-cli: lists a user's albums (or one album) and downloads the chosen
// ones, driving the same handlers as the window on a console window.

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
#include "download/owner-lock.h"
#include "net/cookie-store.h"
#include "shell/control-names.h"
#include "shell/program-folder.h"
#include "shell/program-state.h"
#include "shell/settings-controls.h"
#include "shell/settings-file.h"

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

void printRows(app::Window& window, app::console::JsonEventWriter* json)
{
    int const rows = window.rowCount();
    if (json) {
        for (int row = 0; row < rows; ++row)
            json->row(window.cellText(row, controls::NumberColumn), window.cellText(row, controls::TitleColumn),
                      window.cellText(row, controls::AddressColumn));
        return;
    }
    // One line per row with exactly two tabs, whatever the page put in a title.
    auto const cell = [&](int row, int column) { return app::console::TerminalLine(window.cellText(row, column)); };
    for (int row = 0; row < rows; ++row)
        std::printf("%s\t%s\t%s\n", cell(row, controls::NumberColumn).c_str(), cell(row, controls::TitleColumn).c_str(),
                    cell(row, controls::AddressColumn).c_str());
    std::fflush(stdout);
}

// Unticks the rows not named; false (after a message) when a named row
// does not exist.
bool tickChosenRows(app::Window& window, std::set<int> const& chosen)
{
    int const rows = window.rowCount();
    if (!chosen.empty() && *chosen.rbegin() > rows) {
        std::fprintf(stderr, "tervala-cli: --albums names row %d, but only %d album%s listed\n", *chosen.rbegin(), rows,
                     rows == 1 ? " was" : "s were");
        return false;
    }
    for (int row = 0; row < rows; ++row)
        window.setRowCheckState(row, chosen.contains(row + 1) ? 1 : 0);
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

int run(app::console::Options const& options, app::console::Interrupts& interrupts,
        app::console::JsonEventWriter* json)
{
    if (options.showJob)
        return app::console::PrintSavedJob(stdout, stderr);
    applySite(options);
    std::optional<app::SavedJob> saved;
    if (options.resume) {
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
    app::LoadSettingsIntoControls(window, app::ProgramSettings());
    window.setText(controls::VersionLabel, app::VersionText);

    catalogue::Catalogue catalogue(window);
    if (options.sleepSeconds)
        catalogue.overridePoliteDelay(std::chrono::seconds(*options.sleepSeconds));
    download::ThrottleTiming throttle;
    if (options.refusalWaitSeconds)
        throttle.first = std::chrono::seconds(*options.refusalWaitSeconds);
    if (options.refusalTries)
        throttle.waitsPerRequest = *options.refusalTries;
    catalogue.setRefusalLimits(throttle.first, throttle.waitsPerRequest);
    bool listingFailed = false;
    if (saved) {
        app::console::ShowSavedJob(window, *saved);
        for (std::string const& line : app::console::OverrideNotices(options, dest))
            std::fprintf(stderr, "%s\n", line.c_str());
    } else {
        window.setText(controls::AddressBox, options.address);
        if (!catalogue.onGetAlbumsClick())
            return ExitUsage;  // its message is on stderr
        interrupts.whileWaiting([&] { catalogue.stop(); }, [&] { catalogue.join(); });
        window.clearProgressLine();
        if (interrupts.signal() != 0)
            return interrupted(interrupts);
        // Its log says what failed; the rows it did list may still be used.
        listingFailed = catalogue.lastListingFailed();
        if (std::string const notice = app::console::SavedJobNotice(app::ProgramState::instance().selection().ownerKey);
            !notice.empty())
            std::fprintf(stderr, "%s\n", notice.c_str());

        if (options.listOnly) {
            printRows(window, json);
            return listingFailed ? ExitFailures : ExitDone;
        }
        if (listingFailed && window.rowCount() == 0)
            return ExitFailures;
        if (options.albums && !tickChosenRows(window, *options.albums))
            return ExitUsage;
    }

    if (options.browseMode) {
        window.setChecked(controls::BrowseModeBox, *options.browseMode);
        window.setChecked(controls::ApiModeBox, !*options.browseMode);
    }
    if (options.mediumSize) {
        window.setChecked(controls::MediumSizeRadio, *options.mediumSize);
        window.setChecked(controls::FullSizeRadio, !*options.mediumSize);
    }
    window.setText(controls::SaveLocationBox, dest);

    download::JobOverrides overrides;
    overrides.photosAtOnce = options.photosAtOnce;
    if (options.record)
        overrides.recordSetting = *options.record ? "1" : "0";
    overrides.requestDelaySeconds = options.sleepSeconds;
    // Without dates the window has nothing to bound the photos with; a
    // resumed job keeps its own window unless dates are given.
    bool const savedWindow = saved && saved->dateWindow;
    if (options.from || options.to || !saved)
        overrides.dateWindowSetting = options.from || options.to ? "1" : "0";
    window.setDateTime(controls::WindowStartPicker,
                       options.from.value_or(savedWindow ? saved->windowStart : net::DateTime{1970, 1, 1, 0, 0, 0}));
    window.setDateTime(controls::WindowEndPicker,
                       options.to.value_or(savedWindow ? saved->windowEnd : net::DateTime{9999, 12, 31, 23, 59, 59}));

    // Declared first: the job's workers tell it until the job is gone.
    app::console::JobEventFanout events(window, json);
    download::DownloadJob job(window);
    job.setOverrides(overrides);
    job.setThrottleTiming(throttle);
    job.setEvents(&events);
    download::StartOutcome const start = saved ? job.startSaved(*saved) : job.start();
    if (start == download::StartOutcome::OwnerBusy)
        return ownerBusy(saved ? saved->ownerName : app::ProgramState::instance().selection().ownerName);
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
    return summary.photosFailed > 0 || summary.albumsFailed > 0 ? ExitFailures : ExitDone;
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
        json->jobEnd(status);
    return status;
}
