/*
 * Console is the shared gtest fixture: each test gets a sandbox folder and a fake site that
 * already holds user xiaoming with albums 501 and 502, plus helpers that run the CLI binary
 * against that site. spawn puts the site options and the program path in front of the test's
 * arguments and starts the binary with stdin on /dev/null and stdout and stderr in two sandbox
 * files. finish waits for the child and reads both files back, and cli does both in turn.
 * Splitting spawn from finish lets a test signal the child while it runs. useShape sets the site's
 * page shape and the siteShape that the expectation helpers read. Because every run reuses cli.out
 * and cli.err, runs within a test must follow one another.
 */
#pragma once

// tervala-cli as a child process against the fake site: the fixture every
// console test file shares.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/site-shapes.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"
#include "tests/support/test-server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::FakeAlbum;
using testing_support::FakePhoto;
using testing_support::FakeSite;
using testing_support::FakeUser;
using testing_support::NumberedPhotos;
using testing_support::ReadFile;
using testing_support::SiteShape;
using testing_support::WriteFile;

// The API album "600" with three photos: one before 2020-01-01, one inside
// the first half of 2020 and one after it.
inline void AddDatedAlbum(FakeSite& site)
{
    // The three timestamps straddle a 2020-01-01 to 2020-06-30 window: the first falls one second
    // before its start, the third on the day after its end, and only the second lies inside.
    std::vector<FakePhoto> photos = NumberedPhotos("60", 3);
    photos[0].created = "2019-12-31 23:59:59";
    photos[1].created = "2020-03-15 08:00:00";
    photos[2].created = "2020-07-01 00:00:00";
    site.addAlbum({"600", "日期", photos, {}, {}});
}

// Same layout as console_test::CliResult, filled here by finish.
struct CliRun {
    int status = -1;  // exit status; 128 + n when killed by signal n
    std::string out;
    std::string err;
};

class Console : public ::testing::Test {
protected:
    // Each test starts from these two albums of three and two photos. The counts show up in the
    // folder names the tests check, such as 旅行3 and 美食2.
    Console()
    {
        site.addAlbum({"501", "旅行", NumberedPhotos("90", 3), {}, {}});
        site.addAlbum({"502", "美食", NumberedPhotos("80", 2), {}, {}});
        site.addUser({"xiaoming", "小明", {"501", "502"}});
    }

    // The shape of every page the site serves, and of what the tests expect.
    // Today's thumbnails name two image hosts by turns, as the site's do.
    void useShape(SiteShape shape)
    {
        // Kept alongside the site so that mediumTarget, pictureTargets, listPageSize and
        // pictureRequests all judge by the same shape the site serves.
        siteShape = shape;
        site.setShape(shape);
        site.varyImageHosts(shape == SiteShape::Today);
    }

    [[nodiscard]] std::string mediumTarget(std::string const& id) const
    {
        return console_test::MediumTarget(siteShape, id);
    }

    [[nodiscard]] std::vector<std::string> pictureTargets(std::string const& id) const
    {
        return console_test::PictureTargets(siteShape, id);
    }

    // The albums a list page holds.
    [[nodiscard]] int listPageSize() const { return siteShape == SiteShape::Today ? 18 : 16; }

    // The site options every run needs.
    std::vector<std::string> siteArgs() const
    {
        // The fake site's root serves as both the site root and the interface root, so one fake
        // server answers both kinds of request.
        return {"--site-root", site.root(), "--site-domain", site.host(), "--api-root", site.root()};
    }

    // Takes the arguments by value so the insertions leave the caller's vector alone. The final
    // argv is program path, site options, then the test's own arguments. EXPECT_EQ records a
    // failed spawn without stopping the test.
    pid_t spawn(std::vector<std::string> arguments, bool withSite = true)
    {
        if (withSite) {
            auto const extra = siteArgs();
            arguments.insert(arguments.begin(), extra.begin(), extra.end());
        }
        arguments.insert(arguments.begin(), TERVALA_CLI);
        // These pointers point into `arguments`, which lives until posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        int const error = posix_spawn(&pid, TERVALA_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        return pid;
    }

    // status stays -1 if waitpid fails. Otherwise it follows the same 128 + signal rule as
    // console_test's exitStatus.
    CliRun finish(pid_t pid) const
    {
        CliRun run;
        int status = 0;
        if (waitpid(pid, &status, 0) == pid)
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read only after the wait, when the child can no longer write.
        run.out = ReadFile(outFile());
        run.err = ReadFile(errFile());
        return run;
    }

    CliRun cli(std::vector<std::string> arguments, bool withSite = true)
    {
        return finish(spawn(std::move(arguments), withSite));
    }

    // Fixed names: every spawn truncates and rewrites these two files.
    fs::path outFile() const { return sandbox.root() / "cli.out"; }
    fs::path errFile() const { return sandbox.root() / "cli.err"; }
    // Files are expected under dest, then the owner's display name, then the album folder name.
    fs::path albumFolder(std::string const& owner, std::string const& album) const { return dest / owner / album; }

    // A missing folder gives an empty set rather than an error. Only the names of direct entries
    // are collected.
    std::set<std::string> filesIn(fs::path const& folder) const
    {
        std::set<std::string> names;
        if (fs::is_directory(folder))
            for (auto const& entry : fs::directory_iterator(folder))
                names.insert(entry.path().filename().string());
        return names;
    }

    // Counts every picture request the site has recorded so far in this test, across runs. The
    // download tests rely on that running total, for example 5, then 5, then 7.
    int pictureRequests() const
    {
        int count = 0;
        for (auto const& target : site.requests())
            count += console_test::IsPictureRequest(siteShape, target) ? 1 : 0;
        return count;
    }

    testing_support::Sandbox sandbox;
    FakeSite site;
    // Declared after sandbox, so sandbox is built first and its root exists for this initializer.
    // The fixture never creates this folder, which lets tests check that a run left it absent.
    fs::path dest = sandbox.root() / "saved";
    SiteShape siteShape = SiteShape::Original;
};

}  // namespace
