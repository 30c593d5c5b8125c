// The site as it is today: its list and album pages, its image hosts, and
// the ways it now says no (a verification page, the closed interface, pages
// in a shape nobody knows, paging it ignores), end to end against the
// loopback site in today's shape.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/job-control.h"
#include "catalogue/album-listing.h"
#include "tests/download/engine-fixture.h"

namespace engine_test {
namespace {

using testing_support::FakeUser;
using testing_support::ReadFile;
using testing_support::SiteShape;

// Digits: today's photo identifiers are numbers.
std::vector<FakePhoto> Photos(std::string const& prefix, int count)
{
    return NumberedPhotos(prefix, count);
}

// Fixture for every test here: the loopback site is switched to today's shape before the test body
// runs, and the tests can still change the shape themselves.
class TodaysSite : public EngineTest {
protected:
    TodaysSite() { site.setShape(SiteShape::Today); }

    // Keeps the order in which the site saw the requests, so a test can compare the exact paging
    // sequence and not just a count.
    [[nodiscard]] std::vector<std::string> requestsStartingWith(std::string const& prefix) const
    {
        std::vector<std::string> found;
        for (auto const& target : site.requests()) {
            if (target.starts_with(prefix))
                found.push_back(target);
        }
        return found;
    }

    // Runs only the catalogue listing into the window's rows, not a download job. The checked
    // address decides the path: a single-album address is listed as that one album, and any other
    // form as the owner's whole album list.
    catalogue::ListingEnd list(std::string const& address)
    {
        catalogue::ListingRequest request;
        request.address = catalogue::CheckAlbumAddress(address, site.host());
        request.site = site.siteConfig();
        // Every wait is cut to one millisecond so that a retry, a refusal or a countdown never
        // slows the test down.
        request.pace.retryWait = std::chrono::milliseconds(1);
        request.pace.firstRefusalWait = std::chrono::milliseconds(1);
        request.pace.countdownTick = std::chrono::milliseconds(1);
        // A fresh control that nothing here stops, so the listing runs until it ends by itself.
        net::JobControl control;
        return request.address.form == catalogue::AddressForm::SingleAlbum
                   ? catalogue::ListSingleAlbum(window, request, control)
                   : catalogue::ListUserAlbums(window, request, control);
    }

    // Returns only the log written after `start`, a size taken earlier, so a check inside a loop
    // sees just the current pass.
    std::string logSince(std::size_t start) const { return window.log().substr(start); }
};

// Forty albums fill more than two list pages: the request check below expects pages starting at 0,
// 18 and 36, so the third page holds only albums 37 to 40.
TEST_F(TodaysSite, FortyAlbumsAreListedOnceEachWithTheirRealTitles)
{
    FakeUser user{"lin", "林间", {}};
    for (int i = 1; i <= 40; ++i) {
        // Identifiers run from 1700000001 to 1700000040, and `substr(6)` turns them into photo
        // prefixes "0001" to "0040".
        std::string const id = std::to_string(1700000000 + i);
        // Album 19 gets a title with &, < and >, which a page has to escape; its row must show the
        // title exactly as written.
        std::string const title = i == 19 ? "春游 & 秋游 <2024>" : "相册" + std::to_string(i);
        site.addAlbum({id, title, Photos(id.substr(6), 1), {}, {}});
        user.albumIds.push_back(id);
    }
    site.addUser(user);

    ASSERT_EQ(list(site.userAddress("lin")), catalogue::ListingEnd::Done);

    // Each album must give exactly one row, and cell 5 holds the album address, so forty distinct
    // addresses mean no album was listed twice.
    auto const rows = window.rows();
    ASSERT_EQ(rows.size(), 40u);
    std::set<std::string> addresses;
    for (auto const& row : rows)
        addresses.insert(row.cells.at(5));
    EXPECT_EQ(addresses.size(), 40u);
    // Index 18 is album 19, the one with the escaped title.
    EXPECT_EQ(rows[18].cells.at(2), "春游 & 秋游 <2024>");
    EXPECT_EQ(rows[39].cells.at(1), "40");
    // The bare address is asked once, and then each page by its start offset, each exactly once.
    EXPECT_EQ(requestsStartingWith("/people/lin/photos"),
              (std::vector<std::string>{"/people/lin/photos", "/people/lin/photos?start=0",
                                        "/people/lin/photos?start=18", "/people/lin/photos?start=36"}));
    // The owner's display name is taken from the site, not from the key "lin" used in the address.
    EXPECT_EQ(app::ProgramState::instance().selection().ownerName, "林间");
    EXPECT_NE(window.log().find("-----获取完毕,共计40个"), std::string::npos);
}

TEST_F(TodaysSite, ASingleAlbumIsNamedWithoutItsOwnersPrefix)
{
    FakeAlbum album{"1700000100", "春游 & 秋游", Photos("29001", 2), {}, {}};
    album.ownerName = "林间";
    site.addAlbum(album);

    // The album address takes the SingleAlbum branch of list(), so the row's name comes from the
    // album page alone.
    ASSERT_EQ(list(site.albumAddress("1700000100")), catalogue::ListingEnd::Done);

    ASSERT_EQ(window.rows().size(), 1u);
    // The name loses its spaces and the characters a folder name cannot hold.
    EXPECT_EQ(window.rows()[0].cells.at(2), "春游秋游");
}

// Forty, eighteen and nineteen photos give 77 in all. Forty fills three album pages at offsets 0,
// 18 and 36, eighteen fills exactly one page, and nineteen spills one photo onto a second page.
TEST_F(TodaysSite, AlbumsOverSeveralPagesAreDownloadedWholeAtBothSizes)
{
    site.varyImageHosts(true);
    auto const forty = addAlbum("1700000201", "四十", Photos("2901", 40));
    auto const eighteen = addAlbum("1700000202", "十八", Photos("2902", 18));
    auto const nineteen = addAlbum("1700000203", "十九", Photos("2903", 19));
    addRow("四十", site.albumAddress("1700000201"));
    addRow("十八", site.albumAddress("1700000202"));
    addRow("十九", site.albumAddress("1700000203"));

    for (bool const full : {false, true}) {
        SCOPED_TRACE(full ? "full size" : "medium size");
        // The saved files and the request log are cleared so that the second pass downloads
        // everything again and its request checks see only its own requests.
        fs::remove_all(saveRoot);
        site.clearRequests();
        // Full size stays switched on once it is set, which is why medium size has to come first
        // in the loop.
        if (full)
            useFullSize();

        auto const summary = runJob();

        EXPECT_EQ(summary.photos.saved, 77);
        EXPECT_EQ(summary.photos.failed, 0);
        EXPECT_EQ(summary.albumsDone, 3);
        EXPECT_EQ(summary.albumsFailed, 0);
        // A folder is named by the title followed by the photo count, so "四十" with 40 photos
        // becomes "四十40".
        for (auto const& [album, folder] : {std::pair{&forty, "四十40"}, {&eighteen, "十八18"}, {&nineteen, "十九19"}}) {
            EXPECT_EQ(filesIn(albumFolder(folder)), expectedFiles(album->photos)) << folder;
            auto const& last = album->photos.back();
            // Files are named index_id_.jpg. The last photo of the forty album is index 39 with id
            // 290140, so its file is "39_290140_.jpg".
            auto const name = std::to_string(album->photos.size() - 1) + "_" + last.id + "_.jpg";
            EXPECT_EQ(ReadFile(albumFolder(folder) / name),
                      full ? FakeSite::LargePicture(last) : FakeSite::MediumPicture(last));
        }
        EXPECT_EQ(requestsStartingWith("/photos/album/1700000201/"),
                  (std::vector<std::string>{"/photos/album/1700000201/", "/photos/album/1700000201/?m_start=0",
                                            "/photos/album/1700000201/?m_start=18",
                                            "/photos/album/1700000201/?m_start=36"}));
        // Every picture came from its own host with a page of the site as
        // Referer (the hosts answer 418 to anything else).
        auto const pictures = requestsStartingWith(full ? "/view/photo/raw/" : "/view/photo/l/");
        EXPECT_EQ(pictures.size(), 77u);
        // Photo 290140 is the last one of the forty album. With the hosts varied it is served by
        // the other image host, and its Referer must be that photo's own large page on the site.
        auto const headers = site.lastHeaders(full ? "/view/photo/raw/public/p290140.jpg"
                                                   : "/view/photo/l/public/p290140.jpg");
        ASSERT_TRUE(headers.contains("Referer"));
        EXPECT_EQ(headers.at("Referer"), site.root() + "/photos/photo/290140/large");
        EXPECT_EQ(headers.at("Host"), site.otherImageHost());
        EXPECT_NE(window.log().find("全部下载完毕"), std::string::npos);
    }
}

TEST_F(TodaysSite, AFullSizeThatIsNotThereFallsBackToTheMediumOne)
{
    // Photos 1 and 3 (ids 29112 and 29114) have no full size. Photo 0 must still come at full
    // size, and the other two must fall back to medium.
    auto photos = Photos("2911", 4);
    photos[1].rawMissing = true;
    photos[3].rawMissing = true;
    auto const album = addAlbum("1700000301", "原图", photos);
    addRow("原图", site.albumAddress("1700000301"));
    useFullSize();

    auto const summary = runJob();

    EXPECT_EQ(summary.photos.saved, 4);
    EXPECT_EQ(summary.photos.failed, 0);
    auto const folder = albumFolder("原图4");
    EXPECT_EQ(ReadFile(folder / "0_29111_.jpg"), FakeSite::LargePicture(album.photos[0]));
    EXPECT_EQ(ReadFile(folder / "1_29112_.jpg"), FakeSite::MediumPicture(album.photos[1]));
    EXPECT_EQ(ReadFile(folder / "3_29114_.jpg"), FakeSite::MediumPicture(album.photos[3]));
    // The fallback carries the header block too.
    EXPECT_TRUE(site.lastHeaders("/view/photo/l/public/p29112.jpg").contains("Referer"));
}

TEST_F(TodaysSite, TheVerificationPageIsSaidOnceOfferedAndTheAlbumFails)
{
    addAlbum("1700000401", "验证", Photos("2941", 3));
    addAlbum("1700000402", "验证二", Photos("2942", 3));
    // Both albums redirect to the same verification address, which serves the check page.
    std::string const sorry = "/misc/sorry?original-url=album";
    site.serveCaptchaAt("/misc/sorry");
    site.redirectTo("/photos/album/1700000401/", sorry);
    site.redirectTo("/photos/album/1700000402/", sorry);
    addRow("验证", site.albumAddress("1700000401"));
    addRow("验证二", site.albumAddress("1700000402"));
    shortThrottle.waitsPerRequest = 1;

    auto const summary = runJob();

    // The log entry names the full verification address and tells the user where to complete the
    // check.
    std::string const entry = "网站要求验证（" + site.root() + sorry + "）：请在“一：登录”页打开网站，完成验证后下载会继续";
    auto const log = window.log();
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    // The first and last find land on the same position, so the entry appears exactly once even
    // though two albums met the check.
    EXPECT_EQ(log.find(entry), log.rfind(entry)) << "said once";
    // The verification is offered to the window once, for that one address.
    EXPECT_EQ(window.offeredVerifications(), std::vector<std::string>{site.root() + sorry});
    EXPECT_EQ(summary.albumsFailed, 2);
    EXPECT_EQ(summary.photos.saved, 0);
    // The job does not report itself as complete once an album has failed.
    EXPECT_EQ(log.find("全部下载完毕"), std::string::npos);
}

TEST_F(TodaysSite, APageThatIsTheCheckItselfIsAVerificationToo)
{
    addAlbum("1700000411", "验证", Photos("2951", 3));
    // No redirect here: the album page itself answers with the check, and the entry must name the
    // album's own address.
    site.serveCaptchaAt("/photos/album/1700000411/");
    addRow("验证", site.albumAddress("1700000411"));
    shortThrottle.waitsPerRequest = 1;

    auto const summary = runJob();

    EXPECT_NE(window.log().find("网站要求验证（" + site.albumAddress("1700000411") + "）"), std::string::npos);
    EXPECT_EQ(summary.albumsFailed, 1);
}

TEST_F(TodaysSite, TheClosedInterfaceIsSaidOnceAndNotAskedAgain)
{
    // API mode makes every album start with a count request to the interface, and the interface
    // refuses it.
    useApiMode();
    addAlbum("1700000501", "接口", Photos("2961", 3));
    addAlbum("1700000502", "接口二", Photos("2962", 3));
    addRow("接口", site.albumAddress("1700000501"));
    addRow("接口二", site.albumAddress("1700000502"));

    auto const summary = runJob();

    // The entry carries the refusal reason from the interface and ends with two blank line breaks.
    std::string const entry = "相册接口已停用（invalid_apikey），请在设置中改用默认模式\r\n\r\n";
    auto const log = window.log();
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.find(entry), log.rfind(entry));
    // The refusal must not also be reported as an unreadable photo total.
    EXPECT_EQ(log.find("照片总数无法读取"), std::string::npos);
    // Each album's count request is made exactly once; the refusal is not retried.
    EXPECT_EQ(site.requestCount("/v2/album/1700000501/photos?count=1"), 1);
    EXPECT_EQ(site.requestCount("/v2/album/1700000502/photos?count=1"), 1);
    EXPECT_EQ(summary.albumsFailed, 2);
}

TEST_F(TodaysSite, AnAlbumPageInAShapeNobodyKnowsFails)
{
    addAlbum("1700000601", "新样子", Photos("2971", 3));
    // The album page is served in a form the parser does not recognise. The album fails, and it is
    // also counted as a possible change of the site's layout.
    site.setUnknownAlbumShape("1700000601");
    addRow("新样子", site.albumAddress("1700000601"));

    auto const summary = runJob();

    EXPECT_NE(window.log().find("相册《新样子》的页面无法识别，网站可能已改版：" + site.albumAddress("1700000601")),
              std::string::npos);
    EXPECT_EQ(summary.albumsFailed, 1);
    EXPECT_EQ(summary.albumsLayoutChanged, 1);
}

TEST_F(TodaysSite, ASiteThatIgnoresThePagingEndsTheAlbumShortInsteadOfRepeatingIt)
{
    // The same check runs against the original shape and today's shape. The site keeps its albums
    // between passes, so each shape uses its own album id and photo prefix.
    for (SiteShape const shape : {SiteShape::Original, SiteShape::Today}) {
        SCOPED_TRACE(shape == SiteShape::Today ? "today" : "original");
        site.setShape(shape);
        fs::remove_all(saveRoot);
        window.clearRows();
        std::string const id = shape == SiteShape::Today ? "1700000701" : "1700000702";
        addAlbum(id, "三十", Photos(shape == SiteShape::Today ? "2981" : "2982", 30));
        // With paging ignored, page 2 comes back as page 1 again. Reading stops after the first 18
        // photos, and the album counts as failed because it ends short of its stated 30.
        site.ignorePagingParameter(true);
        addRow("三十", site.albumAddress(id));
        // The log is kept across passes, so the checks below read only what this pass added.
        auto const logStart = window.log().size();

        auto const summary = runJob();

        auto const log = logSince(logStart);
        EXPECT_EQ(filesIn(albumFolder("三十30")).size(), 18u);
        EXPECT_NE(log.find("相册《三十》第2页只有前面已有的照片，网站没有翻页，不再往下读"), std::string::npos) << log;
        EXPECT_NE(log.find("相册《三十》：标明30张，本次保存18张，已有记录跳过0张，失败0张"), std::string::npos) << log;
        EXPECT_EQ(summary.albumsFailed, 1);
        EXPECT_EQ(log.find("全部下载完毕"), std::string::npos);
    }
}

}  // namespace
}  // namespace engine_test
