// The site's refusals waited out with a countdown, the polite delay, one
// more try for a photo the site could not serve, and every album's account.
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/job-control.h"
#include "base/text.h"
#include "download/request-pacer.h"
#include "shell/control-names.h"
#include "shell/settings-keys.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ReadFile;

// The "<n>秒后" of every countdown entry in the log, in order.
std::vector<int> countdownSeconds(std::string const& log)
{
    // Captures the number before "秒后" in each log entry. "网站限制访问（状态码403），4秒后（" gives 4. The status
    // label's text has no "（" and does not match.
    std::vector<int> seconds;
    std::regex const entry("网站限制访问（[^）]*），([0-9]+)秒后");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
        seconds.push_back(std::stoi((*it)[1].str()));
    return seconds;
}

// Polls until `ready()` or 20 s have passed.
template <typename Ready>
bool eventually(Ready ready)
{
    // The deadline is fixed once, so the time that ready() itself takes counts toward the 20 s.
    auto const limit = Clock::now() + 20s;
    while (!ready()) {
        if (Clock::now() > limit)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST_F(EngineTest, ABurstOfRefusalsMidAlbumIsWaitedOutWithGrowingWaitsAndEveryPhotoIsSaved)
{
    auto const album = addAlbum("900", "限流", NumberedPhotos("90", 40));
    addRow("限流", site.albumAddress("900"));
    // These are the second and third album pages, starting at photos 18 and 36. The 40 photos fill
    // three pages.
    std::string const second = "/photos/album/900/?start=18";
    std::string const third = "/photos/album/900/?start=36";
    site.failWith(second, 403, 3);
    site.failWith(third, 403, 1);
    // One counted second is 10 ms: waits of 40, 80, 160 ms, at most 320.
    shortThrottle = {40ms, 320ms, 10ms};

    // The second page is refused three times and the third page once, which gives the four waits
    // counted below.
    auto const summary = runJob();

    EXPECT_EQ(filesIn(albumFolder("限流40")), expectedFiles(album.photos));
    EXPECT_EQ(summary.photos.saved, 40);
    EXPECT_EQ(summary.throttleWaits, 4);
    EXPECT_EQ(summary.albumsFailed, 0);
    // Each refused request is made once more after its wait, no sooner.
    auto const times = site.arrivals(second);
    // Three refused requests plus the request that succeeds.
    ASSERT_EQ(times.size(), 4u);
    // Each gap is at least the wait for that refusal: 40, 80, then 160 ms, doubling each time.
    EXPECT_GE(times[1] - times[0], 40ms);
    EXPECT_GE(times[2] - times[1], 80ms);
    EXPECT_GE(times[3] - times[2], 160ms);
    // The third page is refused once and then answered.
    EXPECT_EQ(site.requestCount(third), 2);
    // The waits grow while refusals go on and start over after a success.
    auto const log = window.log();
    // With 10 ms counted as a second, the waits read 4, 8 and 16. After the second page succeeds,
    // the third page's refusal starts over at 4.
    EXPECT_EQ(countdownSeconds(log), (std::vector<int>{4, 8, 16, 4}));
    EXPECT_NE(log.find("网站限制访问（状态码403），4秒后（"), std::string::npos);
    // Paused by itself, then running again, each time.
    auto const resumeShown = effectValues("visible", controls::ContinueButton);
    // The continue button was shown once for each of the four waits.
    EXPECT_EQ(std::count(resumeShown.begin(), resumeShown.end(), "1"), 4);
    EXPECT_FALSE(window.isVisible(controls::ContinueButton));
    EXPECT_TRUE(window.isVisible(controls::StartButton));
    // The label counted down and got its text back.
    auto const counter = effectValues("text", controls::StatusLabel);
    EXPECT_NE(std::find(counter.begin(), counter.end(), "网站限制访问，16秒后自动继续"), counter.end());
    EXPECT_NE(std::find(counter.begin(), counter.end(), "网站限制访问，1秒后自动继续"), counter.end());
    // Once the last countdown is over, the label is empty again.
    EXPECT_EQ(window.text(controls::StatusLabel), "");
    EXPECT_TRUE(summary.ranToEnd);
}

TEST_F(EngineTest, RefusedPhotosAndARedirectToTheLoginPageAreWaitedOutAndRepeated)
{
    auto const album = addAlbum("901", "照片", NumberedPhotos("91", 3));
    addRow("照片", site.albumAddress("901"));
    // The request object and the plain fetch are both refused, twice over.
    site.failWith(mediumPath("912"), 429, 4);
    site.redirectTo(mediumPath("913"), "/accounts/login?redir=x", 2);

    auto const summary = runJob();

    auto const folder = albumFolder("照片3");
    EXPECT_EQ(filesIn(folder), expectedFiles(album.photos));
    // The saved file holds the real picture, not the login page the redirect pointed to.
    EXPECT_EQ(ReadFile(folder / "2_913_.jpg"), FakeSite::MediumPicture(album.photos[2]));
    EXPECT_EQ(site.requestCount(mediumPath("912")), 5);  // two refused rounds, then the request object
    // The job reports three waits in all, and the summary entry below states the same count.
    EXPECT_EQ(summary.throttleWaits, 3);
    EXPECT_EQ(summary.photos.failed, 0);
    auto const log = window.log();
    EXPECT_NE(log.find("网站限制访问（状态码429），"), std::string::npos);
    EXPECT_NE(log.find("网站限制访问（被转到登录页面），"), std::string::npos);
    EXPECT_NE(log.find("网站限制访问3次，均已等待后继续"), std::string::npos);
}

TEST_F(EngineTest, APageRefusedAfterItsLastWaitFailsItsAlbumAndTheJobGoesOn)
{
    addAlbum("907", "私密", NumberedPhotos("97", 2));
    auto const open = addAlbum("908", "公开", NumberedPhotos("98", 2));
    addRow("私密", site.albumAddress("907"));
    addRow("公开", site.albumAddress("908"));
    site.failWith("/photos/album/907/", 403);  // a private album, for good
    // The fourth value allows at most four waits. With a 1 ms counted second, the countdown shows
    // milliseconds, and the doubling stays under the 1 s cap.
    shortThrottle = {10ms, 1s, 1ms, 4};

    auto const summary = runJob();

    // Asked once, then once after each of its four waits: 10, 20, 40, 80 ms.
    EXPECT_EQ(site.requestCount("/photos/album/907/"), 5);
    auto const log = window.log();
    EXPECT_EQ(countdownSeconds(log), (std::vector<int>{10, 20, 40, 80}));
    EXPECT_NE(log.find("网站仍拒绝访问（状态码403），已等待4次，算作失败：" + site.albumAddress("907") + "\r\n\r\n"),
              std::string::npos)
        << log;
    // The album whose page stays refused is skipped, and the job goes on to 公开.
    EXPECT_NE(log.find("相册《私密》的页面无法读取，已跳过"), std::string::npos);
    EXPECT_EQ(summary.albumsFailed, 1);
    EXPECT_EQ(filesIn(albumFolder("公开2")), expectedFiles(open.photos));
    EXPECT_TRUE(summary.ranToEnd);
    EXPECT_TRUE(window.isVisible(controls::StartButton));
    EXPECT_FALSE(window.isVisible(controls::ContinueButton));
}

TEST_F(EngineTest, ContinueDuringACountdownGoesOnAtOnceAndStopEndsTheJob)
{
    // The same scenario runs twice, with a different album id each time so that folders and
    // requests do not mix. clearRows leaves only the current album in the job.
    for (bool const pressContinue : {true, false}) {
        SCOPED_TRACE(pressContinue ? "continue" : "stop");
        std::string const id = pressContinue ? "902" : "903";
        auto const album = addAlbum(id, "等" + id, NumberedPhotos(id, 2));
        window.clearRows();
        addRow("等" + id, site.albumAddress(id));
        std::string const page = "/photos/album/" + id + "/?start=0";
        auto const logStart = window.log().size();
        // The first page is refused once, which starts a countdown.
        site.failWith(page, 403, 1);

        download::DownloadJob job(window);
        job.setRetryWait(0ms);
        // An hour-long wait keeps the job in its countdown until continue or stop is pressed.
        job.setThrottleTiming({1h, 1h, 10ms});  // nobody waits this out
        job.start(download::RequestFromWindow(window));
        // During the countdown, continue and stop are shown while pause and start are hidden.
        ASSERT_TRUE(eventually([&] { return window.isVisible(controls::ContinueButton) && window.isVisible(controls::StopButton); }));
        ASSERT_TRUE(eventually([&] { return window.text(controls::StatusLabel).starts_with("网站限制访问，"); }));
        EXPECT_FALSE(window.isVisible(controls::PauseButton));
        EXPECT_FALSE(window.isVisible(controls::StartButton));
        EXPECT_TRUE(job.isRunning());
        if (pressContinue)
            job.resume();
        else
            job.stop();
        job.join();

        if (pressContinue) {
            EXPECT_EQ(filesIn(albumFolder("等" + id + "2")), expectedFiles(album.photos));
            // Continue asks for the refused page again at once, so the page is requested twice.
            EXPECT_EQ(site.requestCount(page), 2);
            EXPECT_TRUE(job.summary().ranToEnd);
        } else {
            EXPECT_EQ(filesIn(albumFolder("等" + id + "2")), std::vector<std::string>{});
            // Stop ends the job without asking for the page again, so there is no file and no
            // completion entry.
            EXPECT_EQ(site.requestCount(page), 1);
            EXPECT_FALSE(job.summary().ranToEnd);
            EXPECT_EQ(window.log().find("全部下载完毕", logStart), std::string::npos);
            EXPECT_EQ(window.text(controls::StatusLabel), "") << "no countdown left on show";
        }
        EXPECT_TRUE(window.isVisible(controls::StartButton));
        EXPECT_FALSE(window.isVisible(controls::ContinueButton));
    }
}

TEST_F(EngineTest, AnOrdinaryPauseStillHoldsEveryDisplayUpdate)
{
    addAlbum("904", "停", NumberedPhotos("94", 3));
    addRow("停", site.albumAddress("904"));
    // Holding this photo lets the test pause while its transfer is in flight.
    site.hold(mediumPath("942"));

    download::DownloadJob job(window);
    job.setThrottleTiming(shortThrottle);
    job.start(download::RequestFromWindow(window));
    ASSERT_TRUE(site.waitForHeld(mediumPath("942")));
    job.pause();
    auto const before = window.effects().size();
    site.release(mediumPath("942"));
    // The answer is in; nothing of it may show while paused.
    ASSERT_TRUE(eventually([&] { return site.requestCount(mediumPath("942")) == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(window.effects().size(), before);
    job.resume();
    job.join();
    EXPECT_TRUE(job.summary().ranToEnd);
}

TEST_F(EngineTest, APhotoTheSiteCouldNotServeIsTriedOnceMoreAfterTheOthers)
{
    auto const album = addAlbum("905", "再", NumberedPhotos("95", 3));
    addAlbum("906", "坏", NumberedPhotos("96", 2));
    addRow("再", site.albumAddress("905"));
    addRow("坏", site.albumAddress("906"));
    site.failWith(mediumPath("952"), 503, 2);  // both fetches of the first pass
    site.failWith(mediumPath("961"), 503);     // for good

    auto const summary = runJob();

    EXPECT_EQ(filesIn(albumFolder("再3")), expectedFiles(album.photos));
    auto const log = site.requests();
    // base() of the reverse find points just past the last request for 952. Finding 953 before
    // that point puts the retry after the album's other photos.
    auto const retried = std::find(log.rbegin(), log.rend(), mediumPath("952")).base();
    auto const third = std::find(log.begin(), log.end(), mediumPath("953"));
    EXPECT_LT(third, retried) << "the retry comes after the album's other photos";
    // Two failed fetches in the first pass, then one successful retry.
    EXPECT_EQ(site.requestCount(mediumPath("952")), 3);

    // Only the album's second photo is saved. The first one never succeeds.
    EXPECT_EQ(filesIn(albumFolder("坏2")), std::vector<std::string>{"1_962_.jpg"});
    // The photo that always fails is fetched twice in the first pass and twice in the retry at the
    // album's end.
    EXPECT_EQ(site.requestCount(mediumPath("961")), 4);
    EXPECT_EQ(summary.photos.failed, 1);
    // Three photos from 再 plus one from 坏.
    EXPECT_EQ(summary.photos.saved, 4);
    auto const entries = window.log();
    EXPECT_NE(entries.find("照片961下载失败（状态码503）"), std::string::npos);
    // Photo 952 was saved on its retry, so no failure is logged for it.
    EXPECT_EQ(entries.find("照片952下载失败"), std::string::npos);
    EXPECT_NE(entries.find("相册《坏》：标明2张，本次保存1张，已有记录跳过0张，失败1张\r\n\r\n"), std::string::npos);
}

TEST_F(EngineTest, AnAlbumShowingFewerPhotosThanItStatesIsAFailedAlbum)
{
    struct Case {
        char const* name;
        bool api;
        std::string id;
        std::string title;
        std::optional<std::string> countText;
        int photos;
        bool thumbnailsLost;
        std::string entry;
    };
    std::vector<Case> const cases = {
        {"browse, thumbnails gone", false, "910", "无图", std::nullopt, 5, true,
         "相册《无图》的页面无法识别，网站可能已改版：{ADDRESS}\r\n\r\n"},
        {"browse, fewer", false, "911", "少图", std::string("5"), 3, false,
         "相册《少图》标明5张照片，各页只找到3张，网站的页面格式可能已经改变\r\n\r\n"},
        {"api, fewer", true, "912", "接口少", std::string("4"), 1, false,
         "相册《接口少》标明4张照片，各页只找到1张，网站的页面格式可能已经改变\r\n\r\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const& title = c.title;
        auto const logStart = window.log().size();
        site.addAlbum({c.id, title, NumberedPhotos(c.id, c.photos), {}, c.countText});
        if (c.thumbnailsLost) {
            // The album page is replaced with a layout that states 5 photos but has no thumbnails,
            // so the page cannot be read at all.
            site.answerWith("/photos/album/" + c.id + "/", 200,
                            "<h1>" + title + "</h1>\n</span>\n\n<span class=\"pl\">5张照片</span>\n<p>new layout</p>");
        }
        window.clearRows();
        // Exactly one of the two modes is checked: browse for the first two cases, api for the
        // last.
        window.setChecked(controls::BrowseModeBox, !c.api);
        window.setChecked(controls::ApiModeBox, c.api);
        addRow(title, site.albumAddress(c.id));

        auto const summary = runJob();

        auto const log = window.log().substr(logStart);
        // The {ADDRESS} placeholder is filled with the album's address before the entry is
        // searched for.
        EXPECT_NE(log.find(net::ReplaceText(c.entry, "{ADDRESS}", site.albumAddress(c.id))), std::string::npos) << log;
        EXPECT_EQ(summary.albumsFailed, 1);
        // Each case also counts as a layout change, and no album counts as done.
        EXPECT_EQ(summary.albumsLayoutChanged, 1);
        EXPECT_EQ(summary.albumsDone, 0);
        EXPECT_NE(log.find("；1个相册未能下载完整，详见上面的记录\r\n\r\n-------下载结束，有未能下载的相册或照片"),
                  std::string::npos);
    }
}

TEST_F(EngineTest, ThePoliteDelaySpacesEveryRequestOfTheJob)
{
    useApiMode();
    addAlbum("920", "慢", NumberedPhotos("92", 1));
    addRow("慢", site.albumAddress("920"));
    ASSERT_TRUE(app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::PoliteDelayKey, "1"));

    auto const summary = runJob();

    EXPECT_EQ(summary.photos.saved, 1);
    auto const times = site.allArrivals();
    // In api mode an album with one photo takes three requests. The delay must separate each one
    // from the one before it.
    ASSERT_EQ(times.size(), 3u);  // the total, the page, the photo
    EXPECT_GE(times[1] - times[0], 1s);
    EXPECT_GE(times[2] - times[1], 1s);

    // The console's value goes before the setting's, which here reads as none.
    ASSERT_TRUE(app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::PoliteDelayKey, "soon"));
    site.clearRequests();
    runJob([](download::JobRequest& request) { request.politeDelaySeconds = 1; });
    auto const again = site.allArrivals();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_GE(again[1] - again[0], 1s);
    EXPECT_GE(again[2] - again[1], 1s);
}

TEST_F(EngineTest, AStopEndsThePoliteDelayAtOnce)
{
    useApiMode();
    addAlbum("921", "久", NumberedPhotos("921", 1));
    addRow("久", site.albumAddress("921"));
    download::DownloadJob job(window);
    auto request = download::RequestFromWindow(window);
    request.politeDelaySeconds = 3600;
    job.start(request);
    // The first request has arrived, so the job is now in the hour-long delay before the second
    // request.
    ASSERT_TRUE(eventually([&] { return site.requestCount("/v2/album/921/photos?count=1") == 1; }));
    job.stop();
    job.join();  // an hour, were the delay not cut short
    // Stop ended the delay, so no further request was ever made.
    EXPECT_EQ(site.requests().size(), 1u);
    EXPECT_FALSE(job.summary().ranToEnd);
}

}  // namespace
}  // namespace engine_test
