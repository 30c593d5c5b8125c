// The browse-mode downloader against the fake site: pages and counts, file
// and folder names, fallbacks, the record, failed and skipped albums. What
// holds whatever the shape of the site's pages runs on both shapes.
#include <string>
#include <vector>

#include "shell/control-names.h"
#include "shell/settings-keys.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

using BrowseDownloaderTest = OnBothShapes<EngineTest>;
INSTANTIATE_TEST_SUITE_P(Site, BrowseDownloaderTest, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         ShapeName);

TEST_P(BrowseDownloaderTest, BrowseDownloadsAnAlbumIntoOwnerAndAlbumFoldersNamedByPosition)
{
    auto const album = addAlbum("501", "旅行", NumberedPhotos("90", 40));
    addRow("旅行", site.albumAddress("501"));

    auto const summary = runJob();

    auto const folder = albumFolder("旅行40");
    EXPECT_EQ(filesIn(folder), expectedFiles(album.photos));
    EXPECT_EQ(ReadFile(folder / "0_901_.jpg"), FakeSite::MediumPicture(album.photos[0]));
    EXPECT_EQ(ReadFile(folder / "39_9040_.jpg"), FakeSite::MediumPicture(album.photos[39]));
    EXPECT_EQ(window.log(), "当前被选择相册编号:1、\r\n\r\n"
                            "准备下载相册《旅行》\r\n\r\n"
                            "相册《旅行》：标明40张，本次保存40张，已有记录跳过0张，失败0张\r\n\r\n"
                            "---完成相册《旅行40》下载\r\n\r\n"
                            "本次共1个相册：标明40张照片，本次保存40张，已有记录跳过0张，失败0张\r\n\r\n"
                            "-------全部下载完毕--------\r\n\r\n");
    // The first page twice: once for the count, once as page 1.
    std::vector<std::string> pages;
    for (auto const& target : site.requests()) {
        if (target.starts_with("/photos/album/"))
            pages.push_back(target);
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"/photos/album/501/", albumPage("501", 0), albumPage("501", 18),
                                               albumPage("501", 36)}));
    EXPECT_EQ(summary.photos.saved, 40);
    EXPECT_EQ(summary.albumsDone, 1);
    EXPECT_TRUE(summary.ranToEnd);
    EXPECT_TRUE(recorded(OwnerKey, "901"));
    EXPECT_TRUE(recorded(OwnerKey, "9040"));

    auto const counters = effectValues("text", controls::PhotoCounterLabel);
    ASSERT_GE(counters.size(), 3U);
    EXPECT_EQ(counters[0], "40/1");
    EXPECT_EQ(counters[counters.size() - 3], "40/40");
    EXPECT_EQ(counters[counters.size() - 2], "");
    EXPECT_EQ(counters.back(), "下载完成");
    auto const percents = effectValues("text", controls::PercentLabel);
    EXPECT_EQ(percents.front(), "");
    EXPECT_EQ(percents[1], "2%");  // 1 of 40
    EXPECT_EQ(effectValues("maximum", controls::ProgressBar), std::vector<std::string>{"40"});
}

TEST_P(BrowseDownloaderTest, BrowsePagesFollowTheCountAndALastEmptyPageIsHarmless)
{
    struct Case {
        int photos;
        std::vector<std::string> starts;
    };
    std::vector<Case> const cases = {
        {36, {"0", "18", "36"}},
        {17, {"0"}},
        {18, {"0", "18"}},
    };
    for (auto const& c : cases) {
        std::string const id = std::string("7") + std::to_string(c.photos);
        auto const album = addAlbum(id, "相册", NumberedPhotos(id + "0", c.photos));
        window.clearRows();
        addRow("相册", site.albumAddress(id));
        site.clearRequests();
        runJob();
        std::vector<std::string> starts;
        for (auto const& target : site.requests()) {
            auto const at = target.find(pagingKey());
            if (target.starts_with("/photos/album/") && at != std::string::npos)
                starts.push_back(target.substr(at + pagingKey().size()));
        }
        EXPECT_EQ(starts, c.starts) << c.photos << " photos";
        EXPECT_EQ(filesIn(albumFolder(std::string("相册") + std::to_string(c.photos))), expectedFiles(album.photos));
    }
}

TEST_P(BrowseDownloaderTest, BrowseUsesTheImageHeaderBlockWithThePhotosOwnReferer)
{
    // Several photos: each request after the first reuses its connection's
    // settings, and must still name its own photo.
    addAlbum("502", "a",
             {FakePhoto{"4242", "", 48, false}, FakePhoto{"4243", "", 48, false}, FakePhoto{"4244", "", 48, false}});
    addRow("a", site.albumAddress("502"));
    for (char const* atOnce : {"1", "2"}) {
        SCOPED_TRACE(std::string("at once: ") + atOnce);
        fs::remove_all(saveRoot);
        runJob([&atOnce](download::JobRequest& request) { request.photosAtOnce = std::stoi(atOnce); });
        for (std::string const id : {"4242", "4243", "4244"}) {
            auto const headers = site.lastHeaders(mediumPath(id));
            EXPECT_EQ(headers.at("User-Agent"), "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:43.0) Gecko/20100101 Firefox/43.0");
            EXPECT_EQ(headers.at("Accept"), "image/png,image/*;q=0.8,*/*;q=0.5");
            EXPECT_EQ(headers.at("Accept-Language"), "zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3");
            EXPECT_EQ(headers.at("DNT"), "1");
            EXPECT_EQ(headers.at("Referer"), site.root() + "/photos/photo/" + id + "/large");
        }
    }
}

TEST_P(BrowseDownloaderTest, FetchFallbacksDecideWhatIsSavedAndAFailedPhotoLeavesNoFileAndNoRecord)
{
    // Today's image hosts have no plain fetch to fall back on: a full size
    // that is no good picture, for whatever reason, takes the medium one.
    struct Case {
        std::string name;
        bool fullSize;
        std::vector<std::pair<std::string, int>> failures;  // path, status (once: -status)
        char saved;                                          // 'M', 'L' or 0 for a failed photo
        char savedToday;                                     // the same on today's site
    };
    std::vector<Case> const cases = {
        {"medium ok", false, {}, 'M', 'M'},
        {"medium refused once, plain fetch ok", false, {{"medium", -500}}, 'M', 'M'},
        {"medium gone", false, {{"medium", 404}}, 0, 0},
        {"full ok", true, {}, 'L', 'L'},
        {"full 404 takes the medium picture", true, {{"large", 404}}, 'M', 'M'},
        {"full 503 once, plain fetch of full size", true, {{"large", -503}}, 'L', 'M'},
        {"full 500, plain fetch 500", true, {{"large", 500}}, 0, 'M'},
        {"full 404, medium gone", true, {{"large", 404}, {"medium", 404}}, 0, 0},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        char const saved = siteShape == SiteShape::Today ? c.savedToday : c.saved;
        std::string const album = std::string("60") + std::to_string(++n);
        std::string const title = std::string("f") + std::to_string(n);
        FakePhoto const photo{album + "01", "", 64, false};
        addAlbum(album, title, {photo});
        for (auto const& [which, status] : c.failures) {
            auto const path = which == "medium" ? mediumPath(photo.id) : largePath(photo.id);
            site.failWith(path, status < 0 ? -status : status, status < 0 ? 1 : -1);
        }
        window.clearRows();
        addRow(title, site.albumAddress(album));
        window.setChecked(controls::MediumSizeRadio, !c.fullSize);
        window.setChecked(controls::FullSizeRadio, c.fullSize);
        // An older file under the photo's name is kept when the fetch fails.
        auto const folder = albumFolder(title + "1");
        auto const file = folder / ("0_" + photo.id + "_.jpg");
        WriteFile(file, "older");

        auto const summary = runJob();

        std::string const expected = saved == 'M'   ? FakeSite::MediumPicture(photo)
                                     : saved == 'L' ? FakeSite::LargePicture(photo)
                                                    : std::string("older");
        EXPECT_EQ(ReadFile(file), expected);
        EXPECT_EQ(recorded(OwnerKey, photo.id), saved != 0);
        EXPECT_EQ(summary.photos.failed, saved == 0 ? 1 : 0);
        if (saved == 0) {
            EXPECT_NE(window.log().find("照片" + photo.id + "下载失败"), std::string::npos);
        }
        // No temporary file is left beside it.
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"0_" + photo.id + "_.jpg"});
    }
}

TEST_P(BrowseDownloaderTest, AFailedPhotoKeepsItsPositionAndIsFetchedAgainNextRunWithTheRecordOn)
{
    auto const album = addAlbum("610", "r", NumberedPhotos("61", 3));
    addRow("r", site.albumAddress("610"));
    site.failWith(mediumPath("612"), 404);

    auto const first = runJob(recordOn());
    EXPECT_EQ(filesIn(albumFolder("r3")), (std::vector<std::string>{"0_611_.jpg", "2_613_.jpg"}));
    EXPECT_EQ(first.photos.failed, 1);
    // The failed photo is counted too: the album ends at 3 of 3 (the
    // counter shows at most 20 states a second, and always the last).
    EXPECT_EQ(effectValues("text", controls::PhotoCounterLabel).rbegin()[2], "3/3");

    site.failWith(mediumPath("612"), 0, 0);  // served normally again
    site.clearRequests();
    auto const second = runJob(recordOn());
    EXPECT_EQ(imageRequests(), 1);
    EXPECT_EQ(site.requestCount(mediumPath("612")), 1);
    EXPECT_EQ(filesIn(albumFolder("r3")), expectedFiles(album.photos));
    EXPECT_EQ(second.photos.skipped, 2);
    EXPECT_EQ(second.photos.saved, 1);
}

TEST_P(BrowseDownloaderTest, RecordSkipsHandledPhotosAcrossRunsAlbumsAndModes)
{
    auto const album = addAlbum("620", "rec", NumberedPhotos("62", 5));
    addRow("rec", site.albumAddress("620"));

    // Collected while the setting is off, in effect once it is on: read from
    // the settings file at the job's start.
    runJob();
    EXPECT_EQ(imageRequests(), 5);
    ASSERT_TRUE(app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::RecordKey, "1"));
    site.clearRequests();
    auto const browseAgain = runJob();
    EXPECT_EQ(imageRequests(), 0);
    EXPECT_EQ(browseAgain.photos.skipped, 5);
    EXPECT_EQ(effectValues("text", controls::PhotoCounterLabel).rbegin()[2], "5/5");
    EXPECT_EQ(effectValues("text", controls::PercentLabel).back(), "100%");

    // The API run over the same album finds the browse run's identifiers
    // (today's site has closed its interface).
    if (siteShape == SiteShape::Original) {
        useApiMode();
        site.clearRequests();
        auto const api = runJob();
        EXPECT_EQ(imageRequests(), 0);
        EXPECT_EQ(api.photos.skipped, 5);
    }

    // The same photos in a second album of the owner: no file for them.
    window.setChecked(controls::BrowseModeBox, true);
    FakeAlbum copy{"621", "copy", album.photos, {}, {}};
    site.addAlbum(copy);
    window.clearRows();
    addRow("copy", site.albumAddress("621"));
    runJob();
    EXPECT_EQ(filesIn(albumFolder("copy5")), std::vector<std::string>{});

    // The record off again: everything is fetched and the files replaced.
    site.clearRequests();
    runJob([](download::JobRequest& request) { request.record = false; });
    EXPECT_EQ(imageRequests(), 5);
    EXPECT_EQ(filesIn(albumFolder("copy5")), expectedFiles(album.photos));
}

TEST_P(BrowseDownloaderTest, RefusedPagesAreRetriedAndAnUnreadableAlbumIsLoggedAndCountedFailed)
{
    auto const retried = addAlbum("630", "retry", NumberedPhotos("63", 20));
    addAlbum("631", "gone", NumberedPhotos("64", 3));
    auto const lost = addAlbum("632", "lost", NumberedPhotos("65", 20));
    auto const next = addAlbum("633", "next", NumberedPhotos("66", 2));
    addRow("retry", site.albumAddress("630"));
    addRow("gone", site.albumAddress("631"));
    addRow("lost", site.albumAddress("632"));
    addRow("next", site.albumAddress("633"));
    site.failWith("/photos/album/630/", 403, 2);         // the count page, twice refused
    site.failWith(albumPage("630", 18), 429, 3);
    site.failWith("/photos/album/631/", 503);            // never readable
    site.failWith(albumPage("632", 0), 500);             // one page never readable

    auto const summary = runJob();

    EXPECT_EQ(site.requestCount("/photos/album/630/"), 3);
    EXPECT_EQ(site.requestCount(albumPage("630", 18)), 4);
    EXPECT_EQ(filesIn(albumFolder("retry20")), expectedFiles(retried.photos));
    EXPECT_EQ(site.requestCount("/photos/album/631/"), 10);
    EXPECT_FALSE(fs::exists(albumFolder("gone3")));
    EXPECT_EQ(site.requestCount(albumPage("632", 0)), 10);
    // Page 1 set no position: page 2's first photo takes the album's
    // starting 0, the next one the 19 its predecessor set.
    EXPECT_EQ(filesIn(albumFolder("lost20")),
              (std::vector<std::string>{"0_" + lost.photos[18].id + "_.jpg", "19_" + lost.photos[19].id + "_.jpg"}));
    EXPECT_EQ(filesIn(albumFolder("next2")), expectedFiles(next.photos));

    auto const log = window.log();
    EXPECT_NE(log.find("相册《gone》的页面无法读取，已跳过\r\n\r\n"), std::string::npos);
    EXPECT_NE(log.find("相册《lost》第1页读取失败，该页的照片未能下载\r\n\r\n"), std::string::npos);
    // The two 403 and three 429 answers were waited out, not counted as tries.
    EXPECT_NE(log.find("本次共4个相册：标明42张照片，本次保存24张，已有记录跳过0张，失败0张；"
                       "网站限制访问5次，均已等待后继续；2个相册未能下载完整，详见上面的记录\r\n\r\n"
                       "-------下载结束，有未能下载的相册或照片--------\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(summary.albumsFailed, 2);
    EXPECT_EQ(summary.albumsDone, 2);
    EXPECT_EQ(summary.throttleWaits, 5);
}

TEST_P(BrowseDownloaderTest, AnEmptyAlbumIsSkippedSilentlyButAPageInNoKnownShapeFails)
{
    addAlbum("640", "empty", {});
    addRow("empty", site.albumAddress("640"));
    auto summary = runJob();
    EXPECT_EQ(window.log(), "当前被选择相册编号:1、\r\n\r\n-------全部下载完毕--------\r\n\r\n");
    EXPECT_EQ(summary.albumsFailed, 0);

    // A page that can be read but shows nothing we know is no empty album.
    window.clearRows();
    auto const logStart = window.log().size();
    site.answerWith("/photos/album/641/", 200, "<html>no count marker here</html>");
    addRow("odd", site.albumAddress("641"));
    summary = runJob();
    auto const log = window.log().substr(logStart);
    EXPECT_NE(log.find("相册《odd》的页面无法识别，网站可能已改版：" + site.albumAddress("641") + "\r\n\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("-------下载结束，有未能下载的相册或照片--------"), std::string::npos);
    EXPECT_EQ(log.find("全部下载完毕"), std::string::npos);
    EXPECT_FALSE(fs::exists(saveRoot / OwnerName));
    EXPECT_EQ(summary.albumsFailed, 1);
    EXPECT_TRUE(summary.ranToEnd);
}

TEST_F(EngineTest, UnsafePhotoIdentifiersFromAPageAreSkippedAndNothingLandsOutsideTheSaveLocation)
{
    std::string page = "<h1>x</h1>\n</span>\n\n<span class=\"pl\">3张照片</span>\n";
    for (std::string const id : {"../../../escape", "..", "650"})
        page += "<img src=\"http://" + site.host() + "/view/photo/thumb/public/p" + id + ".jpg\" />\n";
    site.answerWith("/photos/album/650/", 200, page);
    site.answerWith("/photos/album/650/?start=0", 200, page);
    addAlbum("651", "holder", {FakePhoto{"650", "", 48, false}});
    addRow("bad", site.albumAddress("650"));

    auto const summary = runJob();

    EXPECT_EQ(filesIn(albumFolder("bad3")), std::vector<std::string>{"2_650_.jpg"});
    EXPECT_EQ(filesIn(saveRoot), std::vector<std::string>{OwnerName});
    EXPECT_EQ(filesIn(saveRoot / OwnerName), std::vector<std::string>{"bad3"});
    EXPECT_EQ(summary.photos.failed, 2);
    EXPECT_NE(window.log().find("照片编号《..》不能用作文件名，已跳过"), std::string::npos);
}

TEST_P(BrowseDownloaderTest, AnEmptySaveLocationSavesUnderTheProgramFolder)
{
    addAlbum("660", "家", NumberedPhotos("66", 1));
    addRow("家", site.albumAddress("660"));
    window.setText(controls::SaveLocationBox, "");

    runJob();

    EXPECT_TRUE(fs::exists(fs::path(app::ProgramFolder()) / OwnerName / "家1" / "0_661_.jpg"));
}

// The window's first save location (the pictures folder + "/Tervala") does
// not exist before the first photo; neither may its parents.
TEST_P(BrowseDownloaderTest, ASaveLocationWhoseFoldersDoNotExistYetIsMadeWithTheFirstPhoto)
{
    addAlbum("670", "路", NumberedPhotos("67", 2));
    addRow("路", site.albumAddress("670"));
    auto const location = sandbox.root() / "home" / "图片" / "Tervala";
    window.setText(controls::SaveLocationBox, location.string());

    auto const summary = runJob();

    EXPECT_EQ(summary.photos.saved, 2);
    EXPECT_EQ(filesIn(location / OwnerName / "路2"), (std::vector<std::string>{"0_671_.jpg", "1_672_.jpg"}));
}

// A save location where the album's folder cannot be made (a file holds
// the owner's folder's name): said once, no photo fetched, the album failed.
TEST_P(BrowseDownloaderTest, AnAlbumFolderThatCannotBeMadeFetchesNoPhotoAndCountsTheAlbumFailed)
{
    addAlbum("680", "岸", NumberedPhotos("68", 5));
    addRow("岸", site.albumAddress("680"));
    fs::create_directories(saveRoot);
    WriteFile(saveRoot / OwnerName, "a file where the owner's folder should be");
    auto const summary = runJob();
    EXPECT_TRUE(summary.ranToEnd);
    EXPECT_EQ(summary.albumsFailed, 1);
    EXPECT_EQ(summary.photos.saved, 0);
    EXPECT_EQ(summary.photos.failed, 0) << "no photo was fetched only to be thrown away";
    for (auto const& target : site.requests())
        EXPECT_FALSE(target.starts_with("/view/photo/")) << target;
    EXPECT_NE(window.log().find("相册《岸》的文件夹无法创建或写入，已跳过：" + (saveRoot / OwnerName / "岸5").string()),
              std::string::npos)
        << window.log();
    EXPECT_EQ(ReadFile(saveRoot / OwnerName), "a file where the owner's folder should be");
}

}  // namespace
}  // namespace engine_test
