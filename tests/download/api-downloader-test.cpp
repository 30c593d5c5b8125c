// The API-mode downloader against the fake site's JSON album interface.
#include <string>
#include <vector>

#include "shell/control-names.h"
#include "shell/settings-keys.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using testing_support::ReadFile;

// Keeps only the targets under "/v2/", in the order the fake site received them. Tests can then
// compare the interface calls as an exact sequence or count, and browse pages and image fetches
// are left out.
std::vector<std::string> apiRequests(FakeSite const& site)
{
    std::vector<std::string> targets;
    for (auto const& target : site.requests()) {
        if (target.starts_with("/v2/"))
            targets.push_back(target);
    }
    return targets;
}

// NumberedPhotos("8", 250) yields ids "81" to "8250", so the last photo is saved as
// "249_8250_.jpg". The total comes from its own count=1 request before any page is read. Pages of
// 100 then start at 0, 100 and 200, and the 50 photos on the last page end the album without a
// request at 300.
TEST_F(EngineTest, ApiPagesByHundredsWithTheTotalFromItsOwnRequest)
{
    auto const album = addAlbum("12345", "接口", NumberedPhotos("8", 250));
    addRow("接口", site.albumAddress("12345"));
    useApiMode();

    auto const summary = runJob();

    EXPECT_EQ(apiRequests(site), (std::vector<std::string>{"/v2/album/12345/photos?count=1",
                                                           "/v2/album/12345/photos?start=0&count=100",
                                                           "/v2/album/12345/photos?start=100&count=100",
                                                           "/v2/album/12345/photos?start=200&count=100"}));
    // The album folder name is the title followed by the total: "接口" plus 250 gives "接口250".
    auto const folder = albumFolder("接口250");
    EXPECT_EQ(filesIn(folder), expectedFiles(album.photos));
    // "image" came as https with escaped slashes; it is fetched over http.
    EXPECT_EQ(ReadFile(folder / "249_8250_.jpg"), FakeSite::MediumPicture(album.photos[249]));
    EXPECT_EQ(summary.photos.saved, 250);
    EXPECT_NE(window.log().find("准备下载相册《接口》\r\n\r\n"), std::string::npos);
    EXPECT_NE(window.log().find("---完成相册《接口250》下载\r\n\r\n"), std::string::npos);
    // Even in API mode, the image request names the photo's own large page as Referer. Photo "81"
    // is the first of the 250.
    EXPECT_EQ(site.lastHeaders(mediumPath("81")).at("Referer"), site.root() + "/photos/photo/81/large");
}

// The address has no final slash, and the second row adds a query. Both must resolve to album 760.
TEST_F(EngineTest, ApiFindsTheAlbumOfAnAddressWithoutItsFinalSlash)
{
    auto const album = addAlbum("760", "s", NumberedPhotos("76", 2));
    addRow("s", site.root() + "/photos/album/760");
    addRow("q", site.root() + "/photos/album/760?from=mine");
    useApiMode();

    runJob();

    // Each row reads the total once, so two rows give two count requests. A request with an empty
    // id between the slashes would show that the id was lost.
    EXPECT_EQ(site.requestCount("/v2/album/760/photos?count=1"), 2);
    EXPECT_EQ(site.requestCount("/v2/album//photos?count=1"), 0);
    EXPECT_EQ(filesIn(albumFolder("s2")), expectedFiles(album.photos));
}

// A page of exactly 100 is full, so another page is read. The page at start=100 comes back empty,
// which gives three interface requests while the album still holds 100 files.
TEST_F(EngineTest, ApiTotalOfExactlyAHundredReadsASecondEmptyPage)
{
    addAlbum("700", "百", NumberedPhotos("70", 100));
    addRow("百", site.albumAddress("700"));
    useApiMode();

    runJob();

    auto const requests = apiRequests(site);
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2], "/v2/album/700/photos?start=100&count=100");
    EXPECT_EQ(filesIn(albumFolder("百100")).size(), 100U);
}

TEST_F(EngineTest, ApiFullSizeTakesLargeAndFallsBackToImageWhenLargeIsNull)
{
    FakePhoto withLarge{"7101", "", 64, false};
    FakePhoto nullLarge{"7102", "", 64, true};
    addAlbum("710", "大", {withLarge, nullLarge});
    addRow("大", site.albumAddress("710"));
    useApiMode();
    useFullSize();

    runJob();

    auto const folder = albumFolder("大2");
    EXPECT_EQ(ReadFile(folder / "0_7101_.jpg"), FakeSite::LargePicture(withLarge));
    EXPECT_EQ(ReadFile(folder / "1_7102_.jpg"), FakeSite::MediumPicture(nullLarge));
    // For the photo whose large entry is null, the medium picture is saved, and its large address
    // is never requested.
    EXPECT_EQ(site.requestCount(largePath("7102")), 0);
}

// The total text "2/../../../x" is reduced to "2x" in the folder name. That gives "t2x" under the
// owner folder, with nothing else created in the save root.
TEST_F(EngineTest, ApiCountTextIsMadeSafeInTheFolderName)
{
    addAlbum("720", "t", NumberedPhotos("72", 2));
    site.answerWith("/v2/album/720/photos?count=1", 200, "{\"total\":2/../../../x,\"owner\":{}}",
                    "application/json");
    addRow("t", site.albumAddress("720"));
    useApiMode();

    runJob();

    EXPECT_EQ(filesIn(saveRoot), std::vector<std::string>{OwnerName});
    EXPECT_EQ(filesIn(saveRoot / OwnerName), std::vector<std::string>{"t2x"});
    EXPECT_EQ(filesIn(albumFolder("t2x")).size(), 2U);
}

TEST_F(EngineTest, ApiUnsafeIdentifiersAreLoggedAndSkippedWhileThePositionAdvances)
{
    // Builds one interface entry per identifier, with JSON-escaped slashes. Every entry points at
    // the same p730 image, which exists because album 731 "holder" serves it.
    auto const entry = [&](std::string const& id) {
        return "{\"id\":\"" + id + "\",\"created\":\"2020-01-01 00:00:00\",\"image\":\"http:\\/\\/" + site.host() +
               "\\/view\\/photo\\/photo\\/public\\/p730.jpg\"}";
    };
    // There are five entries and four bad identifiers (empty, "..", the escaped path, "."). Only
    // "730" is saved, at position 4, so the 5 in "u5" still counts every entry.
    std::string const page = "{\"photos\":[" + entry("") + "," + entry("..") + "," + entry("a\\/..\\/..\\/b") + "," +
                             entry(".") + "," + entry("730") + "]}";
    addAlbum("731", "holder", {FakePhoto{"730", "", 48, false}});
    site.answerWith("/v2/album/735/photos?count=1", 200, "{\"total\":5,\"o\":1}", "application/json");
    site.answerWith("/v2/album/735/photos?start=0&count=100", 200, page, "application/json");
    addRow("u", site.albumAddress("735"));
    useApiMode();

    auto const summary = runJob();

    EXPECT_EQ(filesIn(albumFolder("u5")), std::vector<std::string>{"4_730_.jpg"});
    EXPECT_EQ(filesIn(saveRoot / OwnerName), std::vector<std::string>{"u5"});
    EXPECT_EQ(summary.photos.failed, 4);
    // The identifier is used as the interface renders it, escapes and all.
    EXPECT_NE(window.log().find("照片编号《a\\/..\\/..\\/b》不能用作文件名，已跳过"), std::string::npos);
}

TEST_F(EngineTest, ApiDateWindowKeepsOutsidePhotosUnfetchedAndUnrecordedWhileBrowseFiltersNothing)
{
    // Both ends of the window are inclusive, and a date that cannot be read is kept.
    std::vector<FakePhoto> photos = {
        {"7401", "2019-12-31 23:59:59", 48, false},  // before the start
        {"7402", "2020-01-01 00:00:00", 48, false},  // on the start: inside
        {"7403", "2020-06-30 23:59:59", 48, false},  // on the end: inside
        {"7404", "2020-07-01 00:00:00", 48, false},  // after the end
        {"7405", "not a date", 48, false},           // unreadable: not filtered
    };
    addAlbum("740", "d", photos);
    addRow("d", site.albumAddress("740"));
    window.setDateTime(controls::WindowStartPicker, {2020, 1, 1, 0, 0, 0});
    window.setDateTime(controls::WindowEndPicker, {2020, 6, 30, 23, 59, 59});
    useApiMode();
    auto const windowOn = [](download::JobRequest& request) {
        request.record = true;
        request.dateWindow = true;
    };

    runJob(windowOn);

    // Kept photos keep their places in the album, giving positions 1, 2 and 4. Filtered photos are
    // neither fetched nor recorded.
    EXPECT_EQ(filesIn(albumFolder("d5")), (std::vector<std::string>{"1_7402_.jpg", "2_7403_.jpg", "4_7405_.jpg"}));
    EXPECT_EQ(site.requestCount(mediumPath("7401")), 0);
    EXPECT_EQ(site.requestCount(mediumPath("7404")), 0);
    EXPECT_FALSE(recorded(OwnerKey, "7401"));
    EXPECT_FALSE(recorded(OwnerKey, "7404"));
    EXPECT_TRUE(recorded(OwnerKey, "7402"));
    // The third-to-last counter value is the album's final count. It reaches 5/5 because filtered
    // photos still advance it.
    EXPECT_EQ(effectValues("text", controls::PhotoCounterLabel).rbegin()[2], "5/5");

    // Without the setting the window is open.
    site.clearRequests();
    runJob([](download::JobRequest& request) {
        request.record = true;
        request.dateWindow = false;
    });
    EXPECT_EQ(imageRequests(), 2);

    // Browse pages carry no dates: nothing is filtered.
    std::filesystem::remove_all(albumFolder("d5"));
    window.setChecked(controls::BrowseModeBox, true);
    runJob([](download::JobRequest& request) {
        request.record = false;
        request.dateWindow = true;
    });
    EXPECT_EQ(filesIn(albumFolder("d5")).size(), 5U);
}

TEST_F(EngineTest, AnUnreadableTotalSkipsTheAlbumAsFailedWithoutGuessingAPage)
{
    // Each case uses its own album: ids "751", "752", "753" and titles "n1" to "n3".
    struct Case {
        std::string name;
        int status;        // of the total request
        std::string body;  // its body when 200
        int tries;         // total requests made
    };
    // A status of 503 is retried until 10 requests have been made. An answer that arrives but
    // cannot be read is tried only once.
    std::vector<Case> const cases = {
        {"busy every time", 503, "", 10},
        {"not the interface's answer", 200, "<html>verify you are human</html>", 1},
        {"no number after the marker", 200, "{\"total\":null,\"owner\":{}}", 1},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const id = "75" + std::to_string(++n);
        std::string const title = "n" + std::to_string(n);
        addAlbum(id, title, NumberedPhotos(id, 150));
        std::string const total = "/v2/album/" + id + "/photos?count=1";
        if (c.status == 200)
            site.answerWith(total, 200, c.body, "application/json");
        else
            site.failWith(total, c.status);
        // Clearing the rows and requests makes each case's counts cover only its own album.
        window.clearRows();
        addRow(title, site.albumAddress(id));
        useApiMode();
        site.clearRequests();

        auto const summary = runJob();

        EXPECT_EQ(site.requestCount(total), c.tries);
        // The interface request count equals the total request count, so no page request was ever
        // made.
        EXPECT_EQ(apiRequests(site).size(), static_cast<std::size_t>(c.tries));
        EXPECT_EQ(imageRequests(), 0);
        EXPECT_FALSE(fs::exists(saveRoot / OwnerName));
        EXPECT_NE(window.log().find("相册《" + title + "》的照片总数无法读取，已跳过\r\n\r\n"), std::string::npos);
        EXPECT_EQ(summary.albumsFailed, 1);
        EXPECT_EQ(summary.albumsDone, 0);
    }
}

// Only page 1 is answered with HTML. The total is still served by the fake album, so the failure
// is at the page, and album "k" is still fetched in full.
TEST_F(EngineTest, ApiNonJsonPageCountsFailedAndTheNextAlbumFollows)
{
    addAlbum("751", "h", NumberedPhotos("76", 2));
    site.answerWith("/v2/album/751/photos?start=0&count=100", 200, "<html>verify you are human</html>");
    auto const next = addAlbum("752", "k", NumberedPhotos("77", 2));
    addRow("h", site.albumAddress("751"));
    addRow("k", site.albumAddress("752"));
    useApiMode();

    auto const summary = runJob();

    EXPECT_NE(window.log().find("相册《h》第1页读取失败"), std::string::npos);
    EXPECT_EQ(filesIn(albumFolder("k2")), expectedFiles(next.photos));
    EXPECT_EQ(summary.albumsFailed, 1);
    EXPECT_EQ(summary.albumsDone, 1);
}

TEST_F(EngineTest, ApiWithTheDateWindowOffKeepsEveryPhotoWhateverItsDate)
{
    std::vector<FakePhoto> const photos = {
        {"7601", "0000-00-00 00:00:00", 48, false},
        {"7602", "1969-12-31 23:59:59", 48, false},
        {"7603", "1970-01-01 07:59:59", 48, false},
        {"7604", "2287-01-01 00:00:00", 48, false},
        {"7605", "2020-06-01 12:00:00", 48, false},
    };
    addAlbum("760", "早", photos);
    addRow("早", site.albumAddress("760"));
    useApiMode();

    // The callback turns the window on only for exactly "1", so "0", "2" and "" all leave it off.
    for (auto const& setting : {std::string("0"), std::string("2"), std::string("")}) {
        SCOPED_TRACE("setting \"" + setting + "\"");
        // The save root is cleared before each run, so all five photos are fetched again each
        // time. This holds even for the zero date, the pre-1970 times and the far-future date.
        fs::remove_all(saveRoot);
        auto const summary = runJob([&setting](download::JobRequest& request) {
            request.record = false;
            request.dateWindow = setting == "1";
        });
        EXPECT_EQ(filesIn(albumFolder("早5")), expectedFiles(photos));
        EXPECT_EQ(window.log().find("不在时间段内"), std::string::npos);
        EXPECT_EQ(summary.photos.saved, 5);
    }
}

TEST_F(EngineTest, AStoredDateWindowAppliesOnlyWhileItsPickersAreShown)
{
    std::vector<FakePhoto> const photos = {
        {"7701", "2015-03-01 10:00:00", 48, false},
        {"7702", "2020-06-01 12:00:00", 48, false},
    };
    addAlbum("770", "藏", photos);
    addRow("藏", site.albumAddress("770"));
    useApiMode();
    // The stored setting is on, but the job is run without a callback, so the pickers' visibility
    // decides whether it applies.
    ASSERT_TRUE(app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::DateWindowKey, "1"));
    std::string const note = "设置中的时间段已开启，但窗口中没有显示日期框，本次不按上传时间筛选照片\r\n\r\n";

    // As the window opens: the pickers hidden, both at the start-up moment.
    for (auto const* picker : {controls::WindowStartPicker, controls::WindowEndPicker}) {
        window.setVisible(picker, false);
        window.setDateTime(picker, {2026, 12, 13, 3, 0, 0});
    }
    auto const hidden = runJob();
    EXPECT_EQ(filesIn(albumFolder("藏2")), expectedFiles(photos));
    EXPECT_EQ(hidden.photos.saved, 2);
    EXPECT_NE(window.log().find(note), std::string::npos);

    // Shown, the pickers bound the photos and nothing is said about them.
    fs::remove_all(saveRoot);
    site.clearRequests();
    window.setVisible(controls::WindowStartPicker, true);
    window.setVisible(controls::WindowEndPicker, true);
    window.setDateTime(controls::WindowStartPicker, {2020, 1, 1, 0, 0, 0});
    window.setDateTime(controls::WindowEndPicker, {2020, 12, 31, 23, 59, 59});
    // Searching only past this offset checks that the second run did not repeat the note.
    auto const logBefore = window.log().size();
    auto const shown = runJob();
    // With the pickers shown, the 2015 photo lies outside the 2020 bounds. It is never requested,
    // and the 2020 photo keeps position 1.
    EXPECT_EQ(filesIn(albumFolder("藏2")), (std::vector<std::string>{"1_7702_.jpg"}));
    EXPECT_EQ(site.requestCount(mediumPath("7701")), 0);
    EXPECT_EQ(window.log().find(note, logBefore), std::string::npos);
    EXPECT_EQ(shown.photos.saved, 1);
}

}  // namespace
}  // namespace engine_test
