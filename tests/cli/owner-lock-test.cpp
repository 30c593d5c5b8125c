// Two programs on one owner: while a run downloads a user's albums, a second
// run for that user (plain or --resume) does not start and says so, --job
// says the job is under way, and a run killed outright leaves no lock.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/owner-lock.h"
#include "shell/program-folder.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

// The child gets this process's environment through posix_spawn, so it sees the same variables as
// the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::FakePhoto;
using testing_support::FakeSite;
using testing_support::NumberedPhotos;
using testing_support::ReadFile;

struct Ended {
    // Stays -1 when waitpid does not report the child, for example when spawn returned -1. Killed
    // by SIGKILL (9) gives 137, the same value a shell reports.
    int status = -1;  // exit status; 128 + n when killed by signal n
    std::string out;
    std::string err;
};

// The constructor gives the fake site two owners. xiaoming's two albums hold the photos of spring
// and summer, and dawei has one album of two photos. This lets a test tell a second run of the
// same owner apart from a run of another owner.
class OwnerLockConsole : public ::testing::Test {
protected:
    OwnerLockConsole()
    {
        // spring and summer are declared after site, but the constructor body runs only after
        // every member is initialised, so they are already filled here.
        site.addAlbum({"501", "旅行", spring, {}, {}});
        site.addAlbum({"502", "美食", summer, {}, {}});
        site.addUser({"xiaoming", "小明", {"501", "502"}});
        site.addAlbum({"601", "山", NumberedPhotos("61", 2), {}, {}});
        site.addUser({"dawei", "大伟", {"601"}});
    }

    // tervala-cli against the fake site, its output in files named `name`.
    pid_t spawn(std::string const& name, std::vector<std::string> arguments)
    {
        // Every run is pointed at the fake site through these options. The test's own arguments
        // come after them.
        std::vector<std::string> full = {TERVALA_CLI,   "--site-root", site.root(), "--site-domain",
                                         site.host(),   "--api-root",  site.root()};
        full.insert(full.end(), arguments.begin(), arguments.end());
        // These pointers point into `full`, which lives until the end of this function, so they
        // stay valid through the posix_spawn call.
        std::vector<char*> argv;
        for (auto& argument : full)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::string const out = outputOf(name, "out");
        std::string const err = outputOf(name, "err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null, so a child that reads input gets end of file
        // instead of waiting on the test's terminal.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // O_TRUNC makes a stream file start empty even if an earlier run used the same name.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // If posix_spawn fails, the failure is recorded and the function returns a pid of -1.
        // finish then leaves the status at -1.
        EXPECT_EQ(posix_spawn(&pid, TERVALA_CLI, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // This blocks until the child ends. It then reads the child's output back from the files that
    // spawn redirected into.
    Ended finish(std::string const& name, pid_t pid) const
    {
        Ended ended;
        int status = 0;
        // A child that did not exit normally is taken to have ended by a signal, so 128 plus the
        // signal number is stored. SIGINT (2) gives 130.
        if (waitpid(pid, &status, 0) == pid)
            ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ended.out = ReadFile(outputOf(name, "out"));
        ended.err = ReadFile(outputOf(name, "err"));
        return ended;
    }

    // Use this for runs that are expected to end by themselves. Use spawn and finish for runs that
    // a test holds or kills in the meantime.
    Ended run(std::string const& name, std::vector<std::string> arguments)
    {
        return finish(name, spawn(name, std::move(arguments)));
    }

    // For example, the name "second" with the stream "err" gives <sandbox>/second.err.
    [[nodiscard]] std::string outputOf(std::string const& name, char const* stream) const
    {
        return (sandbox.root() / (name + "." + stream)).string();
    }

    // For example, the id "902" gives "/view/photo/photo/public/p902.jpg", which is the exact path
    // counted in the site's request log.
    static std::string picture(std::string const& id) { return "/view/photo/photo/public/p" + id + ".jpg"; }

    // How often each of the owner's photos was asked for.
    [[nodiscard]] std::vector<int> pictureRequests() const
    {
        // The result has one count per photo, spring's photos first and then summer's. Each count
        // is the number of exact matches of that photo's picture path in the log. dawei's photos
        // are not counted.
        auto const log = site.requests();
        std::vector<int> counts;
        for (auto const* album : {&spring, &summer})
            for (FakePhoto const& photo : *album)
                counts.push_back(static_cast<int>(std::count(log.begin(), log.end(), picture(photo.id))));
        return counts;
    }

    // The error_code overload turns a missing folder into a count of 0 instead of an exception.
    static long filesIn(fs::path const& folder)
    {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            return 0;
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    }

    // The expected folder names join the album's title with its photo count: 旅行 has 3 photos, 美食
    // has 2.
    void expectEveryPhotoSaved() const
    {
        EXPECT_EQ(filesIn(dest / "小明" / "旅行3"), 3);
        EXPECT_EQ(filesIn(dest / "小明" / "美食2"), 2);
    }

    testing_support::Sandbox sandbox;
    FakeSite site;
    std::vector<FakePhoto> spring = NumberedPhotos("90", 3);
    std::vector<FakePhoto> summer = NumberedPhotos("80", 2);
    // This needs sandbox to be declared before it, because members are initialised in declaration
    // order.
    fs::path dest = sandbox.root() / "saved";
    // This is the exact stderr text of a refused run. It names the owner by display name and ends
    // with one newline.
    std::string const busy = "tervala-cli: 小明 的相册正在另一个窗口中下载\n";
};

TEST_F(OwnerLockConsole, ASecondRunOfTheOwnerDoesNotStartWhileTheFirstRuns)
{
    std::string const held = picture("902");
    site.hold(held);
    // -j 1 allows one photo at a time, so the held picture keeps this run waiting part way through
    // its albums.
    pid_t const first = spawn("first", {"-j", "1", "-d", dest.string(), site.userAddress("xiaoming")});
    // Waiting until the first run has reached the held request ensures it has begun its download
    // before the second run starts.
    ASSERT_TRUE(site.waitForHeld(held));
    // This count is taken so the test can later prove that the refused runs sent no request at
    // all.
    auto const requestsBefore = site.requests().size();

    // A plain run of the same owner has to fail with status 1 and print only the busy line.
    Ended const second = run("second", {"-d", dest.string(), site.userAddress("xiaoming")});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, busy) << "and no word of a job to go on with";
    EXPECT_EQ(second.out, "");
    Ended const resumed = run("resumed", {"--resume"});
    EXPECT_EQ(resumed.status, 1);
    EXPECT_EQ(resumed.err, busy);
    // --job is not refused. It reports the running job with exit status 0.
    Ended const shown = run("shown", {"--job"});
    EXPECT_EQ(shown.status, 0);
    // No album has finished yet while the picture is held, hence 0/2.
    EXPECT_TRUE(shown.out.starts_with("正在下载：小明，0/2个相册已完成，保存在 " + dest.string() + "\n")) << shown.out;
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(site.requests().size(), requestsBefore) << "the refused runs asked the site nothing";
    // The job file exists while the first run is still going.
    EXPECT_TRUE(fs::exists(sandbox.programFolder() / "job.json"));

    // Releasing the picture lets the first run finish. The rest checks that the refused runs did
    // not disturb it.
    site.release(held);
    Ended const ended = finish("first", first);
    EXPECT_EQ(ended.status, 0) << ended.err;
    expectEveryPhotoSaved();
    // All five of xiaoming's photos were requested exactly once.
    EXPECT_EQ(pictureRequests(), std::vector<int>(5, 1)) << "no photo fetched twice";
    // A run that finishes normally removes the job file, so --job afterwards reports that nothing
    // is unfinished.
    EXPECT_FALSE(fs::exists(sandbox.programFolder() / "job.json"));
    EXPECT_EQ(run("after", {"--job"}).out, "没有未完成的下载\n");
}

TEST_F(OwnerLockConsole, RunsOfTwoOwnersGoSideBySide)
{
    std::string const held = picture("902");
    site.hold(held);
    pid_t const first = spawn("first", {"-j", "1", "-d", dest.string(), site.userAddress("xiaoming")});
    ASSERT_TRUE(site.waitForHeld(held));

    // dawei's run finishes while xiaoming's run is still held, so one owner's run does not block
    // another's.
    Ended const other = run("other", {"-d", dest.string(), site.userAddress("dawei")});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_TRUE(fs::is_regular_file(dest / "大伟" / "山2" / "1_612_.jpg"));

    site.release(held);
    Ended const ended = finish("first", first);
    EXPECT_EQ(ended.status, 0) << ended.err;
    expectEveryPhotoSaved();
}

// The kernel lets the lock go with the process, however it ends.
TEST_F(OwnerLockConsole, ARunKilledOutrightLeavesItsJobToResume)
{
    std::string const held = picture("902");
    site.hold(held);
    pid_t const first = spawn("first", {"-j", "1", "-d", dest.string(), site.userAddress("xiaoming")});
    ASSERT_TRUE(site.waitForHeld(held));
    // SIGKILL cannot be caught, so the program has no chance to clean up before it ends.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(finish("first", first).status, 128 + SIGKILL);
    // The picture is released only after the child is gone, so the held request no longer stands
    // in the way of later runs.
    site.release(held);

    // After the kill, --job speaks of an unfinished job rather than one under way, because no live
    // run holds the owner any more.
    Ended const shown = run("shown", {"--job"});
    EXPECT_TRUE(shown.out.starts_with("未完成的下载：小明，")) << shown.out;
    // The resumed run is not refused, which shows that the killed run's hold on the owner ended
    // with its process.
    Ended const resumed = run("resumed", {"--resume"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    expectEveryPhotoSaved();
    // The lock file is still there after the resumed run finishes. What blocks a run is a live
    // hold on this file, not the file's existence.
    EXPECT_TRUE(fs::exists(download::OwnerLockPath("xiaoming")));
}

}  // namespace
