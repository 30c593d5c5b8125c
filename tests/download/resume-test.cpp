// The job file while a job runs, and a job that goes on from it: what was
// saved is never fetched again, done albums are not asked for at all.
#include <fstream>
#include <thread>

#include "shell/job-file.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

bool Eventually(auto condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

class ResumeTest : public OnBothShapes<EngineTest> {
protected:
    ResumeTest()
    {
        spring = addAlbum("701", "春", NumberedPhotos("71", 4));
        summer = addAlbum("702", "夏", NumberedPhotos("72", 3));
        addRow("春", site.albumAddress("701"));
        addRow("夏", site.albumAddress("702"));
    }

    [[nodiscard]] int fetched(std::string const& id) const
    {
        auto const log = site.requests();
        return static_cast<int>(std::count(log.begin(), log.end(), mediumPath(id)));
    }

    // A job held at `heldPhoto`, then ended by `end`; what it left behind.
    app::JobFileRead interrupt(std::string const& heldPhoto, bool abandon)
    {
        site.hold(mediumPath(heldPhoto));
        download::DownloadJob job(window);
        job.setRetryWait(0ms);
        job.start(download::RequestFromWindow(window));
        EXPECT_TRUE(site.waitForHeld(mediumPath(heldPhoto)));
        auto const running = app::ReadJobFile(app::JobFilePath());
        EXPECT_EQ(running.outcome, app::JobFileRead::Outcome::Readable) << running.problem;
        abandon ? job.abandon() : job.stop();
        site.release(mediumPath(heldPhoto));
        job.join();
        return app::ReadJobFile(app::JobFilePath());
    }

    FakeAlbum spring;
    FakeAlbum summer;
};

INSTANTIATE_TEST_SUITE_P(Site, ResumeTest, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         ShapeName);

TEST_P(ResumeTest, AJobThatRunsToItsEndOrIsStoppedLeavesNoJobFile)
{
    runJob();
    EXPECT_FALSE(fs::exists(app::JobFilePath()));
    EXPECT_EQ(interrupt("722", false).outcome, app::JobFileRead::Outcome::Missing);
}

TEST_P(ResumeTest, AnAbandonedJobGoesOnWithoutFetchingWhatItSaved)
{
    auto const left = interrupt("722", true);
    ASSERT_EQ(left.outcome, app::JobFileRead::Outcome::Readable) << left.problem;
    auto const& saved = left.job;
    EXPECT_EQ(saved.ownerKey, OwnerKey);
    EXPECT_EQ(saved.ownerName, OwnerName);
    EXPECT_EQ(saved.saveLocation, saveRoot.string());
    ASSERT_EQ(saved.albums.size(), 2u);
    EXPECT_EQ(saved.albums[0].state, app::AlbumState::Done);
    ASSERT_TRUE(saved.albums[0].account.has_value());
    EXPECT_EQ(saved.albums[0].account->saved, 4);
    EXPECT_EQ(saved.albums[1].state, app::AlbumState::Running);
    EXPECT_EQ(saved.albumsDone(), 1);
    EXPECT_EQ(fetched("721"), 1);

    // The next run goes on from the file alone: no rows, another owner
    // listed meanwhile.
    window.clearRows();
    app::ProgramState::instance().setSelection({"elsewhere", "other", "别人"});
    auto const logStart = window.log().size();
    download::DownloadJob job(window);
    job.setRetryWait(0ms);
    job.start(download::RequestFromSavedJob(saved));
    job.join();
    EXPECT_TRUE(job.summary().ranToEnd);
    EXPECT_EQ(site.requestCount(albumPage("701", 0)), 1) << "a done album is not asked for again";
    EXPECT_EQ(fetched("721"), 1) << "saved before: not fetched again";
    EXPECT_EQ(fetched("722"), 2) << "in transfer when the job ended: asked once more";
    EXPECT_EQ(fetched("723"), 1);
    EXPECT_EQ(filesIn(albumFolder("夏3")), expectedFiles(summer.photos));
    EXPECT_EQ(filesIn(albumFolder("春4")), expectedFiles(spring.photos));
    auto const log = window.log().substr(logStart);
    EXPECT_NE(log.find("继续上次未完成的下载（小明，已完成1/2个相册）"), std::string::npos) << log;
    EXPECT_NE(log.find("此前已保存跳过1张"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(app::JobFilePath())) << "the resumed job ran to its end";
}

// With the record on, a photo already in its folder under its final name
// counts as recorded: a job killed before its record caught up loses nothing.
TEST_P(ResumeTest, WithTheRecordOnAFileOnDiskCountsAsRecorded)
{
    runJob();
    ASSERT_EQ(imageRequests(), 7);
    fs::remove(app::ProgramFolder() + "/" + std::string(OwnerKey) + ".edb");
    fs::remove(albumFolder("夏3") / expectedFiles(summer.photos)[1]);
    auto const summary = runJob(recordOn());
    EXPECT_EQ(imageRequests(), 8) << "only the photo without a file is fetched";
    EXPECT_EQ(summary.photos.skipped, 6);
    EXPECT_EQ(summary.photos.saved, 1);
    EXPECT_TRUE(recorded(OwnerKey, "712"));
    EXPECT_EQ(filesIn(albumFolder("夏3")), expectedFiles(summer.photos));
}

// A job file of another owner's unfinished job is not replaced by a new job.
TEST_P(ResumeTest, AnotherOwnersSavedJobIsLeftAlone)
{
    app::SavedJob other;
    other.ownerKey = "someone";
    other.ownerName = "某人";
    other.saveLocation = saveRoot.string();
    other.albums = {{"1", "别", site.albumAddress("701"), "0", app::AlbumState::Waiting, {}}};
    fs::create_directories(saveRoot);
    ASSERT_TRUE(app::WriteJobFile(app::JobFilePath(), other));
    auto const before = app::JobFileText(other);
    runJob();
    auto const after = app::ReadJobFile(app::JobFilePath());
    ASSERT_EQ(after.outcome, app::JobFileRead::Outcome::Readable);
    EXPECT_EQ(app::JobFileText(after.job), before);
}

}  // namespace
}  // namespace engine_test
