// tervala-cli as a child process against the fake site: listing, both modes
// and sizes, the record across runs, row choice, dates, cookies, and every
// exit status.
#include "tests/cli/console-fixture.h"

namespace {

// Listing and downloading, the same on both shapes of the site's pages.
using ConsoleShapes = console_test::OnBothShapes<Console>;
// Every TEST_P of ConsoleShapes runs twice, once per page shape, with ShapeName naming each
// instance.
INSTANTIATE_TEST_SUITE_P(Site, ConsoleShapes, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         console_test::ShapeName);

TEST_F(Console, VersionAndHelp)
{
    // false leaves out the site options, so -V and --help are parsed on their own.
    CliRun const version = cli({"-V"}, false);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tervala-cli 1.0\n");
    CliRun const help = cli({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tervala-cli [OPTIONS] ADDRESS\n")) << help.out;
    // Each of these options must appear somewhere in the help text.
    for (char const* option : {"--no-record", "--refusal-wait SECONDS", "--refusal-tries N", "--sleep SECONDS"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Said in the user's words: no names from inside the program.
    for (char const* inner : {"编辑框", "SiteWebRoot", "SiteDomain", "SiteApiRoot", "模式", "大小", "下载记录", "请求间隔"})
        EXPECT_EQ(help.out.find(inner), std::string::npos) << inner;
    // Checks that every help line is at most 100 bytes long. Chinese text takes several bytes per
    // character.
    for (std::size_t at = 0, end = 0; at < help.out.size(); at = end + 1) {
        end = help.out.find('\n', at);
        EXPECT_LE(end - at, 100u) << help.out.substr(at, end - at);
    }
}

TEST_F(Console, BadUsageExitsWithTwoAndTouchesNothing)
{
    std::string const user = site.userAddress("xiaoming");
    // Each command line is malformed: no address or two addresses, unknown options, unknown mode
    // or size values, impossible or reversed dates, album rows that are zero, reversed or empty, a
    // value attached to a flag, an option missing its value, and refusal settings that are
    // negative, not numbers, fractional or too large.
    std::vector<std::vector<std::string>> const cases = {
        {},
        {user, user},
        {"--bogus", user},
        {"-x", user},
        {"--mode", "fast", user},
        {"--size", "huge", user},
        {"--from", "2020-13-01", user},
        {"--to", "2020-02-30", user},
        {"--from", "2021-01-01", "--to", "2020-01-01", user},
        {"--albums", "0", user},
        {"--albums", "2-1", user},
        {"--albums", "1,,2", user},
        {"--list=yes", user},
        {user, "--dest"},
        {"--refusal-wait", "-1", user},
        {"--refusal-wait", "soon", user},
        {"--refusal-tries", "1.5", user},
        {"--refusal-tries", "101", user},
    };
    for (auto const& arguments : cases) {
        std::string joined;
        for (auto const& argument : arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        // Runs without the site options. Status 2, a prefixed message on stderr and nothing on
        // stdout must come from parsing alone.
        CliRun const run = cli(arguments, false);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("tervala-cli: "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Once all cases have run, no request has reached the site and dest does not exist, so every
    // rejection happened before any network or file work.
    EXPECT_TRUE(site.requests().empty());
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(Console, RefusedAddressesExitWithTwoAndTheirMessage)
{
    // An empty address and an address on another host are refused, each with its own exact stderr
    // line.
    CliRun const empty = cli({""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "请输入网址\n");
    CliRun const foreign = cli({"http://elsewhere.test/people/xiaoming/"});
    EXPECT_EQ(foreign.status, 2);
    EXPECT_EQ(foreign.err, "网址格式不符\n");
    // xiaoming has only two albums, so row 3 is out of range. It is refused once the list has been
    // fetched, and no picture is requested.
    CliRun const rowOutOfRange = cli({"--albums", "3", "-d", dest.string(), site.userAddress("xiaoming")});
    EXPECT_EQ(rowOutOfRange.status, 2);
    EXPECT_NE(rowOutOfRange.err.find("row 3"), std::string::npos) << rowOutOfRange.err;
    EXPECT_EQ(pictureRequests(), 0);
    // errFile already exists as a regular file, since spawn created it for this very run, so -d
    // names something that is not a folder.
    CliRun const notAFolder = cli({"-d", errFile().string(), site.userAddress("xiaoming")});
    EXPECT_EQ(notAFolder.status, 2);
}

TEST_P(ConsoleShapes, ListPrintsTheRowsAndDownloadsNothing)
{
    CliRun const run = cli({"--list", "-d", dest.string(), site.userAddress("xiaoming")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each row is its number, a tab, the title, a tab and the album's address, numbered from 1 in
    // list order.
    EXPECT_NE(run.out.find("1\t旅行\t" + site.albumAddress("501") + "\n2\t美食\t" + site.albumAddress("502") + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("-----获取完毕,共计2个\n\n"), std::string::npos);
    EXPECT_EQ(pictureRequests(), 0);
    // --list fetches no pictures and does not create the destination folder.
    EXPECT_FALSE(fs::exists(dest));
}

// Over three list pages, stepped by what a list page holds in the site's
// shape: every album once, in order.
TEST_P(ConsoleShapes, AUserOfManyAlbumsIsListedOnceEachOverItsListPages)
{
    // Forty empty albums with ids 5101 to 5140 make the listing span several list pages.
    FakeUser user{"duoduo", "多多", {}};
    std::string expected;
    for (int n = 1; n <= 40; ++n) {
        std::string const id = std::to_string(5100 + n);
        site.addAlbum({id, "相册" + std::to_string(n), {}, {}, {}});
        user.albumIds.push_back(id);
        expected += std::to_string(n) + "\t相册" + std::to_string(n) + "\t" + site.albumAddress(id) + "\n";
    }
    site.addUser(user);
    CliRun const run = cli({"--list", site.userAddress("duoduo")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("-----获取完毕,共计40个\n\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    // Exactly two tabs per row and forty rows, so no album is repeated and no extra row appears.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\t'), 2 * 40) << run.out;
    std::vector<std::string> listPages;
    for (auto const& target : site.requests()) {
        if (target.starts_with("/people/duoduo/photos?"))
            listPages.push_back(target);
    }
    // Forty albums take three pages in either shape: 16 per page gives starts 0, 16 and 32, and 18
    // per page gives 0, 18 and 36. Any other start or a fourth page fails the comparison.
    int const step = listPageSize();
    EXPECT_EQ(listPages, (std::vector<std::string>{"/people/duoduo/photos?start=0",
                                                   "/people/duoduo/photos?start=" + std::to_string(step),
                                                   "/people/duoduo/photos?start=" + std::to_string(2 * step)}));
}

TEST_P(ConsoleShapes, TitlesFromPagesCannotDriveTheTerminalOrSplitARow)
{
    // The title carries escape sequences, a tab, a carriage return and a two-byte C1 control
    // character, and the user's display name carries an escape sequence and a bell.
    site.addAlbum({"503", "\x1b[2J\x1b[H假\t行\rX\xC2\x9B" "1m", NumberedPhotos("70", 1), {}, {}});
    site.addUser({"hostile", "坏\x1b]0;t\a人", {"503", "501"}});
    CliRun const run = cli({"--list", site.userAddress("hostile")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Neither stream may pass any of those bytes on.
    for (std::string const& stream : {run.out, run.err}) {
        EXPECT_EQ(stream.find('\x1b'), std::string::npos) << stream;
        EXPECT_EQ(stream.find('\r'), std::string::npos) << stream;
        EXPECT_EQ(stream.find('\a'), std::string::npos) << stream;
        EXPECT_EQ(stream.find("\xC2\x9B"), std::string::npos) << stream;
    }
    std::vector<std::string> rows;
    // Splits stdout into lines and keeps those with a tab. A last piece with no newline is taken
    // whole when find returns npos.
    for (std::size_t at = 0; at < run.out.size();) {
        std::size_t const end = run.out.find('\n', at);
        std::string const line = run.out.substr(at, end - at);
        if (line.find('\t') != std::string::npos)
            rows.push_back(line);
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    ASSERT_EQ(rows.size(), 2u) << run.out;
    for (auto const& row : rows)
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 2) << row;
    EXPECT_TRUE(rows[0].starts_with("1\t")) << rows[0];
    // The tab and the carriage return inside the title each show up as a space, so the row still
    // has exactly two tabs.
    EXPECT_NE(rows[0].find("假 行 X"), std::string::npos) << rows[0];
    EXPECT_TRUE(rows[0].ends_with("\t" + site.albumAddress("503"))) << rows[0];
    // The second album's row is untouched and still numbered 2.
    EXPECT_EQ(rows[1], "2\t旅行\t" + site.albumAddress("501"));
}

TEST_P(ConsoleShapes, UserDownloadInBrowseModeThenTheRecordSkipsWhatWasFetched)
{
    std::string const user = site.userAddress("xiaoming");
    CliRun const first = cli({"-d", dest.string(), "--record", user});
    ASSERT_EQ(first.status, 0) << first.err;
    auto const albums = NumberedPhotos("90", 3);
    // An album folder is named by its title followed by its photo count. Each file name begins
    // with the photo's position, counting from 0.
    EXPECT_EQ(filesIn(albumFolder("小明", "旅行3")),
              (std::set<std::string>{"0_901_.jpg", "1_902_.jpg", "2_903_.jpg"}));
    // Without --size, the saved bytes are the medium picture.
    EXPECT_EQ(ReadFile(albumFolder("小明", "旅行3") / "1_902_.jpg"), FakeSite::MediumPicture(albums[1]));
    EXPECT_EQ(filesIn(albumFolder("小明", "美食2")).size(), 2u);
    // The log as the window gets it, line ends made plain.
    EXPECT_TRUE(first.out.starts_with("正努力获取相册列表，耐心等待哈！\n\n")) << first.out;
    EXPECT_TRUE(first.out.ends_with("-------全部下载完毕--------\n\n")) << first.out;
    EXPECT_EQ(first.out.find('\r'), std::string::npos);
    EXPECT_EQ(first.err, "全部下载完毕\n");
    // Three pictures from 旅行 plus two from 美食.
    EXPECT_EQ(pictureRequests(), 5);

    // The second run with the record requests no picture again, so the count stays at 5.
    CliRun const again = cli({"-d", dest.string(), "--record", user});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(pictureRequests(), 5);
    // --no-record with row 2 fetches 美食's two pictures again: 5 + 2 = 7.
    CliRun const without = cli({"-d", dest.string(), "--no-record", "--albums", "2", user});
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(pictureRequests(), 7);
}

// With the record on, the list tells what is new in each album it knows;
// --only-new then fetches just that.
TEST_P(ConsoleShapes, TheListShowsWhatIsNewAndOnlyNewFetchesJustThat)
{
    if (siteShape == SiteShape::Original)
        GTEST_SKIP() << "the first shape's list entries state no counts";
    std::string const user = site.userAddress("xiaoming");
    CliRun const first = cli({"-d", dest.string(), "--record", user});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(pictureRequests(), 5);

    // One more photo in 旅行 since.
    auto photos = NumberedPhotos("90", 4);
    // Adding album 501 again with four photos stands for the site having gained one.
    site.addAlbum({"501", "旅行", photos, {}, {}});
    CliRun const listed = cli({"--json", "--record", "--list", "-d", dest.string(), user});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The record knows three of the four photos, so count is 4 and new is 1. 美食 has count 2 and
    // new 0.
    EXPECT_NE(listed.out.find(R"("title":"旅行","address":")" + site.albumAddress("501") + R"(","count":4,"new":1})"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(R"("title":"美食","address":")" + site.albumAddress("502") + R"(","count":2,"new":0})"),
              std::string::npos)
        << listed.out;
    // Without the record nothing is known to be new.
    CliRun const unknown = cli({"--json", "--no-record", "--list", "-d", dest.string(), user});
    // Without the record, each entry has its count but no "new" key.
    EXPECT_NE(unknown.out.find(R"(","count":4})"), std::string::npos) << unknown.out;
    EXPECT_EQ(unknown.out.find(R"("new")"), std::string::npos) << unknown.out;

    CliRun const onlyNew = cli({"-d", dest.string(), "--record", "--only-new", user});
    ASSERT_EQ(onlyNew.status, 0) << onlyNew.err;
    // Only the one new photo is fetched (5 + 1 = 6), and 美食, with nothing new, is not even
    // prepared.
    EXPECT_EQ(pictureRequests(), 6);
    EXPECT_NE(onlyNew.out.find("准备下载相册《旅行》"), std::string::npos) << onlyNew.out;
    EXPECT_EQ(onlyNew.out.find("准备下载相册《美食》"), std::string::npos) << onlyNew.out;
    // The folder name follows the new count of 4, and the new photo sits at position 3.
    EXPECT_TRUE(fs::exists(albumFolder("小明", "旅行4") / "3_904_.jpg"));
}

// album.json beside the photos: every photo handled with its caption and
// address; a later run merges into it; none without the setting.
TEST_P(ConsoleShapes, CaptionsAreKeptBesideThePhotosAndMergedByALaterRun)
{
    auto photos = NumberedPhotos("90", 3);
    // The ampersand must appear as-is in album.json.
    photos[0].caption = "日落 & 海";
    FakeAlbum album{"501", "旅行", photos, {}, {}};
    album.description = "那年夏天";
    site.addAlbum(album);
    std::string const user = site.userAddress("xiaoming");

    // Row 2 without --captions writes no album.json.
    CliRun const plain = cli({"-d", dest.string(), "--albums", "2", user});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(fs::exists(albumFolder("小明", "美食2") / "album.json"));

    std::vector<std::string> modes = {"browse"};
    if (siteShape == SiteShape::Original)
        modes.push_back("api");
    for (auto const& mode : modes) {
        SCOPED_TRACE(mode);
        // Each mode starts from an empty dest, so no notes or record left by the other mode carry
        // over.
        fs::remove_all(dest);
        CliRun const run = cli({"-d", dest.string(), "--captions", "--no-record", "--mode", mode, "--albums", "1", user});
        ASSERT_EQ(run.status, 0) << run.err;
        fs::path const notes = albumFolder("小明", "旅行3") / "album.json";
        EXPECT_NE(run.out.find("相册《旅行》的照片说明已写入 " + notes.string() + "\n"), std::string::npos) << run.out;
        std::string const text = ReadFile(notes);
        EXPECT_NE(text.find(R"("title": "旅行")"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("address": ")" + site.albumAddress("501") + "\""), std::string::npos) << text;
        // The first shape's album pages give no captions; its interface does.
        bool const captioned = siteShape == SiteShape::Today || mode == "api";
        EXPECT_EQ(text.find(R"("caption": "日落 & 海")") != std::string::npos, captioned) << text;
        for (auto const* file : {"0_901_.jpg", "1_902_.jpg", "2_903_.jpg"})
            EXPECT_NE(text.find(std::string(R"("file": ")") + file + "\""), std::string::npos) << text;
        if (siteShape == SiteShape::Today && mode == "browse") {
            EXPECT_NE(text.find(R"("description": "那年夏天")"), std::string::npos) << text;
        }

        // Again with the record: every photo skipped, each still saved.
        CliRun const again = cli({"-d", dest.string(), "--captions", "--record", "--mode", mode, "--albums", "1", user});
        ASSERT_EQ(again.status, 0) << again.err;
        std::string const merged = ReadFile(notes);
        std::size_t saved = 0;
        // Counts non-overlapping occurrences by searching again from one past the last match.
        for (std::size_t at = merged.find(R"("status": "saved")"); at != std::string::npos;
             at = merged.find(R"("status": "saved")", at + 1))
            ++saved;
        EXPECT_EQ(saved, 3u) << merged;
        EXPECT_EQ(merged.find(R"("caption": "日落 & 海")") != std::string::npos, captioned) << merged;
        EXPECT_NE(merged.find(R"("file": "0_901_.jpg")"), std::string::npos) << merged;

        // A file of an earlier run the notes never heard of is named too.
        fs::remove(notes);
        // With the notes deleted, the recorded photos are skipped. They still get entries, marked
        // "skipped", naming files like 2_903_.jpg from the earlier run.
        CliRun const later = cli({"-d", dest.string(), "--captions", "--record", "--mode", mode, "--albums", "1", user});
        ASSERT_EQ(later.status, 0) << later.err;
        std::string const fresh = ReadFile(notes);
        EXPECT_NE(fresh.find(R"("file": "2_903_.jpg")"), std::string::npos) << fresh;
        EXPECT_NE(fresh.find(R"("status": "skipped")"), std::string::npos) << fresh;
    }
}

TEST_P(ConsoleShapes, SingleAlbumAtFullSizeInEitherMode)
{
    // Today's site has closed its interface: there, browse mode alone.
    std::vector<std::string> modes = {"browse"};
    // api mode is tried first, and only on the Original shape.
    if (siteShape == SiteShape::Original)
        modes.insert(modes.begin(), "api");
    auto const photos = NumberedPhotos("90", 3);
    for (auto const& mode : modes) {
        SCOPED_TRACE(mode);
        fs::remove_all(dest);
        CliRun const run = cli({"--mode", mode, "--size", "full", "-d", dest.string(), site.albumAddress("501")});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // A single album's owner folder is the album's display name.
        auto const owners = filesIn(dest);
        ASSERT_EQ(owners.size(), 1u);
        // The owner folder's name is not checked, so it is taken from the single entry under dest.
        fs::path const folder = dest / *owners.begin() / "旅行3";
        EXPECT_EQ(filesIn(folder).size(), 3u);
        // --size full saves the large picture's bytes.
        EXPECT_EQ(ReadFile(folder / "0_901_.jpg"), FakeSite::LargePicture(photos[0]));
    }
}

TEST_F(Console, DateWindowKeepsTheApiPhotosInside)
{
    AddDatedAlbum(site);
    // The window keeps only the middle photo. The folder is still named 日期3 after the album's
    // three photos, and only the file at position 1 is written.
    CliRun const run = cli({"-m", "api", "--from", "2020-01-01", "--to", "2020-06-30", "-d", dest.string(),
                         site.albumAddress("600")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto const owners = filesIn(dest);
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(filesIn(dest / *owners.begin() / "日期3"), (std::set<std::string>{"1_602_.jpg"}));
}

TEST_P(ConsoleShapes, FailedPhotoExitsWithOne)
{
    // Every address this shape might fetch the second photo from answers 404, so no fallback can
    // succeed.
    for (auto const& target : pictureTargets("902"))
        site.failWith(target, 404);
    CliRun const run = cli({"-d", dest.string(), "--albums", "1", site.userAddress("xiaoming")});
    // One failed photo makes the exit status 1, while the other two are still saved.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(filesIn(albumFolder("小明", "旅行3")), (std::set<std::string>{"0_901_.jpg", "2_903_.jpg"}));
}

TEST_F(Console, AnAlbumThatLostItsThumbnailsExitsWithOneAndSaysSo)
{
    // The page keeps the title and the stated count of three but has no thumbnails, so the album
    // cannot be read.
    site.answerWith("/photos/album/501/", 200, "<h1>旅行</h1>\n</span>\n\n<span class=\"pl\">3张照片</span>\n");
    CliRun const run = cli({"-d", dest.string(), "-m", "browse", site.albumAddress("501")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("相册《旅行》的页面无法识别，网站可能已改版：" + site.albumAddress("501") + "\n"),
              std::string::npos)
        << run.out;
    // The same account as the window's log, line ends aside.
    EXPECT_NE(run.out.find("本次共1个相册：标明3张照片，本次保存0张，已有记录跳过0张，失败0张；"
                           "1个相册未能下载完整，详见上面的记录\n\n-------下载结束，有未能下载的相册或照片--------\n"),
              std::string::npos)
        << run.out;
}

TEST_F(Console, SleepSpacesTheRequestsAndWantsWholeSeconds)
{
    // Each value is refused with status 2 and a message naming --sleep: negative, fractional, a
    // word, empty, and 86401, which is out of range.
    for (char const* bad : {"-1", "1.5", "soon", "", "86401"}) {
        CliRun const run = cli({"--sleep", bad, "-d", dest.string(), site.albumAddress("502")});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find("--sleep"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(dest));

    // Clearing the log makes the arrival times below belong to this run alone.
    site.clearRequests();
    CliRun const run = cli({"--sleep", "1", "-m", "api", "-d", dest.string(), site.albumAddress("502")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // After the listing's look at the album: the total, one page of entries,
    // two photos, a second at least between each.
    auto const times = site.allArrivals();
    // Five requests in all. The gaps checked start from the second request: total to page, page to
    // first photo, and first photo to second, each at least one second.
    ASSERT_EQ(times.size(), 5u);
    for (std::size_t i = 2; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], std::chrono::seconds(1)) << i;
}

TEST_F(Console, RefusalsAreCountedDownForRealAndARequestRefusedForGoodFails)
{
    // Album 501 is refused with 403 for good, and album 502 with 429 only at first.
    site.failWith("/photos/album/501/", 403);     // a private album
    site.failWith("/photos/album/502/", 429, 1);  // a passing limit
    auto const started = std::chrono::steady_clock::now();
    // A first wait of 1 second and at most 2 tries after a refusal.
    CliRun const run = cli({"--refusal-wait", "1", "--refusal-tries", "2", "-d", dest.string(), site.userAddress("xiaoming")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The private album waited 1 s and 2 s, the other one 1 s.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // The first request plus two retries.
    EXPECT_EQ(site.requestCount("/photos/album/501/"), 3);
    EXPECT_NE(run.out.find("网站仍拒绝访问（状态码403），已等待2次，算作失败：" + site.albumAddress("501") + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("网站限制访问（状态码429），1秒后"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("tervala-cli: 网站限制访问，"), std::string::npos) << run.err;
    // The refused album gets no folder, while 502 recovers and saves both photos.
    EXPECT_FALSE(fs::exists(albumFolder("小明", "旅行3")));
    EXPECT_EQ(filesIn(albumFolder("小明", "美食2")).size(), 2u);
}

TEST_F(Console, ASiteThatCannotBeReachedFailsFastWithOne)
{
    // The server goes out of scope right away, leaving its port number to stand for a closed port.
    int closedPort = 0;
    {
        testing_support::TestServer gone;
        closedPort = gone.port();
    }
    std::string const closed = "127.0.0.1:" + std::to_string(closedPort);
    struct Case {
        std::string host;
        std::string reason;
    };
    // One host whose name does not resolve and one address that refuses the connection, each with
    // its own expected reason text.
    Case const cases[] = {{"no-such-host.invalid", "找不到该网站"}, {closed, "连接被拒绝"}};
    for (auto const& c : cases) {
        for (bool const listOnly : {true, false}) {
            SCOPED_TRACE(c.host + (listOnly ? " --list" : ""));
            // The site options are passed by hand to point at the unreachable host, so cli is
            // called with withSite false.
            std::vector<std::string> arguments = {"--site-root", "http://" + c.host, "--site-domain", c.host,
                                                  "--api-root", "http://" + c.host, "-d", dest.string()};
            if (listOnly)
                arguments.push_back("--list");
            arguments.push_back(c.host + "/people/xiaoming/");
            auto const started = std::chrono::steady_clock::now();
            CliRun const run = cli(arguments, false);
            // Both listing and downloading must give up within ten seconds.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
            EXPECT_EQ(run.status, 1) << run.out << run.err;
            EXPECT_NE(run.out.find("无法连接网站 " + c.host + "：" + c.reason + "\n"), std::string::npos) << run.out;
            // Neither the listing-done line nor the all-downloaded line may appear.
            EXPECT_EQ(run.out.find("获取完毕"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("全部下载完毕"), std::string::npos) << run.out;
        }
    }
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(Console, CookiesFileTravelsWithTheRequests)
{
    fs::path const cookies = sandbox.root() / "cookies.txt";
    WriteFile(cookies, "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tdbcl2\t\"login:token\"\n");
    CliRun const run = cli({"--list", "--cookies", cookies.string(), site.userAddress("xiaoming")});
    EXPECT_EQ(run.status, 0) << run.err;
    auto const headers = site.lastHeaders("/people/xiaoming");
    ASSERT_TRUE(headers.contains("Cookie"));
    // The cookie goes out as name=value, with the quotes kept.
    EXPECT_NE(headers.at("Cookie").find("dbcl2=\"login:token\""), std::string::npos) << headers.at("Cookie");

    CliRun const missing = cli({"--list", "--cookies", (sandbox.root() / "none.txt").string(), site.userAddress("xiaoming")});
    // A cookies file that does not exist is a usage error.
    EXPECT_EQ(missing.status, 2);
}

TEST_P(ConsoleShapes, InterruptStopsTheJobWith130)
{
    // Holding the second photo's medium address stops the run partway through the album.
    std::string const held = mediumTarget("902");
    site.hold(held);
    // spawn rather than cli, so the child can be signalled while it runs.
    pid_t const pid = spawn({"-d", dest.string(), "--albums", "1", site.userAddress("xiaoming")});
    // Once the held request has arrived, the first photo has already been fetched.
    ASSERT_TRUE(site.waitForHeld(held));
    kill(pid, SIGINT);
    CliRun const run = finish(pid);
    // The held request is released only after the child has exited.
    site.release(held);
    // 130 is 128 + SIGINT.
    EXPECT_EQ(run.status, 130) << run.out << run.err;
    EXPECT_EQ(run.out.find("全部下载完毕"), std::string::npos);
    // Only the first photo exists. The interrupted one leaves no file behind.
    EXPECT_EQ(filesIn(albumFolder("小明", "旅行3")), (std::set<std::string>{"0_901_.jpg"}));
}

TEST_F(Console, InterruptDuringTheListingExitsWith130)
{
    // Holding the list page makes the interrupt land during the listing, before any folder is
    // made.
    std::string const held = "/people/xiaoming/photos";
    site.hold(held);
    pid_t const pid = spawn({"-d", dest.string(), site.userAddress("xiaoming")});
    ASSERT_TRUE(site.waitForHeld(held));
    kill(pid, SIGINT);
    CliRun const run = finish(pid);
    site.release(held);
    EXPECT_EQ(run.status, 130) << run.out << run.err;
    EXPECT_EQ(run.out.find("获取完毕"), std::string::npos);
    EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
