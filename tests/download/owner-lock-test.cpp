// One owner, one job: the owner's lock, and a second job of an owner that
// does not start while the first runs, whichever way it is started.
#include <filesystem>
#include <optional>
#include <string>

#include "download/owner-lock.h"
#include "shell/control-names.h"
#include "shell/job-file.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using download::OwnerLock;
using download::RunningOwnerJob;
using download::StartOutcome;

// Each step reads the lock back through RunningOwnerJob, which gives the holder's display name
// while the owner's lock is held and nullopt once it is free.
TEST(OwnerLock, IsHeldUntilItsHolderLetsGoAndOwnersDoNotShareOne)
{
    testing_support::Sandbox sandbox;
    EXPECT_EQ(RunningOwnerJob("xiaoming"), std::nullopt);
    // Asking about a free owner must not create its lock file; only a take does.
    EXPECT_FALSE(fs::exists(download::OwnerLockPath("xiaoming"))) << "a look makes no file";

    // The lock stays held for as long as `first.lock` lives, so the checks below run against a
    // live holder.
    auto first = OwnerLock::take("xiaoming", "小明");
    ASSERT_EQ(first.outcome, OwnerLock::Outcome::Taken);
    EXPECT_EQ(RunningOwnerJob("xiaoming"), std::optional<std::string>("小明"));
    // Another open of the file is another holder, as another program is.
    EXPECT_EQ(OwnerLock::take("xiaoming", "小明").outcome, OwnerLock::Outcome::Busy);
    EXPECT_EQ(RunningOwnerJob("xiaoming"), std::optional<std::string>("小明")) << "a refused take changes nothing";

    // Locks are per key, so another owner's take succeeds while xiaoming's is still held.
    auto other = OwnerLock::take("dawei", "大伟");
    EXPECT_EQ(other.outcome, OwnerLock::Outcome::Taken);
    EXPECT_EQ(RunningOwnerJob("dawei"), std::optional<std::string>("大伟"));

    // Resetting the holder's lock releases it; only the hold ends, not the file, and xiaoming's
    // release leaves dawei's lock held.
    first.lock.reset();
    EXPECT_EQ(RunningOwnerJob("xiaoming"), std::nullopt);
    EXPECT_TRUE(fs::exists(download::OwnerLockPath("xiaoming"))) << "the file stays for the next holder";
    EXPECT_EQ(OwnerLock::take("xiaoming", "小明").outcome, OwnerLock::Outcome::Taken);
    EXPECT_EQ(RunningOwnerJob("dawei"), std::optional<std::string>("大伟"));
}

TEST(OwnerLock, EveryKeyLocksAFileOfItsOwnInTheProgramFolder)
{
    testing_support::Sandbox sandbox;
    // Keys with separators, a parent reference, an empty string or non-ASCII text must each map to
    // a ".lock" file directly inside the program folder, never beside or above it.
    for (std::string const key : {"../elsewhere", "a/b", "", "百合"}) {
        SCOPED_TRACE(key);
        fs::path const path = download::OwnerLockPath(key);
        EXPECT_EQ(path.parent_path(), fs::path(app::ProgramFolder()));
        EXPECT_TRUE(path.filename().string().ends_with(".lock"));
        // `taken` ends with each pass, so each key's lock is let go before the next key is tried.
        auto const taken = OwnerLock::take(key, "某人");
        EXPECT_EQ(taken.outcome, OwnerLock::Outcome::Taken);
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    // A plain key keeps its own text as the file name: "xiaoming" gives "xiaoming.lock".
    EXPECT_EQ(download::OwnerLockPath("xiaoming"), app::ProgramFolder() + "/xiaoming.lock");
    EXPECT_EQ(download::OwnerBusyText("小明"), "小明 的相册正在另一个窗口中下载");
}

// The base window gets one ticked row for album 501 with three photos; `other` shares the save
// location, browse mode and medium size but starts with no rows.
class OwnerJobTest : public EngineTest {
protected:
    OwnerJobTest()
    {
        spring = addAlbum("501", "春天", NumberedPhotos("51", 3));
        addRow("春天", site.albumAddress("501"));
        other.setText(controls::SaveLocationBox, saveRoot.string());
        other.setChecked(controls::BrowseModeBox, true);
        other.setChecked(controls::MediumSizeRadio, true);
    }

    FakeAlbum spring;
    app::MemoryWindow other;  // a second window of the program
};

// A job of the owner runs: a second one, started or resumed in another
// window, does not start, shows nothing and touches neither the site nor
// the first job's file; the first finishes every photo.
TEST_F(OwnerJobTest, ASecondJobOfTheOwnerDoesNotStartWhileTheFirstRuns)
{
    // Holding this picture's address keeps the first job mid-album, with its job file written and
    // the owner's lock held, while the second window tries.
    site.hold(mediumPath("512"));
    download::DownloadJob first(window);
    first.setRetryWait(0ms);
    ASSERT_EQ(first.start(download::RequestFromWindow(window)), StartOutcome::Started);
    ASSERT_TRUE(site.waitForHeld(mediumPath("512")));
    auto const running = app::ReadJobFile(app::JobFilePath());
    ASSERT_EQ(running.outcome, app::JobFileRead::Outcome::Readable) << running.problem;
    EXPECT_FALSE(running.job.runId.empty());
    EXPECT_EQ(RunningOwnerJob(OwnerKey), std::optional<std::string>(OwnerName));
    // Request and effect counts are taken before the second attempts, so any request or window
    // write they make shows as growth.
    auto const requestsBefore = site.requests().size();

    int const row = other.appendRow();
    other.setCellText(row, 1, "1");
    other.setCellText(row, 2, "春天");
    other.setCellText(row, 5, site.albumAddress("501"));
    other.setRowCheckState(row, 1);
    auto const effectsBefore = other.effects().size();
    download::DownloadJob second(other);
    second.setRetryWait(0ms);
    // Both a start from the window and a resume from the running job's own saved file are refused,
    // and neither leaves a worker behind.
    EXPECT_EQ(second.start(download::RequestFromWindow(other)), StartOutcome::OwnerBusy);
    EXPECT_EQ(second.start(download::RequestFromSavedJob(running.job)), StartOutcome::OwnerBusy);
    EXPECT_FALSE(second.isRunning());
    EXPECT_FALSE(second.hasLiveWorker());
    EXPECT_EQ(other.effects().size(), effectsBefore) << "the front end says why";
    EXPECT_EQ(site.requests().size(), requestsBefore);
    auto const after = app::ReadJobFile(app::JobFilePath());
    // The run id is unchanged, so neither refused attempt rewrote the running job's file.
    EXPECT_EQ(after.job.runId, running.job.runId);

    site.release(mediumPath("512"));
    first.join();
    EXPECT_TRUE(first.summary().ranToEnd);
    EXPECT_EQ(filesIn(albumFolder("春天3")), expectedFiles(spring.photos));
    // Three photos, three image requests: the first job finished alone, with nothing fetched by
    // the refused attempts.
    EXPECT_EQ(imageRequests(), 3) << "no photo fetched twice";
    EXPECT_FALSE(fs::exists(app::JobFilePath()));
    EXPECT_EQ(RunningOwnerJob(OwnerKey), std::nullopt) << "the owner is free once the job has ended";

    // And the owner's next job starts.
    EXPECT_EQ(second.start(download::RequestFromWindow(other)), StartOutcome::Started);
    second.join();
    EXPECT_TRUE(second.summary().ranToEnd);
}

TEST_F(OwnerJobTest, JobsOfTwoOwnersRunSideBySide)
{
    auto const autumn = addAlbum("601", "秋天", NumberedPhotos("61", 2));
    site.hold(mediumPath("512"));
    download::DownloadJob first(window);
    first.setRetryWait(0ms);
    ASSERT_EQ(first.start(download::RequestFromWindow(window)), StartOutcome::Started);
    ASSERT_TRUE(site.waitForHeld(mediumPath("512")));

    // The second request is built after the selection moves to dawei, so it is for that owner and
    // takes a lock of its own.
    app::ProgramState::instance().setSelection({site.userAddress("dawei"), "dawei", "大伟"});
    int const row = other.appendRow();
    other.setCellText(row, 1, "1");
    other.setCellText(row, 2, "秋天");
    other.setCellText(row, 5, site.albumAddress("601"));
    other.setRowCheckState(row, 1);
    download::DownloadJob second(other);
    second.setRetryWait(0ms);
    ASSERT_EQ(second.start(download::RequestFromWindow(other)), StartOutcome::Started);
    // The second job runs to its end while the first is still held, as isRunning confirms.
    second.join();
    EXPECT_TRUE(second.summary().ranToEnd);
    EXPECT_TRUE(first.isRunning());

    site.release(mediumPath("512"));
    first.join();
    EXPECT_TRUE(first.summary().ranToEnd);
    EXPECT_EQ(filesIn(albumFolder("春天3")), expectedFiles(spring.photos));
    // Each owner's albums land under that owner's name, in folders named by title plus stated
    // count: "春天3", "秋天2".
    EXPECT_EQ(filesIn(saveRoot / "大伟" / "秋天2"), expectedFiles(autumn.photos));
}

}  // namespace
}  // namespace engine_test
