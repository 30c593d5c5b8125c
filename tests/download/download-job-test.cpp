// The download job: the walk over the album list, the end of a job, the
// buttons, pause / continue / stop made deterministic by a held request, and
// what the job fixes at its start.
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "download/album-steps.h"
#include "shell/control-names.h"
#include "shell/settings-keys.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace app {
// Google Test finds this overload by argument-dependent lookup, so it has to sit in namespace app
// beside Effect. Failing comparisons then print each effect as {kind, control, value} instead of
// raw bytes.
inline void PrintTo(MemoryWindow::Effect const& effect, std::ostream* out)
{
    *out << "{" << effect.kind << ", " << effect.control << ", " << effect.value << "}";
}
}  // namespace app

namespace engine_test {
namespace {

using Effect = app::MemoryWindow::Effect;

// Returns a copy of the effects from index first onward. std::min clamps the start, so an index
// past the end gives an empty list: with 5 effects, first 3 gives the last 2 and first 9 gives
// none.
std::vector<Effect> effectsSince(app::MemoryWindow const& window, std::size_t first)
{
    auto const all = window.effects();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
}

// Gives the four button effects in the order start, pause, continue, stop, which is the order the
// expected lists below are compared in.
std::vector<Effect> buttons(std::string const& start, std::string const& pause, std::string const& resume,
                            std::string const& stop)
{
    return {{"visible", controls::StartButton, start},
            {"visible", controls::PauseButton, pause},
            {"visible", controls::ContinueButton, resume},
            {"visible", controls::StopButton, stop}};
}

// Keeps only the "visible" effects, in their order, so a test can check button changes while
// ignoring log, text and progress effects.
std::vector<Effect> buttonEffects(std::vector<Effect> const& effects)
{
    std::vector<Effect> shown;
    for (auto const& effect : effects) {
        if (effect.kind == "visible")
            shown.push_back(effect);
    }
    return shown;
}

// The fold expression appends each list in argument order, so joined(a, b, c) is a, then b, then
// c.
template <typename... Lists>
std::vector<Effect> joined(Lists const&... lists)
{
    std::vector<Effect> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

// While a job runs only pause and stop are shown; when idle only start is.
auto const Running = buttons("0", "1", "0", "1");
auto const Idle = buttons("1", "0", "0", "0");

// The job over albums it downloads in browse mode: the same on both shapes.
using DownloadJobTest = OnBothShapes<EngineTest>;
// Each TEST_P below runs twice, once per SiteShape, and ShapeName names each instance.
INSTANTIATE_TEST_SUITE_P(Site, DownloadJobTest, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         ShapeName);

// The only row is unticked. The job turns its buttons to running, logs and counts zero albums,
// goes idle, then runs every end-of-job step. The whole sequence is compared at once, so any
// change of order fails.
TEST_F(EngineTest, NothingTickedEndsAtOnceWithTheEndOfJobStepsInOrder)
{
    addRow("a", site.albumAddress("1"), false);
    // Taken after addRow, so the effects of building the list are left out of the comparison.
    auto const first = window.effects().size();

    auto const summary = runJob();

    auto const expected = joined(Running,
                                 std::vector<Effect>{{"log", controls::LogBox, "当前未选择任何相册\r\n\r\n"},
                                                     {"text", controls::AlbumCountLabel, "总共需下载[0]个相册"}},
                                 Idle,
                                 std::vector<Effect>{{"log", controls::LogBox, "-------全部下载完毕--------\r\n\r\n"},
                                                     {"text", controls::PhotoCounterLabel, "下载完成"},
                                                     {"position", controls::ProgressBar, "100"},
                                                     {"text", controls::PercentLabel, "100%"},
                                                     {"message", "信息：", "全部下载完毕"}});
    EXPECT_EQ(effectsSince(window, first), expected);
    EXPECT_TRUE(summary.ranToEnd);
    // The owner's record file exists once a job has started.
    EXPECT_TRUE(fs::exists(fs::path(app::ProgramFolder()) / (std::string(OwnerKey) + ".edb")));
}

// Rows 1, 3, 4 and 5 are ticked and logged, but row 3 has no address, so three albums are counted.
// Row 4's title loses both its ASCII and full-width spaces. Each folder is the title followed by
// the photo count, e.g. 旅行 with 1 photo gives 旅行1.
TEST_P(DownloadJobTest, TickedRowsWithAnAddressBecomeTheJobListWithTrimmedTitles)
{
    auto const one = addAlbum("101", "一", NumberedPhotos("11", 2));
    auto const two = addAlbum("104", "旅行", NumberedPhotos("14", 1));
    auto const untitled = addAlbum("105", "", NumberedPhotos("15", 3));
    addRow("一", site.albumAddress("101"));
    addRow("二", site.albumAddress("102"), false);
    addRow("三", "");
    addRow("  旅行　", site.albumAddress("104"));
    addRow("", site.albumAddress("105"));

    runJob();

    // Only the log before the first 准备 is compared; that part holds the numbers of the ticked
    // rows.
    EXPECT_EQ(window.log().substr(0, window.log().find("准备")), "当前被选择相册编号:1、3、4、5、\r\n\r\n");
    EXPECT_EQ(effectValues("text", controls::AlbumCountLabel), std::vector<std::string>{"总共需下载[3]个相册"});
    EXPECT_EQ(effectValues("text", controls::CurrentAlbumLabel),
              (std::vector<std::string>{"下载到第[1]个相册", "下载到第[2]个相册", "下载到第[3]个相册"}));
    EXPECT_EQ(filesIn(albumFolder("一2")), expectedFiles(one.photos));
    EXPECT_EQ(filesIn(albumFolder("旅行1")), expectedFiles(two.photos));
    // Without a title the folder is named by the album, then the count.
    EXPECT_EQ(filesIn(albumFolder("album-1053")), expectedFiles(untitled.photos));
    EXPECT_NE(window.log().find("准备下载相册《旅行》"), std::string::npos);
    // The unticked row's album is never fetched.
    EXPECT_EQ(site.requestCount("/photos/album/102/"), 0);
}

// Holding the answer for photo 802 keeps the worker inside the album. waitForHeld makes sure the
// request has reached the site before pause is pressed, so the button order is the same on every
// run.
TEST_P(DownloadJobTest, PauseThenContinueHoldsTheWorkerAndFinishesTheAlbum)
{
    auto const album = addAlbum("800", "p", NumberedPhotos("80", 4));
    addRow("p", site.albumAddress("800"));
    site.hold(mediumPath("802"));
    auto const first = window.effects().size();

    download::DownloadJob job(window);
    job.start(download::RequestFromWindow(window));
    ASSERT_TRUE(site.waitForHeld(mediumPath("802")));
    job.pause();
    // Pausing does not end the job; it still counts as running.
    EXPECT_TRUE(job.isRunning());
    site.release(mediumPath("802"));
    job.resume();
    job.join();

    EXPECT_EQ(filesIn(albumFolder("p4")), expectedFiles(album.photos));
    // The pause and resume effects leave the stop button out, so it stays shown from the running
    // state until idle.
    auto const paused = std::vector<Effect>{{"visible", controls::StartButton, "0"},
                                            {"visible", controls::PauseButton, "0"},
                                            {"visible", controls::ContinueButton, "1"}};
    auto const resumed = std::vector<Effect>{{"visible", controls::StartButton, "0"},
                                             {"visible", controls::PauseButton, "1"},
                                             {"visible", controls::ContinueButton, "0"}};
    EXPECT_EQ(buttonEffects(effectsSince(window, first)), joined(Running, paused, resumed, Idle));
    EXPECT_EQ(window.messages(), std::vector<std::string>{"全部下载完毕"});
    EXPECT_TRUE(job.summary().ranToEnd);
}

// Stopping during a pause ends the job at once. The photo whose answer arrived is neither written
// nor recorded, and no later photo is requested. The end-of-job log line and message are skipped,
// and the buttons return to idle.
TEST_P(DownloadJobTest, StopWhilePausedWritesNothingMoreAndRunsNoEndOfJobStep)
{
    addAlbum("810", "s", NumberedPhotos("81", 4));
    addRow("s", site.albumAddress("810"));
    site.hold(mediumPath("812"));

    download::DownloadJob job(window);
    job.start(download::RequestFromWindow(window));
    ASSERT_TRUE(site.waitForHeld(mediumPath("812")));
    job.pause();
    site.release(mediumPath("812"));
    // The answer arrives while paused: the worker waits before writing it.
    job.stop();
    EXPECT_FALSE(job.isRunning());
    job.join();

    // Only the first photo, saved before the hold, is on disk.
    EXPECT_EQ(filesIn(albumFolder("s4")), std::vector<std::string>{"0_811_.jpg"});
    EXPECT_EQ(site.requestCount(mediumPath("813")), 0);
    EXPECT_EQ(window.log().find("全部下载完毕"), std::string::npos);
    EXPECT_TRUE(window.messages().empty());
    EXPECT_TRUE(window.isVisible(controls::StartButton));
    EXPECT_FALSE(window.isVisible(controls::StopButton));
    EXPECT_FALSE(window.isVisible(controls::ContinueButton));
    EXPECT_FALSE(job.summary().ranToEnd);
    EXPECT_FALSE(recorded(OwnerKey, "812"));
}

// join returns while photo 822's request is still held, so stop aborts the transfer rather than
// waiting for it. The job is destroyed inside its block, before the release.
TEST_P(DownloadJobTest, StopAbortsATransferInFlightAndALaterRunWithTheRecordFetchesTheRest)
{
    auto const album = addAlbum("820", "t", NumberedPhotos("82", 4));
    addRow("t", site.albumAddress("820"));
    site.hold(mediumPath("822"));
    {
        download::DownloadJob job(window);
        job.start(download::RequestFromWindow(window));
        ASSERT_TRUE(site.waitForHeld(mediumPath("822")));
        job.stop();
        job.join();  // returns with the request still held
    }
    EXPECT_EQ(filesIn(albumFolder("t4")), std::vector<std::string>{"0_821_.jpg"});
    EXPECT_TRUE(window.messages().empty());
    site.release(mediumPath("822"));

    // With the counts cleared, the second run, with the record on, skips photo 821 saved by the
    // first run and fetches only the other three.
    site.clearRequests();
    runJob(recordOn());
    EXPECT_EQ(site.requestCount(mediumPath("821")), 0);
    EXPECT_EQ(imageRequests(), 3);
    EXPECT_EQ(filesIn(albumFolder("t4")), expectedFiles(album.photos));
}

// Leaving the block destroys the job mid-album. Releasing the held answer afterwards must add no
// effect to the window and write no further file.
TEST_P(DownloadJobTest, DestroyingTheJobMidAlbumStopsItAndNothingTouchesTheWindowAfterwards)
{
    addAlbum("830", "d", NumberedPhotos("83", 3));
    addRow("d", site.albumAddress("830"));
    site.hold(mediumPath("832"));
    {
        download::DownloadJob job(window);
        job.start(download::RequestFromWindow(window));
        ASSERT_TRUE(site.waitForHeld(mediumPath("832")));
    }
    auto const after = window.effects().size();
    site.release(mediumPath("832"));
    EXPECT_EQ(window.effects().size(), after);
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(filesIn(albumFolder("d3")), std::vector<std::string>{"0_831_.jpg"});
}

// With WindowChoices attached, the job reads the mode from the window before each album. Switching
// to API mode while album 840 is held makes album 841 use the API listing and not the browse page,
// while 840 never touches the API.
TEST_F(EngineTest, TheModeIsReadBeforeEachAlbum)
{
    addAlbum("840", "browse", NumberedPhotos("84", 2));
    addAlbum("841", "api", NumberedPhotos("85", 2));
    addRow("browse", site.albumAddress("840"));
    addRow("api", site.albumAddress("841"));
    site.hold(mediumPath("842"));

    download::DownloadJob job(window);
    download::WindowChoices choices(window);
    job.setChoices(&choices);
    job.start(download::RequestFromWindow(window));
    ASSERT_TRUE(site.waitForHeld(mediumPath("842")));
    useApiMode();
    site.release(mediumPath("842"));
    job.join();

    EXPECT_EQ(filesIn(albumFolder("browse2")).size(), 2U);
    EXPECT_EQ(filesIn(albumFolder("api2")).size(), 2U);
    EXPECT_EQ(site.requestCount("/v2/album/840/photos?count=1"), 0);
    EXPECT_EQ(site.requestCount("/v2/album/841/photos?count=1"), 1);
    EXPECT_EQ(site.requestCount("/photos/album/841/"), 0);
}

// The selection moves to another owner and the record setting is written while the first album is
// held. The job still finishes into its own folders and records photo 872 under OwnerKey, and
// makes no folder or record for the other owner.
TEST_P(DownloadJobTest, OwnerAndRecordSettingAreTakenAtTheJobsStart)
{
    addAlbum("850", "first", NumberedPhotos("86", 2));
    addAlbum("851", "second", NumberedPhotos("87", 2));
    addRow("first", site.albumAddress("850"));
    addRow("second", site.albumAddress("851"));
    site.hold(mediumPath("862"));

    download::DownloadJob job(window);
    job.start(download::RequestFromWindow(window));
    ASSERT_TRUE(site.waitForHeld(mediumPath("862")));
    // A listing of another owner, and the record switched on, mid-job.
    app::ProgramState::instance().setSelection({site.userAddress("other"), "other", "别人"});
    ASSERT_TRUE(app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::RecordKey, "1"));
    site.release(mediumPath("862"));
    job.join();

    EXPECT_EQ(filesIn(albumFolder("second2")).size(), 2U);
    EXPECT_FALSE(fs::exists(saveRoot / "别人"));
    EXPECT_FALSE(fs::exists(fs::path(app::ProgramFolder()) / "other.edb"));
    EXPECT_TRUE(recorded(OwnerKey, "872"));
}

// The message box callback blocks the first box until closeFirstBox is set. While it is blocked,
// the test checks that the finished job already reports not running and shows start, and that a
// second start opens its own box while the first is still open.
TEST_P(DownloadJobTest, ANewJobMayStartWhileTheLastOnesMessageBoxIsOpen)
{
    std::promise<void> firstBoxOpen;
    std::promise<void> secondBoxOpen;
    std::promise<void> closeFirstBox;
    auto const closed = closeFirstBox.get_future().share();
    int boxes = 0;
    window.onMessageBox([&](std::string const&) {
        if (++boxes == 1) {
            firstBoxOpen.set_value();
            closed.wait();
        } else {
            secondBoxOpen.set_value();
        }
    });
    addAlbum("860", "m", NumberedPhotos("88", 1));
    addRow("m", site.albumAddress("860"));

    download::DownloadJob job(window);
    job.start(download::RequestFromWindow(window));
    firstBoxOpen.get_future().wait();
    EXPECT_FALSE(job.isRunning());
    EXPECT_TRUE(window.isVisible(controls::StartButton));
    job.start(download::RequestFromWindow(window));
    secondBoxOpen.get_future().wait();
    closeFirstBox.set_value();
    job.join();
    EXPECT_EQ(window.messages().size(), 2U);
}

// Full date-times, and dates alone with the time set to zero, are accepted. Partial dates, other
// separators, missing seconds, trailing characters, empty text and null are refused.
TEST(AlbumSteps, ParseCreatedReadsTheInterfacesDateTimes)
{
    net::DateTime when;
    ASSERT_TRUE(download::ParseCreated("2015-10-03 08:09:10", when));
    EXPECT_EQ(std::vector<int>({when.year, when.month, when.day, when.hour, when.minute, when.second}),
              std::vector<int>({2015, 10, 3, 8, 9, 10}));
    ASSERT_TRUE(download::ParseCreated("2015-10-03", when));
    EXPECT_EQ(when.hour, 0);
    for (char const* bad : {"", "null", "2015-10", "2015/10/03 08:09:10", "2015-10-03 08:09", "2015-10-03 08:09:10x"})
        EXPECT_FALSE(download::ParseCreated(bad, when)) << bad;
}

// Empty, dot and dot-dot names, any forward slash and an embedded NUL are refused. Three dots, a
// leading dot and a backslash are allowed.
TEST(AlbumSteps, PhotoIdentifiersThatCouldLeaveTheAlbumFolderAreUnsafe)
{
    for (char const* id : {"", ".", "..", "a/b", "/", "../x"})
        EXPECT_FALSE(download::IsSafePhotoId(id)) << id;
    // Built with an explicit length of 3 so the NUL stays inside the string.
    EXPECT_FALSE(download::IsSafePhotoId(std::string("a\0b", 3)));
    for (char const* id : {"2155058360", "...", ".hidden", "a\\b"})
        EXPECT_TRUE(download::IsSafePhotoId(id)) << id;
}

}  // namespace
}  // namespace engine_test
