// tervala-cli and the saved job: photos at once, --resume after a kill or a
// Ctrl-C, --job, a job file that cannot be read, and the word a plain run
// gives about a saved job of the same owner.
#include <map>
#include <random>

#include "shell/job-file.h"
#include "tests/cli/console-fixture.h"

namespace {

class SavedJobs : public Console {
protected:
    // dawei gets three albums of 4, 3 and 4 photos, taken from m_photos in that order.
    SavedJobs()
    {
        site.addAlbum({"701", "山", m_photos[0], {}, {}});
        site.addAlbum({"702", "海", m_photos[1], {}, {}});
        site.addAlbum({"703", "城", m_photos[2], {}, {}});
        site.addUser({"dawei", "大伟", {"701", "702", "703"}});
    }

    // job.json in the program folder is the saved job that every test here reads or writes.
    fs::path jobFile() const { return sandbox.programFolder() / "job.json"; }

    // Where the program asks for the photo's picture (medium size).
    std::string pictureTarget(FakePhoto const& photo) const { return mediumTarget(photo.id); }

    // Job files set aside next to job.json.
    std::vector<fs::path> setAside() const
    {
        // Looking for the set-aside files is not needed when the program folder is absent.
        std::vector<fs::path> found;
        if (fs::is_directory(sandbox.programFolder()))
            for (auto const& entry : fs::directory_iterator(sandbox.programFolder()))
                if (entry.path().filename().string().starts_with("job.json.bad-"))
                    found.push_back(entry.path());
        return found;
    }

    std::map<std::string, int> pictureCounts() const
    {
        // Only picture requests are counted, as recognised for this test's siteShape. The map is
        // keyed by the exact request target.
        std::map<std::string, int> counts;
        for (auto const& target : site.requests())
            if (console_test::IsPictureRequest(siteShape, target))
                ++counts[target];
        return counts;
    }

    // Every photo of the three albums saved with its own bytes.
    void expectEveryPhotoSaved() const
    {
        // Each folder name is the album's title followed by its photo count, matching the sizes in
        // m_photos.
        char const* const folders[] = {"山4", "海3", "城4"};
        for (int album = 0; album < 3; ++album) {
            auto const& photos = m_photos[static_cast<std::size_t>(album)];
            fs::path const folder = albumFolder("大伟", folders[album]);
            EXPECT_EQ(filesIn(folder).size(), photos.size()) << folder;
            for (std::size_t i = 0; i < photos.size(); ++i) {
                // The file name is the photo's index in the album and its id, as in "0_<id>_.jpg".
                // Its bytes must equal the site's medium picture.
                fs::path const file = folder / (std::to_string(i) + "_" + photos[i].id + "_.jpg");
                EXPECT_EQ(ReadFile(file), FakeSite::MediumPicture(photos[i])) << file;
            }
        }
    }

    // A job that ran with the given save location, as the program writes it.
    app::SavedJob handMadeJob(std::string const& location) const
    {
        // The first album is done with counts of 4 stated, 4 saved, 0 skipped and 0 failed. The
        // second is running and the third waiting, the same states a Ctrl-C during the second
        // album leaves.
        app::SavedJob job;
        job.catalogueAddress = site.userAddress("dawei");
        job.ownerKey = "dawei";
        job.ownerName = "大伟";
        job.albums.push_back({"1", "山", site.albumAddress("701"), "4", app::AlbumState::Done, app::PhotoCounts{4, 4, 0, 0}});
        job.albums.push_back({"2", "海", site.albumAddress("702"), "3", app::AlbumState::Running, {}});
        job.albums.push_back({"3", "城", site.albumAddress("703"), "4", app::AlbumState::Waiting, {}});
        job.saveLocation = location;
        return job;
    }

    std::vector<FakePhoto> allPhotos() const
    {
        std::vector<FakePhoto> all;
        for (auto const& photos : m_photos)
            all.insert(all.end(), photos.begin(), photos.end());
        return all;
    }

    // 11 photos in all, so allPhotos has indexes 0 to 10.
    std::vector<FakePhoto> const m_photos[3] = {NumberedPhotos("71", 4), NumberedPhotos("72", 3), NumberedPhotos("73", 4)};
};

// Resuming after a kill or a Ctrl-C, the same on both shapes of the site's pages.
using SavedJobShapes = console_test::OnBothShapes<SavedJobs>;
INSTANTIATE_TEST_SUITE_P(Site, SavedJobShapes, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         console_test::ShapeName);

TEST_P(SavedJobShapes, AKilledJobResumesWithEveryPhotoAndFetchesNoneTwice)
{
    // A fresh seed each run picks the held photo. It is printed in the trace so a failing pick can
    // be replayed.
    unsigned const seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto const photos = allPhotos();
    // Slowing every picture by 30 ms lets several transfers overlap at -j 4, so the kill also
    // catches photos that are still in transfer.
    site.delayPictures(std::chrono::milliseconds(30));
    for (char const* atOnce : {"1", "4"}) {
        // Any photo but the first may be the one in transfer at the kill.
        FakePhoto const& held = photos[std::uniform_int_distribution<std::size_t>(1, photos.size() - 1)(random)];
        SCOPED_TRACE(std::string("-j ") + atOnce + ", killed fetching " + held.id);
        // Each pass clears the saved files, the job file and the request log, so the -j 4 pass
        // does not see what the -j 1 pass left.
        fs::remove_all(dest);
        fs::remove(jobFile());
        site.clearRequests();

        site.hold(pictureTarget(held));
        pid_t const pid = spawn({"-j", atOnce, "-d", dest.string(), site.userAddress("dawei")});
        ASSERT_TRUE(site.waitForHeld(pictureTarget(held)));
        kill(pid, SIGKILL);
        CliRun const killed = finish(pid);
        site.release(pictureTarget(held));
        EXPECT_EQ(killed.status, 128 + SIGKILL);
        app::JobFileRead const read = app::ReadJobFile(jobFile().string());
        ASSERT_EQ(read.outcome, app::JobFileRead::Outcome::Readable) << read.problem;
        // The job file records the -j value given to the killed run.
        EXPECT_EQ(read.job.photosAtOnce, std::stoi(atOnce));

        // What was on disk at the kill must not be fetched again.
        std::set<std::string> savedBefore;
        // A photo counts as saved before the kill if any of the three album folders holds a file
        // name containing "_<id>_".
        for (auto const& photo : photos)
            for (char const* folder : {"山4", "海3", "城4"})
                for (auto const& name : filesIn(albumFolder("大伟", folder)))
                    if (name.find("_" + photo.id + "_") != std::string::npos)
                        savedBefore.insert(pictureTarget(photo));
        auto const firstCounts = pictureCounts();
        site.clearRequests();

        CliRun const resumed = cli({"--resume"});
        EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
        expectEveryPhotoSaved();
        EXPECT_FALSE(fs::exists(jobFile()));
        // In the resumed run every picture is fetched once. None of them may be one that was
        // already on disk at the kill.
        for (auto const& [target, count] : pictureCounts()) {
            EXPECT_EQ(count, 1) << target;
            // Fetched in both runs: only one that was in transfer at the kill.
            EXPECT_FALSE(savedBefore.contains(target)) << target << " was saved before the kill";
        }
        // In the killed run no picture was fetched twice, and the held picture was among those
        // asked for.
        for (auto const& [target, count] : firstCounts)
            EXPECT_EQ(count, 1) << target;
        EXPECT_TRUE(firstCounts.contains(pictureTarget(held)));
    }
}

// With the record on, a run killed mid-album (its last group of record adds
// lost with it) and then simply run again: a photo with its file in the
// album folder counts as recorded, so only the photos without one are
// fetched.
TEST_P(SavedJobShapes, WithTheRecordOnARunAfterAKillFetchesOnlyThePhotosWithoutAFile)
{
    unsigned const seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto const photos = allPhotos();
    FakePhoto const& held = photos[std::uniform_int_distribution<std::size_t>(1, photos.size() - 1)(random)];
    SCOPED_TRACE("killed fetching " + held.id);
    site.hold(pictureTarget(held));
    // --record is the only change from a plain run. There is no -j, and the kill comes at a random
    // photo.
    pid_t const pid = spawn({"--record", "-d", dest.string(), site.userAddress("dawei")});
    ASSERT_TRUE(site.waitForHeld(pictureTarget(held)));
    kill(pid, SIGKILL);
    EXPECT_EQ(finish(pid).status, 128 + SIGKILL);
    site.release(pictureTarget(held));

    std::set<std::string> onDisk;
    for (auto const& photo : photos)
        for (char const* folder : {"山4", "海3", "城4"})
            for (auto const& name : filesIn(albumFolder("大伟", folder)))
                if (name.find("_" + photo.id + "_") != std::string::npos)
                    onDisk.insert(pictureTarget(photo));
    site.clearRequests();
    CliRun const again = cli({"--record", "-d", dest.string(), site.userAddress("dawei")});
    EXPECT_EQ(again.status, 0) << again.err;
    expectEveryPhotoSaved();
    auto const counts = pictureCounts();
    for (auto const& photo : photos) {
        std::string const target = pictureTarget(photo);
        // A photo whose file was on disk must not be fetched again. Every other photo must be
        // fetched exactly once.
        EXPECT_EQ(counts.contains(target) ? counts.at(target) : 0, onDisk.contains(target) ? 0 : 1) << target;
    }
}

TEST_P(SavedJobShapes, CtrlCKeepsTheJobWhichJobShowsAndResumeFinishes)
{
    // The first photo of the second album is in transfer at the Ctrl-C.
    std::string const held = pictureTarget(m_photos[1][0]);
    site.hold(held);
    pid_t const pid = spawn({"-d", dest.string(), site.userAddress("dawei")});
    ASSERT_TRUE(site.waitForHeld(held));
    kill(pid, SIGINT);
    CliRun const interrupted = finish(pid);
    site.release(held);
    // 130 is 128 plus SIGINT. The job file must survive the interrupt.
    EXPECT_EQ(interrupted.status, 130) << interrupted.err;
    ASSERT_TRUE(fs::exists(jobFile()));
    std::string const kept = ReadFile(jobFile());

    CliRun const shown = cli({"--job"}, false);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "未完成的下载：大伟，1/3个相册已完成，保存在 " + dest.string() + "\n" +
                             "1\t山\t完成\t标明4张，保存4张，跳过0张，失败0张\n"
                             "2\t海\t进行中\n"
                             "3\t城\t等待\n");
    // --job only reads the job. The file's text is byte for byte what it was.
    EXPECT_EQ(ReadFile(jobFile()), kept);

    // Options given with --resume win, and say so once each.
    site.clearRequests();
    // The saved job's settings are overridden by -j 4 and --sleep 0. -d is not given, so no note
    // about the save location appears.
    CliRun const resumed = cli({"--resume", "-j", "4", "--sleep", "0"});
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.err.find("同时下载：以命令行为准（4）\n"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("请求间隔：以命令行为准（0秒）\n"), std::string::npos) << resumed.err;
    EXPECT_EQ(resumed.err.find("保存位置："), std::string::npos) << resumed.err;
    expectEveryPhotoSaved();
    EXPECT_FALSE(fs::exists(jobFile()));
    // The done album is not looked at again.
    EXPECT_EQ(site.requestCount("/photos/album/701/"), 0);
    for (auto const& photo : m_photos[0])
        EXPECT_EQ(site.requestCount(pictureTarget(photo)), 0) << photo.id;

    CliRun const none = cli({"--job"}, false);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "没有未完成的下载\n");
    CliRun const nothingToResume = cli({"--resume"});
    // --resume with no saved job is a usage error and exits with 2.
    EXPECT_EQ(nothingToResume.status, 2);
    EXPECT_EQ(nothingToResume.err, "tervala-cli: 没有未完成的下载可以继续\n");
}

TEST_F(SavedJobs, AJobFileThatCannotBeReadIsSetAsideAndNothingElseChanges)
{
    fs::create_directories(dest);
    // The valid text comes from the program's own writer, so each bad case differs from a real
    // file in one way only.
    std::string const valid = app::JobFileText(handMadeJob(dest.string()));
    std::string anotherVersion = valid;
    // The version field's text is overwritten with 99. The ASSERT_NE below proves the replacement
    // changed something.
    anotherVersion.replace(anotherVersion.find("\"version\""), std::string("\"version\": 1").size(), "\"version\": 99");
    ASSERT_NE(anotherVersion, valid);
    struct Case {
        char const* what;
        std::string text;
    };
    Case const cases[] = {
        {"cut short", valid.substr(0, valid.size() / 2)},
        {"not JSON", "这不是记录"},
        {"another version", anotherVersion},
        {"a save location that is gone", app::JobFileText(handMadeJob((sandbox.root() / "gone").string()))},
    };
    for (auto const& c : cases) {
        for (char const* command : {"--resume", "--job"}) {
            SCOPED_TRACE(std::string(c.what) + " " + command);
            // Files set aside by the previous case are removed, so exactly one set-aside file can
            // be expected now.
            for (auto const& old : setAside())
                fs::remove(old);
            WriteFile(jobFile(), c.text);
            CliRun const run = cli({command});
            // Both commands end with status 2, write nothing to stdout, and set the file aside
            // with its text unchanged.
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            auto const aside = setAside();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(ReadFile(aside.front()), c.text);
            EXPECT_FALSE(fs::exists(jobFile()));
            EXPECT_TRUE(run.err.starts_with("上次未完成的下载无法继续（")) << run.err;
            EXPECT_TRUE(run.err.ends_with("），它的记录已改名为 " + aside.front().string() + "\n")) << run.err;
            // The message is exactly one line. It gives the reason in brackets and the new path of
            // the file.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
    // No case sent a request to the site, and nothing was written into the save location.
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(filesIn(dest).empty());
}

TEST_F(SavedJobs, APlainRunTellsOfTheSameOwnersSavedJobOnly)
{
    // Holding the second photo of album 701 means no album has finished when Ctrl-C comes, hence
    // 0/3 below.
    std::string const held = pictureTarget(m_photos[0][1]);
    site.hold(held);
    pid_t const pid = spawn({"-d", dest.string(), site.userAddress("dawei")});
    ASSERT_TRUE(site.waitForHeld(held));
    kill(pid, SIGINT);
    EXPECT_EQ(finish(pid).status, 130);
    site.release(held);
    std::string const kept = ReadFile(jobFile());
    ASSERT_FALSE(kept.empty());

    // Another owner: not a word, and the saved job stays as it was.
    CliRun const other = cli({"-d", dest.string(), site.userAddress("xiaoming")});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.err.find("未完成"), std::string::npos) << other.err;
    EXPECT_EQ(ReadFile(jobFile()), kept);

    // --list for the same owner still runs, but it first reports the saved job and how to resume
    // it.
    CliRun const same = cli({"--list", site.userAddress("dawei")});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err, "已有未完成的下载（大伟，0/3个相册已完成），用 tervala-cli --resume 继续\n");
}

TEST_F(SavedJobs, AResumedJobKeepsItsDateWindowUnlessDatesAreGiven)
{
    AddDatedAlbum(site);
    fs::create_directories(dest);
    app::SavedJob job;
    job.catalogueAddress = site.albumAddress("600");
    job.ownerKey = "600";
    job.ownerName = "日期册";
    // The album's listing states 3 photos. The job keeps a window from January to June 2020 as it
    // was saved.
    job.albums.push_back({"1", "日期", site.albumAddress("600"), "3", app::AlbumState::Waiting, {}});
    job.browseMode = false;
    job.dateWindow = true;
    job.windowStart = {2020, 1, 1, 0, 0, 0};
    job.windowEnd = {2020, 6, 30, 23, 59, 59};
    job.saveLocation = dest.string();
    fs::path const folder = albumFolder("日期册", "日期3");

    // The job file is written again before the second run because a resume that finishes removes
    // it.
    WriteFile(jobFile(), app::JobFileText(job));
    CliRun const kept = cli({"--resume"});
    ASSERT_EQ(kept.status, 0) << kept.out << kept.err;
    // With the saved window, only the file 1_602_.jpg is saved.
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"1_602_.jpg"}));

    WriteFile(jobFile(), app::JobFileText(job));
    // --from overrides the saved window's start. The note shows the new window with the saved end
    // left as "…", and photo 601 falls inside it.
    CliRun const widened = cli({"--resume", "--from", "2019-01-01"});
    ASSERT_EQ(widened.status, 0) << widened.out << widened.err;
    EXPECT_NE(widened.err.find("时间段：以命令行为准（2019-01-01 00:00:00 至 …）\n"), std::string::npos) << widened.err;
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"0_601_.jpg", "1_602_.jpg"}));
}

TEST_F(SavedJobs, PhotosAtOnceWantsOneToEightAndTheRightOptions)
{
    std::string const user = site.userAddress("dawei");
    // The bad arguments are: counts outside 1 to 8, a non-number, an empty value, a fraction, and
    // -j given without a value. The rest are --resume or --job combined with an address, with each
    // other, or with --list or --albums.
    std::vector<std::vector<std::string>> const cases = {
        {"-j", "0", user},       {"-j", "9", user},     {"--parallel", "-1", user}, {"--parallel=x", user},
        {"-j", "", user},        {"-j2.5", user},       {user, "-j"},               {"--resume", user},
        {"--job", user},         {"--resume", "--job"}, {"--resume", "--list"},     {"--resume", "--albums", "1"},
    };
    for (auto const& arguments : cases) {
        std::string joined;
        for (auto const& argument : arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        CliRun const run = cli(arguments, false);
        // Every case is a usage error: status 2, a message prefixed with "tervala-cli: ", and
        // nothing on stdout.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.starts_with("tervala-cli: ")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    CliRun const bad = cli({"-j", "9", user}, false);
    EXPECT_NE(bad.err.find("--parallel wants a whole number of photos from 1 to 8, not '9'"), std::string::npos)
        << bad.err;
    // None of the rejected runs sent a request to the site.
    EXPECT_TRUE(site.requests().empty());

    CliRun const help = cli({"--help"}, false);
    EXPECT_NE(help.out.find("-j, --parallel N"), std::string::npos);
    EXPECT_NE(help.out.find("--resume"), std::string::npos);

    // The 20 ms delay keeps pictures in transfer long enough for up to eight to overlap, so the
    // upper bound of -j is actually exercised.
    site.delayPictures(std::chrono::milliseconds(20));
    CliRun const eight = cli({"-j8", "-d", dest.string(), user});
    EXPECT_EQ(eight.status, 0) << eight.err;
    expectEveryPhotoSaved();
}

}  // namespace
