// Whole album downloads by tervala-cli from the loopback fake site, side by
// side with curl fetching the same pictures, each figure the median of
// interleaved turns (A, B, A, B ...) with its min and max, so a figure
// means the same from one run to the next on a noisy machine:
//   no latency: -j1 against curl -K, -j4 against curl --parallel-max 4;
//   20 ms per picture (a far image host): -j1 against curl -K, -j4 against
//   curl --parallel-max 4 and against curl -K;
//   a rerun with every photo recorded: the time per skipped photo against
//   the time per fetched photo;
//   peak memory for an album of 100 and of 5,000 photos, -j1 and -j4.
// Usage: bench-download [photos, default 5000] [latency photos, default 1000]
//                       [photo bytes, default 30720] [turns, default 5]
//        bench-download --serve PHOTOS   serves one such album and prints the
//                       tervala-cli command that fetches it, for a profiler,
//                       until its standard input closes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fake-site.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs a command with its own program folder; wall time and peak memory.
ChildRun runChild(std::vector<std::string> const& command, fs::path const& dataHome)
{
    fs::create_directories(dataHome / "xdg");
    fs::create_directories(dataHome / "home");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*entry, "HOME=", 5) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back("XDG_DATA_HOME=" + (dataHome / "xdg").string());
    environment.push_back("HOME=" + (dataHome / "home").string());

    auto pointers = [](std::vector<std::string> const& texts) {
        std::vector<char*> out;
        for (auto const& text : texts)
            out.push_back(const_cast<char*>(text.c_str()));
        out.push_back(nullptr);
        return out;
    };
    auto argv = pointers(command);
    auto envp = pointers(environment);

    // The children's log and messages are not the bench's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);

    ChildRun run;
    auto const start = Clock::now();
    pid_t pid = 0;
    int const spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::size_t filesUnder(fs::path const& folder)
{
    std::size_t count = 0;
    std::error_code error;
    for (auto const& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            ++count;
    }
    return count;
}

[[noreturn]] void fail(std::string const& what)
{
    std::fprintf(stderr, "bench-download: %s\n", what.c_str());
    std::exit(1);
}

// One way of fetching an album: its command, and what it must leave.
struct Contender {
    std::string name;
    std::vector<std::string> command;
    fs::path output;          // emptied before each turn (unless kept)
    std::size_t files = 0;    // .jpg files it must leave there
    fs::path dataHome;        // its program folder's home
    bool keepState = false;   // the rerun: output and record stay
};

double timedTurn(Contender const& contender)
{
    if (!contender.keepState) {
        fs::remove_all(contender.output);
        fs::remove_all(contender.dataHome);
    }
    fs::create_directories(contender.output);
    auto const run = runChild(contender.command, contender.dataHome);
    if (!run.ok || filesUnder(contender.output) != contender.files)
        fail(contender.name + " failed (" + std::to_string(filesUnder(contender.output)) + " of " +
             std::to_string(contender.files) + " files)");
    return run.seconds;
}

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Spread spread{values[values.size() / 2], values.front(), values.back()};
    if (values.size() % 2 == 0)
        spread.median = (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    return spread;
}

struct PairResult {
    Spread ours;
    Spread baseline;
    Spread ratio;
};

// Interleaved turns; which side goes first alternates, so a slow spell of
// the machine falls on both.
PairResult comparePair(Contender const& ours, Contender const& baseline, int turns)
{
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> ratios;
    for (int turn = 0; turn < turns; ++turn) {
        double ta = 0;
        double tb = 0;
        if (turn % 2 == 0) {
            ta = timedTurn(ours);
            tb = timedTurn(baseline);
        } else {
            tb = timedTurn(baseline);
            ta = timedTurn(ours);
        }
        a.push_back(ta);
        b.push_back(tb);
        ratios.push_back(ta / tb);
    }
    return {spreadOf(a), spreadOf(b), spreadOf(ratios)};
}

void printPair(char const* title, Contender const& ours, Contender const& baseline, PairResult const& result,
               char const* goal)
{
    std::printf("  %s\n", title);
    std::printf("    %-44s median %7.3f s  (min %.3f, max %.3f)\n", baseline.name.c_str(), result.baseline.median,
                result.baseline.min, result.baseline.max);
    std::printf("    %-44s median %7.3f s  (min %.3f, max %.3f)\n", ours.name.c_str(), result.ours.median,
                result.ours.min, result.ours.max);
    std::printf("    ratio                                        median %7.2f    (min %.2f, max %.2f)  goal %s\n",
                result.ratio.median, result.ratio.min, result.ratio.max, goal);
}

// curl's configuration: every medium picture of the album, one process.
fs::path writeCurlList(fs::path const& scratch, testing_support::FakeSite const& site, std::string const& prefix,
                       int photos, fs::path const& output)
{
    fs::path const list = scratch / ("curl-" + prefix + "-" + std::to_string(photos) + ".txt");
    std::ofstream out(list);
    for (int i = 1; i <= photos; ++i) {
        std::string const id = prefix + std::to_string(i);
        out << "url = \"" << site.root() << "/view/photo/photo/public/p" << id << ".jpg\"\n"
            << "output = \"" << (output / (id + ".jpg")).string() << "\"\n";
    }
    return list;
}

Contender curlContender(fs::path const& list, fs::path const& output, int photos, int parallel, fs::path const& home)
{
    std::vector<std::string> command{"curl", "-s", "-S", "--fail"};
    std::string name = "curl -K";
    if (parallel > 1) {
        command.insert(command.end(), {"--parallel", "--parallel-max", std::to_string(parallel)});
        name = "curl --parallel --parallel-max " + std::to_string(parallel) + " -K";
    }
    command.insert(command.end(), {"-K", list.string()});
    return {name, command, output, static_cast<std::size_t>(photos), home};
}

Contender cliContender(testing_support::FakeSite const& site, std::string const& album, int photos, int parallel,
                       bool record, fs::path const& output, fs::path const& home)
{
    std::vector<std::string> command{TERVALA_CLI, "-q", record ? "--record" : "--no-record", "-m", "browse", "-s",
                                     "medium", "-d", output.string(), "--site-root", site.root(), "--site-domain",
                                     site.host(), "--api-root", site.root()};
    if (parallel > 1)
        command.insert(command.end(), {"-j", std::to_string(parallel)});
    command.push_back(album);
    std::string name = "tervala-cli -j" + std::to_string(parallel);
    if (record)
        name += " (record on)";
    return {name, command, output, static_cast<std::size_t>(photos), home};
}

// Whether this tervala-cli fetches several photos at once.
bool cliHasParallel()
{
    std::string const probe = std::string(TERVALA_CLI) + " --help 2>&1 | grep -q -- --parallel";
    return std::system(probe.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--serve") {
        testing_support::FakeSite site(30);
        int const count = std::max(1, std::atoi(argv[2]));
        site.addAlbum({"1001", "timed", testing_support::NumberedPhotos("3", count, 30720), {}, {}});
        auto const command = cliContender(site, site.albumAddress("1001"), count, 1, false, "OUT", "HOME").command;
        for (auto const& word : command)
            std::printf("%s ", word.c_str());
        std::printf("\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    int const photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    int const latencyPhotos = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    std::size_t const bytes = argc > 3 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))) : 30720;
    int const turns = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    bool const parallel = cliHasParallel();

    char scratchTemplate[] = "/tmp/tervala-bench-download-XXXXXX";
    if (mkdtemp(scratchTemplate) == nullptr)
        fail("no scratch folder");
    fs::path const scratch = scratchTemplate;
    fs::path const out = scratch / "out";
    fs::path const home = scratch / "home";

    testing_support::FakeSite site(5);
    site.addAlbum({"1001", "timed", testing_support::NumberedPhotos("3", photos, bytes), {}, {}});
    site.addAlbum({"1002", "small", testing_support::NumberedPhotos("4", 100, bytes), {}, {}});
    site.addAlbum({"1003", "large", testing_support::NumberedPhotos("5", 5000, bytes), {}, {}});
    testing_support::FakeSite far(5);
    far.delayPictures(std::chrono::milliseconds(20));
    far.addAlbum({"2001", "far", testing_support::NumberedPhotos("6", latencyPhotos, bytes), {}, {}});

    std::printf("download: browse mode, medium size, %zu-byte photos, loopback; %d interleaved turns each\n", bytes,
                turns);
    if (!parallel)
        std::printf("  (this tervala-cli has no -j: the several-at-once figures are left out)\n");

    // No latency.
    auto const list = writeCurlList(scratch, site, "3", photos, out);
    auto const cli1 = cliContender(site, site.albumAddress("1001"), photos, 1, false, out, home);
    auto const curl1 = curlContender(list, out, photos, 1, home);
    auto const plain = comparePair(cli1, curl1, turns);
    printPair(("no latency, " + std::to_string(photos) + " photos").c_str(), cli1, curl1, plain, "<= 1.05");
    if (parallel) {
        auto const cli4 = cliContender(site, site.albumAddress("1001"), photos, 4, false, out, home);
        auto const curl4 = curlContender(list, out, photos, 4, home);
        printPair("no latency, 4 at once", cli4, curl4, comparePair(cli4, curl4, turns), "<= 1.1");
    }

    // A far image host.
    auto const farList = writeCurlList(scratch, far, "6", latencyPhotos, out);
    auto const farCli1 = cliContender(far, far.albumAddress("2001"), latencyPhotos, 1, false, out, home);
    auto const farCurl1 = curlContender(farList, out, latencyPhotos, 1, home);
    std::string const farTitle = "20 ms per picture, " + std::to_string(latencyPhotos) + " photos";
    printPair(farTitle.c_str(), farCli1, farCurl1, comparePair(farCli1, farCurl1, turns), "<= 1.05");
    if (parallel) {
        auto const farCli4 = cliContender(far, far.albumAddress("2001"), latencyPhotos, 4, false, out, home);
        auto const farCurl4 = curlContender(farList, out, latencyPhotos, 4, home);
        printPair((farTitle + ", 4 at once").c_str(), farCli4, farCurl4, comparePair(farCli4, farCurl4, turns),
                  "<= 1.1");
        printPair((farTitle + ", 4 at once against one at a time").c_str(), farCli4, farCurl1,
                  comparePair(farCli4, farCurl1, turns), "<= 0.3");
    }

    // The rerun: every photo recorded and on disk.
    {
        fs::path const keptOut = scratch / "kept";
        fs::path const keptHome = scratch / "kept-home";
        auto first = cliContender(site, site.albumAddress("1001"), photos, 1, true, keptOut, keptHome);
        timedTurn(first);
        auto rerun = first;
        rerun.keepState = true;
        rerun.name = "tervala-cli -j1 rerun, all recorded";
        std::vector<double> times;
        for (int turn = 0; turn < turns; ++turn)
            times.push_back(timedTurn(rerun));
        auto const skipped = spreadOf(times);
        double const perSkipped = skipped.median / photos * 1e6;
        double const perFetched = plain.ours.median / photos * 1e6;
        std::printf("  rerun with every photo recorded, %d photos\n", photos);
        std::printf("    per skipped photo %8.1f us  (min %.1f, max %.1f); per fetched photo %8.1f us; ratio %.3f\n",
                    perSkipped, skipped.min / photos * 1e6, skipped.max / photos * 1e6, perFetched,
                    perSkipped / perFetched);
    }

    // Peak memory does not grow with the album.
    std::printf("  peak memory\n");
    for (int at : parallel ? std::vector<int>{1, 4} : std::vector<int>{1}) {
        long peak[2] = {0, 0};
        char const* const albums[2] = {"1002", "1003"};
        std::size_t const counts[2] = {100, 5000};
        for (int i = 0; i < 2; ++i) {
            auto contender = cliContender(site, site.albumAddress(albums[i]), static_cast<int>(counts[i]), at, false,
                                          out, home);
            fs::remove_all(out);
            fs::remove_all(home);
            // Through time(1): the spawned child's own count would include
            // this bench's memory, which it starts out sharing.
            fs::path const report = scratch / "peak.txt";
            std::vector<std::string> command{"/usr/bin/time", "-f", "%M", "-o", report.string()};
            command.insert(command.end(), contender.command.begin(), contender.command.end());
            auto run = runChild(command, home);
            if (!run.ok)
                fail(contender.name + " failed on album " + albums[i]);
            std::ifstream(report) >> run.peakKilobytes;
            peak[i] = run.peakKilobytes;
        }
        std::printf("    -j%d: 100 photos %6.1f MB, 5000 photos %6.1f MB, ratio %.2f  goal <= 1.10\n", at,
                    static_cast<double>(peak[0]) / 1024.0, static_cast<double>(peak[1]) / 1024.0,
                    static_cast<double>(peak[1]) / static_cast<double>(std::max(1L, peak[0])));
    }
    fs::remove_all(scratch);
    return 0;
}
