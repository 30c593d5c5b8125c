// Both downloaders against pages that do not match the stated count: short
// pages, pages that stay unreadable, counts with other digits glued on. File
// names must stay those earlier runs gave, and paging must end with the
// photos, not with the stated count.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/control-names.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// An album page as the site renders it, stating `countText` and showing the
// thumbnails of `photos`.
std::string BrowsePage(FakeSite const& site, std::string const& countText, std::vector<FakePhoto> const& photos)
{
    std::string page = "<h1>a</h1>\n<div class=\"wr\">\n<span class=\"ll\">x\n</span>\n\n<span class=\"pl\">" +
                       countText + "张照片</span>\n</div>\n";
    for (auto const& photo : photos)
        page += "<img src=\"http://" + site.host() + "/view/photo/thumb/public/p" + photo.id + ".jpg\" />\n";
    return page;
}

// A page of the album interface holding the entries of `photos`.
std::string ApiPage(FakeSite const& site, std::string const& total, std::vector<FakePhoto> const& photos)
{
    std::string page = "{\"total\":" + total + ",\"owner\":{},\"photos\":[";
    for (std::size_t i = 0; i < photos.size(); ++i) {
        page += (i == 0 ? "{\"id\":\"" : ",{\"id\":\"") + photos[i].id + "\",\"created\":\"" + photos[i].created +
                "\",\"image\":\"http:\\/\\/" + site.host() + "\\/view\\/photo\\/photo\\/public\\/p" + photos[i].id +
                ".jpg\"}";
    }
    return page + "]}";
}

std::vector<FakePhoto> Slice(std::vector<FakePhoto> const& photos, std::size_t from, std::size_t to)
{
    return {photos.begin() + static_cast<std::ptrdiff_t>(from), photos.begin() + static_cast<std::ptrdiff_t>(to)};
}

// "<name>_<id>_.jpg" for photos (numbered from 1 within the album) and the
// names they should carry, sorted as filesIn() sorts.
std::vector<std::string> Named(std::vector<FakePhoto> const& photos, std::vector<std::pair<int, int>> const& numberToName)
{
    std::vector<std::string> names;
    for (auto const& [number, name] : numberToName)
        names.push_back(std::to_string(name) + "_" + photos[static_cast<std::size_t>(number - 1)].id + "_.jpg");
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> RequestsStartingWith(FakeSite const& site, std::string const& prefix)
{
    std::vector<std::string> targets;
    for (auto const& target : site.requests()) {
        if (target.starts_with(prefix))
            targets.push_back(target);
    }
    return targets;
}

class PagingTest : public EngineTest {
protected:
    // Runs a job, stopping it should it send more than `requestLimit`
    // requests: a runaway paging loop then fails the test instead of
    // hanging it.
    download::JobSummary runJobCapped(std::size_t requestLimit)
    {
        download::DownloadJob job(window);
        job.setRetryWait(0ms);
        job.setThrottleTiming(shortThrottle);
        job.start(download::RequestFromWindow(window));
        while (job.isRunning()) {
            if (site.requests().size() > requestLimit) {
                job.stop();
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        job.join();
        return job.summary();
    }
};

TEST_F(PagingTest, BrowseNamesEachPhotoByThePositionThePreviousPhotoSet)
{
    // A page 1 short of one thumbnail: page 2 goes on from where page 1
    // left the counter, so its first photo is 17_, the next 19_.
    auto const shortAlbum = addAlbum("301", "短", NumberedPhotos("31", 30));
    site.answerWith("/photos/album/301/?start=0", 200, BrowsePage(site, "30", Slice(shortAlbum.photos, 0, 17)));
    addRow("短", site.albumAddress("301"));
    // Page 2 of three stays unreadable: page 3's first photo carries the
    // last value set, 18.
    auto const deadAlbum = addAlbum("302", "断", NumberedPhotos("32", 54));
    site.failWith("/photos/album/302/?start=18", 503);
    addRow("断", site.albumAddress("302"));

    runJob();

    std::vector<std::pair<int, int>> shortNames;
    for (int n = 1; n <= 17; ++n)
        shortNames.emplace_back(n, n - 1);
    shortNames.emplace_back(19, 17);
    for (int n = 20; n <= 30; ++n)
        shortNames.emplace_back(n, n - 1);
    EXPECT_EQ(filesIn(albumFolder("短30")), Named(shortAlbum.photos, shortNames));

    std::vector<std::pair<int, int>> deadNames;
    for (int n = 1; n <= 18; ++n)
        deadNames.emplace_back(n, n - 1);
    deadNames.emplace_back(37, 18);
    for (int n = 38; n <= 54; ++n)
        deadNames.emplace_back(n, n - 1);
    EXPECT_EQ(filesIn(albumFolder("断54")), Named(deadAlbum.photos, deadNames));
    EXPECT_NE(window.log().find("相册《断》第2页读取失败"), std::string::npos);
}

TEST_F(PagingTest, ApiNamesEachPhotoByThePositionThePreviousPhotoSet)
{
    auto const shortAlbum = addAlbum("311", "短", NumberedPhotos("41", 150));
    site.answerWith("/v2/album/311/photos?start=0&count=100", 200,
                    ApiPage(site, "150", Slice(shortAlbum.photos, 0, 99)), "application/json");
    addRow("短", site.albumAddress("311"));
    auto const deadAlbum = addAlbum("312", "断", NumberedPhotos("42", 250));
    site.failWith("/v2/album/312/photos?start=100&count=100", 503);
    addRow("断", site.albumAddress("312"));
    useApiMode();

    runJob();

    std::vector<std::pair<int, int>> shortNames;
    for (int n = 1; n <= 99; ++n)
        shortNames.emplace_back(n, n - 1);
    shortNames.emplace_back(101, 99);
    for (int n = 102; n <= 150; ++n)
        shortNames.emplace_back(n, n - 1);
    EXPECT_EQ(filesIn(albumFolder("短150")), Named(shortAlbum.photos, shortNames));

    std::vector<std::pair<int, int>> deadNames;
    for (int n = 1; n <= 100; ++n)
        deadNames.emplace_back(n, n - 1);
    deadNames.emplace_back(201, 100);
    for (int n = 202; n <= 250; ++n)
        deadNames.emplace_back(n, n - 1);
    EXPECT_EQ(filesIn(albumFolder("断250")), Named(deadAlbum.photos, deadNames));
}

TEST_F(PagingTest, AGluedCountEndsWithTheFirstEmptyPageAndTheAlbumCountsShort)
{
    struct Case {
        std::string name;
        bool browse;
        std::vector<std::string> pages;  // album pages / interface requests expected
    };
    std::vector<Case> const cases = {
        {"browse", true,
         {"/photos/album/320/", "/photos/album/320/?start=0", "/photos/album/320/?start=18",
          "/photos/album/320/?start=36"}},
        {"api", false,
         {"/v2/album/320/photos?count=1", "/v2/album/320/photos?start=0&count=100",
          "/v2/album/320/photos?start=100&count=100"}},
    };
    // The digits of a date run into the count: "2019-01-01 36张照片".
    FakeAlbum glued{"320", "粘", NumberedPhotos("52", 20), {}, std::string("2019-01-0136")};
    site.addAlbum(glued);
    site.answerWith("/v2/album/320/photos?count=1", 200, ApiPage(site, "2019010136", {}), "application/json");
    site.answerWith("/v2/album/320/photos?start=0&count=100", 200, ApiPage(site, "2019010136", glued.photos),
                    "application/json");
    site.answerWith("/v2/album/320/photos?start=100&count=100", 200, ApiPage(site, "2019010136", {}),
                    "application/json");
    addRow("粘", site.albumAddress("320"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window.setChecked(app::controls::BrowseModeBox, c.browse);
        window.setChecked(app::controls::ApiModeBox, !c.browse);
        site.clearRequests();
        fs::remove_all(saveRoot);

        auto const summary = runJobCapped(200);

        EXPECT_EQ(RequestsStartingWith(site, c.browse ? "/photos/album/" : "/v2/"), c.pages);
        EXPECT_EQ(filesIn(albumFolder("粘2019010136")), expectedFiles(glued.photos));
        EXPECT_NE(window.log().find("相册《粘》标明2019010136张照片，各页只找到20张"), std::string::npos);
        EXPECT_TRUE(summary.ranToEnd);
        EXPECT_EQ(summary.albumsFailed, 1);
    }
}

TEST_F(PagingTest, TheJobsSumOfStatedCountsDoesNotWrapAround)
{
    FakeAlbum glued{"321", "粘", NumberedPhotos("54", 2), {}, std::string("2019-01-0136")};
    site.addAlbum(glued);
    addRow("粘", site.albumAddress("321"));
    addRow("粘", site.albumAddress("321"));

    auto const summary = runJobCapped(200);

    EXPECT_NE(window.log().find("本次共2个相册：标明4038020272张照片，本次保存4张"), std::string::npos);
    EXPECT_EQ(summary.photos.stated, 4038020272LL);
}

TEST_F(PagingTest, AnEmptyFirstPageOrAnUnreadablePageDoesNotEndThePaging)
{
    // Page 1 readable but empty, page 2 never readable: pages 3 and 4 are
    // still read, and page 4's emptiness is the end (the count says 5 pages).
    auto const album = addAlbum("330", "空", NumberedPhotos("53", 72));
    site.answerWith("/photos/album/330/?start=0", 200, BrowsePage(site, "72", {}));
    site.failWith("/photos/album/330/?start=18", 503);
    site.answerWith("/photos/album/330/?start=54", 200, BrowsePage(site, "72", {}));
    addRow("空", site.albumAddress("330"));

    runJobCapped(400);

    EXPECT_EQ(site.requestCount("/photos/album/330/?start=36"), 1);
    EXPECT_EQ(site.requestCount("/photos/album/330/?start=54"), 1);
    EXPECT_EQ(site.requestCount("/photos/album/330/?start=72"), 0);
    EXPECT_EQ(filesIn(albumFolder("空72")).size(), 18U);
}

}  // namespace
}  // namespace engine_test
