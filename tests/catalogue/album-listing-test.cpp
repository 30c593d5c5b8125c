/*
 * Tests the catalogue's album listing from end to end, against a local PageServer serving saved
 * fixture pages and a MemoryWindow that records every visible effect in order. The Listing fixture
 * points the shared program state at the server and clears the selection. Each test then types an
 * address, clicks the get-albums button and joins the worker. It checks the requests made, the
 * rows, progress, status and log texts, and the selection stored. Further tests cover refusal
 * countdowns with doubling waits, retries of failing pages, stopping by button or by stop(), cover
 * fetching, the polite delay and a worker ending by an exception.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/album-listing.h"
#include "catalogue/catalogue.h"
#include "catalogue/default-cover.h"
#include "net/web-options.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "site/page-shapes.h"
#include "tests/catalogue/page-server.h"
#include "tests/support/memory-window.h"
#include "tests/support/sandbox.h"
#include "tests/support/test-server.h"

namespace controls = app::controls;

namespace {

using catalogue_test::PageServer;
using namespace std::chrono_literals;

// Refusal waits of tens of milliseconds, a displayed second of 10 ms.
catalogue::ListingPace ShortPace()
{
    // countdownTick is the length of one displayed second. The 40 ms first wait therefore shows as
    // a count of 4, and a doubled 80 ms wait shows as 8, as the refusal tests expect in the log.
    // retryWait is the pause before another try of a page that failed without a refusal.
    catalogue::ListingPace pace;
    pace.firstRefusalWait = 40ms;
    pace.longestRefusalWait = 1s;
    pace.countdownTick = 10ms;
    pace.retryWait = 5ms;
    return pace;
}

// Members are built in the order they are declared: sandbox, server, window, then catalogue, which
// takes the window by reference. They are destroyed in reverse, so the catalogue and its worker go
// before the window they write to.
class Listing : public ::testing::Test {
protected:
    Listing()
    {
        app::SiteConfig site;
        site.siteWebRoot = server.root();
        site.siteDomain = server.domain();
        site.siteApiRoot = server.root();
        // ProgramState is one instance shared by every test, so each fixture sets the site and
        // clears the selection. Without this, the owner stored by an earlier test would show in
        // the next one.
        app::ProgramState::instance().setSite(site);
        app::ProgramState::instance().setSelection({});
    }

    // Serves the owner's home page (read for the display name), the first list page at the bare
    // photos path and the second page at start=16. The listing also asks for start=0, which the
    // server answers with the bare photos page, because that page stands for every start not
    // served by name.
    void serveUser()
    {
        server.serveFixture("/people/ahuang", "user-home.html");
        server.serveFixture("/people/ahuang/photos", "album-list-page1.html");
        server.serveFixture("/people/ahuang/photos?start=16", "album-list-page2.html");
    }

    // Types the address, clicks, and waits for the listing to end.
    bool list(std::string const& address)
    {
        window.setText(controls::AddressBox, address);
        // onGetAlbumsClick returns whether a listing started. join() waits for the worker, so
        // every check after list() sees the finished state and the full effect record.
        bool const started = catalogue.onGetAlbumsClick();
        catalogue.join();
        return started;
    }

    // Collects every text the window was given for one control, in order, so tests can check the
    // whole sequence of status or percent texts, not only the last one.
    std::vector<std::string> textsOf(std::string const& control) const
    {
        std::vector<std::string> texts;
        for (auto const& effect : window.effects())
            if (effect.kind == "text" && effect.control == control)
                texts.push_back(effect.value);
        return texts;
    }

    // The sandbox gives each test its own program folder, which the polite-delay test writes its
    // settings file into.
    testing_support::Sandbox sandbox;
    PageServer server;
    app::MemoryWindow window;
    catalogue::Catalogue catalogue{window, ShortPace()};
};

// Counts the entries of the log holding `text`.
size_t Occurrences(std::string const& log, std::string const& text)
{
    size_t count = 0;
    // The search goes on after the end of each hit, so overlapping hits are not counted twice:
    // "aaa" holds "aa" only once.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

TEST(AlbumListPattern, IsTheFourLineText)
{
    // AlbumListPattern is a string literal, so sizeof counts its closing zero byte; minus one
    // leaves its 129 characters. The second check makes sure its line breaks are bare LF, with no
    // CR.
    EXPECT_EQ(sizeof(site::AlbumListPattern) - 1, 129u);
    EXPECT_EQ(std::string(site::AlbumListPattern).find('\r'), std::string::npos);
}

// The bare photos path and start=0 name the same first page, so it is read twice. Pages then go by
// start offsets of 16 albums each, and the two pages give 20 albums.
TEST_F(Listing, UserWithTwoPagesFetchesTheFirstPageTwice)
{
    serveUser();
    ASSERT_TRUE(list(server.domain() + "/people/ahuang/"));

    // The home page comes first, for the owner name, and then the bare photos path. Only after
    // these come the numbered pages.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/people/ahuang", "/people/ahuang/photos",
                                                          "/people/ahuang/photos?start=0",
                                                          "/people/ahuang/photos?start=16"}));
    auto const rows = window.rows();
    ASSERT_EQ(rows.size(), 20u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Cell 1 holds the running number from 1, and cell 5 the album address built on the server
        // root as "/photos/album/<id>/" for ids 1001 to 1020. Every row is ticked, and no row has
        // an image in column 3 because the covers box was never checked.
        EXPECT_EQ(rows[i].cells.at(1), std::to_string(i + 1));
        EXPECT_EQ(rows[i].cells.at(5), server.root() + "/photos/album/" + std::to_string(1001 + i) + "/");
        EXPECT_EQ(rows[i].checkState, 1);
        EXPECT_FALSE(rows[i].images.contains(3));
    }
    EXPECT_EQ(rows[0].cells.at(2), "相册 1");
    // Titles keep their spaces; character references are read as what they stand for.
    EXPECT_EQ(rows[16].cells.at(2), "  带空格 的标题 ");
    EXPECT_EQ(rows[17].cells.at(2), "&符号 <18>");

    // The maximum comes from the count marker, so row 5 of 20 shows 25%.
    EXPECT_EQ(window.progressMaximum(controls::ProgressBar), 20);
    // There are 21 percent texts: the "0" set as the listing starts, then one per row. Each is
    // rows done × 100 / maximum, so row 5 gives 5 × 100 / 20 = 25%.
    auto const percents = textsOf(controls::PercentLabel);
    ASSERT_EQ(percents.size(), 21u);
    EXPECT_EQ(percents[0], "0");
    EXPECT_EQ(percents[5], "25%");
    EXPECT_EQ(percents[20], "100%");

    // The three status texts come in order: starting, in progress, then done with the count of 20.
    EXPECT_EQ(textsOf(controls::StatusLabel), (std::vector<std::string>{"温馨提示：正在获取相册列表...", "相册获取中，耐心等待...",
                                                              "相册列表获取完毕,共计20个"}));
    EXPECT_EQ(window.log(), "正努力获取相册列表，耐心等待哈！\r\n\r\n-----获取完毕,共计20个\r\n\r\n");
    // Without covers, columns 3, 5, 6 and 7 get width 0, while the photo count column is set to
    // PhotoCountWidth.
    for (int column : {3, 5, 6, 7})
        EXPECT_EQ(window.columnWidth(column), 0) << column;
    EXPECT_EQ(window.columnWidth(controls::PhotoCountColumn), catalogue::PhotoCountWidth);
    EXPECT_FALSE(window.isVisible(controls::CoverCanvas));
    EXPECT_TRUE(window.isEnabled(controls::GetAlbumsButton));

    auto const selection = app::ProgramState::instance().selection();
    EXPECT_EQ(selection.catalogueAddress, "http://" + server.domain() + "/people/ahuang/");
    EXPECT_EQ(selection.ownerKey, "ahuang");
    EXPECT_EQ(selection.ownerName, "阿黄Wong");
}

TEST_F(Listing, VisibleEffectsKeepTheirOrderWithTheNameFetchOnTheWorker)
{
    serveUser();
    ASSERT_TRUE(list(server.root() + "/people/ahuang"));
    std::vector<std::string> order;
    // Only status texts, log entries, the clearing of the rows (a "rows" effect with an empty
    // value) and button enabling are kept. Other effects interleave with these, and the test
    // checks only the order of the kept ones.
    for (auto const& effect : window.effects()) {
        if (effect.control == controls::StatusLabel || effect.kind == "log" || (effect.kind == "rows" && effect.value.empty())
            || effect.kind == "enabled")
            order.push_back(effect.kind + ":" + effect.value);
    }
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[0], "text:温馨提示：正在获取相册列表...");
    EXPECT_EQ(order[1], "log:正努力获取相册列表，耐心等待哈！\r\n\r\n");
    EXPECT_EQ(order[2], "text:相册获取中，耐心等待...");
    EXPECT_EQ(order[3], "rows:");  // the list is cleared after the status, as the listing begins
    EXPECT_EQ(order.back(), "enabled:1");
    // The button is the listing's way out while it runs, never disabled.
    EXPECT_EQ(std::count(order.begin(), order.end(), "enabled:0"), 0);
    // The button's text switches to the stop text while the listing runs and back to its normal
    // text at the end; these are its only two texts.
    EXPECT_EQ(textsOf(controls::GetAlbumsButton), (std::vector<std::string>{"停止获取", "2：获取相册"}));
}

// The stored address keeps the secure scheme that was typed, but the requests reach the plain-HTTP
// page server named by the configured site root, and all 20 rows arrive.
TEST_F(Listing, HttpsUserAddressListsThroughTheSiteRoot)
{
    serveUser();
    ASSERT_TRUE(list("https://" + server.domain() + "/people/ahuang/photos"));
    EXPECT_EQ(window.rows().size(), 20u);
    EXPECT_EQ(app::ProgramState::instance().selection().catalogueAddress,
              "https://" + server.domain() + "/people/ahuang/photos");
}

// This page has no count marker, so the progress maximum is the number of albums matched, here 3.
TEST_F(Listing, SinglePageUserTakesTheMaximumFromTheMatchesAndFetchesCovers)
{
    server.serveFixture("/people/ahuang", "user-home-title-only.html");
    server.serveFixture("/people/ahuang/photos", "album-list-single-page.html");
    server.serve("/covers/1.jpg", "JPEG-ONE");
    // /covers/3.jpg is not there: the placeholder stands in.
    window.setChecked(controls::CoversBox, true);
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));

    // Covers are asked for after the list page, and only for rows that have a cover address. The
    // second album's address is empty, so /covers/2.jpg is never requested.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/people/ahuang", "/people/ahuang/photos",
                                                          "/people/ahuang/photos?start=0", "/covers/1.jpg",
                                                          "/covers/3.jpg"}));
    EXPECT_EQ(window.progressMaximum(controls::ProgressBar), 3);
    // Integer division truncates: 1 × 100 / 3 gives 33% and 2 × 100 / 3 gives 66%.
    EXPECT_EQ(textsOf(controls::PercentLabel), (std::vector<std::string>{"0", "33%", "66%", "100%"}));
    // With covers on, column 3, which holds the cover, is widened to 100.
    EXPECT_EQ(window.columnWidth(3), 100);

    auto const covers = window.coverImages();
    ASSERT_EQ(covers.size(), 3u);
    EXPECT_EQ(covers[0], "JPEG-ONE");
    EXPECT_EQ(covers[1], catalogue::DefaultCoverPicture());  // empty cover address
    EXPECT_EQ(covers[2], catalogue::DefaultCoverPicture());  // cover answered 404
    auto const rows = window.rows();
    ASSERT_EQ(rows.size(), 3u);
    // Cover images are added in row order, so row i points at image i in column 3, and that
    // includes the rows showing the placeholder.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i)].images.at(3), i);
    // Title fallback, line feeds and every space removed.
    EXPECT_EQ(app::ProgramState::instance().selection().ownerName, "小明同学");
}

TEST_F(Listing, UntickingCoversMidListingStopsFetchingThem)
{
    serveUser();
    for (int i = 1; i <= 20; ++i)
        server.serve("/covers/" + std::to_string(i) + ".jpg", "JPEG-" + std::to_string(i));
    // hold keeps /covers/3.jpg unanswered until release(), so the box can be unticked while the
    // worker is inside that fetch.
    server.hold("/covers/3.jpg");
    window.setChecked(controls::CoversBox, true);
    window.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    ASSERT_TRUE(catalogue.onGetAlbumsClick());
    // Six requests: the home page, the bare photos page, start=0 and covers 1 to 3. The last of
    // these is the held one.
    server.waitForRequests(6);  // name, first page, start=0, covers 1 to 3
    window.setChecked(controls::CoversBox, false);
    server.release();
    catalogue.join();

    // After the held cover no other cover is asked for. The next request is the second list page,
    // so the checkbox is read again before each cover.
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[5], "/covers/3.jpg");
    EXPECT_EQ(requests[6], "/people/ahuang/photos?start=16");
    EXPECT_EQ(window.coverImages().size(), 3u);
    // Column 3 goes back to width 0, and only the first three rows keep a cover image.
    EXPECT_EQ(window.columnWidth(3), 0);
    auto const rows = window.rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_TRUE(rows[2].images.contains(3));
    EXPECT_FALSE(rows[3].images.contains(3));
}

// With no count marker the maximum stays 0, and each of the two rows shows "0%" instead of
// dividing by zero. The second page, in changed markup, adds no rows.
TEST_F(Listing, PagesMarkerWithoutCountShowsZeroPercent)
{
    server.serveFixture("/people/ahuang", "user-home.html");
    server.serveFixture("/people/ahuang/photos", "album-list-no-count.html");
    server.serveFixture("/people/ahuang/photos?start=16", "album-list-changed-markup.html");
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));
    EXPECT_EQ(window.rows().size(), 2u);
    EXPECT_EQ(window.progressMaximum(controls::ProgressBar), 0);
    EXPECT_EQ(textsOf(controls::PercentLabel), (std::vector<std::string>{"0", "0%", "0%"}));
}

// A page whose markup no longer matches gives no rows but still counts as a complete listing, so
// lastListingFailed() is false.
TEST_F(Listing, ChangedMarkupOrUnreachablePagesListNothing)
{
    server.serveFixture("/people/ahuang", "user-home.html");
    server.serveFixture("/people/ahuang/photos", "album-list-changed-markup.html");
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));
    EXPECT_TRUE(window.rows().empty());
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取完毕,共计0个");

    EXPECT_FALSE(catalogue.lastListingFailed());

    // A user the site does not know: the name is whatever the error page
    // holds; the missing first list page is no complete listing.
    ASSERT_TRUE(list(server.domain() + "/people/nobody/"));
    EXPECT_TRUE(window.rows().empty());
    EXPECT_EQ(app::ProgramState::instance().selection().ownerKey, "nobody");
    EXPECT_EQ(app::ProgramState::instance().selection().ownerName, "");
    // The log names the failed page by its number and its start=0 address, then gives the
    // not-complete summary with a count of 0.
    EXPECT_TRUE(window.log().ends_with("\r\n\r\n相册列表第1页读取失败：" + server.root()
                                       + "/people/nobody/photos?start=0\r\n\r\n-----获取未完成,共计0个\r\n\r\n"))
        << window.log();
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取未完成,共计0个");
    EXPECT_TRUE(catalogue.lastListingFailed());
}

// A single album needs only its own page. No home page or list page is requested.
TEST_F(Listing, SingleAlbumGivesOneRowWithTheTypedAddress)
{
    server.serveFixture("/photos/album/777", "album-page.html");
    std::string const address = "http://" + server.domain() + "/photos/album/777";
    ASSERT_TRUE(list("  " + address));

    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/photos/album/777"}));
    auto const rows = window.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells.at(1), "1");
    // The title cell is made fit for a file name, so the full-width colon and the bar go. The
    // stored owner name below keeps them.
    EXPECT_EQ(rows[0].cells.at(2), "旅行2019夏天");  // without "：" and "|"
    // The address cell holds the typed address with its leading spaces trimmed and no slash added
    // at the end.
    EXPECT_EQ(rows[0].cells.at(5), address);
    EXPECT_EQ(rows[0].checkState, 1);
    EXPECT_TRUE(rows[0].images.empty());
    EXPECT_EQ(window.progressMaximum(controls::ProgressBar), 1);
    EXPECT_EQ(window.text(controls::PercentLabel), "100%");
    EXPECT_EQ(window.columnWidth(3), 0);
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取完毕,共计1个");
    auto const selection = app::ProgramState::instance().selection();
    // For a single album the owner key is the album number.
    EXPECT_EQ(selection.ownerKey, "777");
    EXPECT_EQ(selection.ownerName, "旅行：2019|夏天");
}

// The first list page of the fixture, its first four entries stating their
// counts ("N张照片"), the fourth none.
std::string ListPageWithCounts()
{
    // Each of the first three titles gets a span with its count placed after its closing tag.
    // page.find must succeed: a position of npos would make replace throw std::out_of_range.
    std::string page = catalogue_test::Fixture("album-list-page1.html");
    std::vector<std::pair<std::string, std::string>> const counts = {{"相册 1", "41"}, {"相册 2", "12"}, {"相册 3", "7"}};
    for (auto const& [title, count] : counts) {
        std::string const link = title + "</a>";
        page.replace(page.find(link), link.size(), link + "<span class=\"pl\">" + count + "张照片</span>");
    }
    return page;
}

// The list shows each album's stated count and, where the record knows the
// album, what is new; "只选有新照片的" ticks the rows with new photos or an
// unknown state.
TEST_F(Listing, CountsShowWhatIsNewAndOnlyNewTicksThoseRows)
{
    server.serveFixture("/people/ahuang", "user-home.html");
    server.serve("/people/ahuang/photos", ListPageWithCounts());
    std::vector<std::string> askedFor;
    // The record reader is called once per listing with the owner key and maps album ids to the
    // number of photos already recorded. The id "9" matches no listed album and is ignored.
    catalogue.setRecordReader([&](std::string const& ownerKey) {
        askedFor.push_back(ownerKey);
        return std::map<std::string, long long>{{"1001", 36}, {"1002", 12}, {"1004", 3}, {"9", 1}};
    });
    ASSERT_TRUE(list("http://" + server.domain() + "/people/ahuang/"));

    EXPECT_EQ(askedFor, (std::vector<std::string>{"ahuang"}));
    std::vector<std::string> cells;
    for (auto const& row : window.rows())
        cells.push_back(row.cells.count(controls::PhotoCountColumn) ? row.cells.at(controls::PhotoCountColumn) : "-");
    cells.resize(4);
    // Album 1001 states 41 and the record holds 36, so 41 − 36 = 5 are new. Album 1002 states 12
    // and the record holds 12, so it is complete. Album 1003 is not in the record and shows just
    // 7. Album 1004 states nothing, so its cell is empty although the record knows it.
    EXPECT_EQ(cells, (std::vector<std::string>{"41（新5）", "12（已全）", "7", ""}));
    EXPECT_EQ(window.columnWidth(controls::PhotoCountColumn), catalogue::PhotoCountWidth);

    // catalogue.rows() mirrors the window's rows with their parsed fields. newPhotos is empty when
    // nothing can be known, as for rows 2 and 3, and 0 when the album is complete.
    auto const rows = catalogue.rows();
    ASSERT_EQ(rows.size(), window.rows().size());
    EXPECT_EQ(rows[0].title, "相册 1");
    EXPECT_EQ(rows[0].countText, "41");
    EXPECT_EQ(rows[0].newPhotos, 5);
    EXPECT_EQ(rows[1].newPhotos, 0);
    EXPECT_FALSE(rows[2].newPhotos);  // the record knows no photo of it
    EXPECT_FALSE(rows[3].newPhotos);  // no stated count

    window.setChecked(controls::TickAllBox, true);
    window.setChecked(controls::OnlyNewBox, true);
    catalogue.onOnlyNewClick();
    std::vector<int> ticks;
    for (auto const& row : window.rows())
        ticks.push_back(row.checkState);
    ticks.resize(5);
    // Ticked: row 0 (5 new) and rows 2 to 4, whose state is unknown. Only the complete row 1 is
    // unticked. Since not every row is ticked, the tick-all box is cleared.
    EXPECT_EQ(ticks, (std::vector<int>{1, 0, 1, 1, 1}));
    EXPECT_FALSE(window.isChecked(controls::TickAllBox));

    // Without a record nothing is known to be new or complete.
    catalogue.setRecordReader({});
    ASSERT_TRUE(list("http://" + server.domain() + "/people/ahuang/"));
    cells.clear();
    for (auto const& row : window.rows())
        cells.push_back(row.cells.at(controls::PhotoCountColumn));
    cells.resize(4);
    EXPECT_EQ(cells, (std::vector<std::string>{"41", "12", "7", ""}));
}

TEST_F(Listing, EmptyAndUnrecognisedAddressesAreRefusedWithTheirMessage)
{
    app::ProgramState::instance().setSelection({"old", "oldkey", "oldname"});
    window.setText(controls::AddressBox, "");
    EXPECT_FALSE(catalogue.onGetAlbumsClick());
    window.setText(controls::AddressBox, "   ");
    EXPECT_FALSE(catalogue.onGetAlbumsClick());
    window.setText(controls::AddressBox, "http://elsewhere.test/people/x");
    EXPECT_FALSE(catalogue.onGetAlbumsClick());

    // Empty text gets its own message. Spaces pass that check and, like the foreign host, get the
    // format message. No log entry and no request follow.
    EXPECT_EQ(window.messages(), (std::vector<std::string>{"请输入网址", "网址格式不符", "网址格式不符"}));
    EXPECT_EQ(window.log(), "");
    EXPECT_TRUE(server.requests().empty());
    // A refused address is never stored: the selection stays as it was.
    auto const selection = app::ProgramState::instance().selection();
    EXPECT_EQ(selection.catalogueAddress, "old");
    EXPECT_EQ(selection.ownerKey, "oldkey");
    EXPECT_EQ(selection.ownerName, "oldname");
}

TEST_F(Listing, AClickDuringTheCountdownStopsTheListingAtOnceAndKeepsItsRows)
{
    serveUser();
    // The second list page is refused once with status 403; after that it would be served.
    server.refuse("/people/ahuang/photos?start=16", 1, 403);
    catalogue::ListingPace pace = ShortPace();
    pace.firstRefusalWait = 10min;  // only the button can end this wait
    catalogue::Catalogue patient(window, pace);
    window.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    ASSERT_TRUE(patient.onGetAlbumsClick());
    // Polls the log until the worker has logged the refusal and is inside its ten-minute
    // countdown.
    while (window.log().find("网站限制访问") == std::string::npos)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(patient.isListing());
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "停止获取");
    EXPECT_TRUE(window.isEnabled(controls::GetAlbumsButton));

    auto const clicked = std::chrono::steady_clock::now();
    // A click during a listing stops it and returns false. The button, status and percent texts
    // change inside the click itself, before the worker returns.
    EXPECT_FALSE(patient.onGetAlbumsClick());
    // At once, before the worker has even returned.
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "2：获取相册");
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取已停止,共计16个");
    EXPECT_EQ(window.text(controls::PercentLabel), "已停止");
    patient.join();
    // Less than 5 s passes although the wait was set to ten minutes, so the stop breaks the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, 5s);

    EXPECT_FALSE(patient.isListing());
    EXPECT_TRUE(window.isEnabled(controls::GetAlbumsButton));
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "2：获取相册");
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取已停止,共计16个");
    EXPECT_EQ(window.text(controls::PercentLabel), "已停止");
    // The 16 rows of the first page stay, and the log ends with the stopped summary and never the
    // done text.
    EXPECT_EQ(window.rows().size(), 16u);
    EXPECT_TRUE(window.log().ends_with("-----获取已停止,共计16个\r\n\r\n")) << window.log();
    EXPECT_EQ(window.log().find("获取完毕"), std::string::npos);
    // Four requests: the home page, the bare photos page, start=0 and the refused start=16. The
    // page is not asked again after the stop.
    EXPECT_EQ(server.requests().size(), 4u);

    // The next click lists again, from the start.
    window.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    // The next click starts a fresh listing from the home page, which now gets all 20 rows because
    // the refusal was used up.
    ASSERT_TRUE(patient.onGetAlbumsClick());
    patient.join();
    EXPECT_EQ(window.rows().size(), 20u);
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取完毕,共计20个");
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "2：获取相册");
}

// A window whose log holds the worker at a given entry until released.
class HoldingWindow : public app::MemoryWindow {
public:
    // Holds the worker at the first log entry that begins with the given text. Tests use this to
    // catch the worker in its last window call.
    explicit HoldingWindow(std::string entryStart) : m_entryStart(std::move(entryStart)) {}

    // On a matching entry the calling thread marks itself held, wakes waitUntilHeld() and blocks
    // until release(). Only then does it append, so the entry reaches the log after the release.
    void appendLog(std::string const& entry) override
    {
        if (entry.starts_with(m_entryStart)) {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            // The predicate guards against spurious wake-ups and lets a release() that came before
            // the hold pass straight through.
            m_changed.wait(lock, [this] { return m_released; });
        }
        MemoryWindow::appendLog(entry);
    }
    void waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        // Blocks the test thread until the worker has reached the matching entry.
        m_changed.wait(lock, [this] { return m_held; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so that the waiting predicate sees it. notify_all is
        // used because a worker and the test may wait on the same variable.
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::string m_entryStart;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // m_held is never reset, so after the first hold waitUntilHeld() returns at once; the same
    // goes for m_released, so each later matching entry passes without blocking.
    bool m_held = false;
    bool m_released = false;
};

TEST_F(Listing, AStoppedListingCountsAsRunningUntilItsWorkerHasReturned)
{
    serveUser();
    // Holding the second page keeps the worker inside that request when the stop click comes.
    server.hold("/people/ahuang/photos?start=16");
    HoldingWindow holding("-----获取已停止");
    catalogue::Catalogue held(holding, ShortPace());
    holding.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    ASSERT_TRUE(held.onGetAlbumsClick());
    server.waitForRequests(4);
    // Stops it; the held request is cut off.
    ASSERT_FALSE(held.onGetAlbumsClick()) << holding.log() << testing::PrintToString(server.requests());
    // The worker is now blocked inside appendLog of the stopped summary, its last window call.
    holding.waitUntilHeld();

    // The worker is still making its last window call: the clicks meanwhile
    // neither wait for it nor start a second listing, and closing waits.
    EXPECT_TRUE(held.isListing());
    EXPECT_FALSE(holding.isEnabled(controls::GetAlbumsButton));
    EXPECT_FALSE(held.onGetAlbumsClick());
    held.stop();
    EXPECT_TRUE(held.isListing());
    holding.release();
    // join() can only return after release() lets the worker finish its log entry.
    held.join();
    EXPECT_FALSE(held.isListing());
    // The server is released only after the join. The count of four requests shows that the
    // cut-off page was not asked again.
    server.release();
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(holding.rows().size(), 16u);
}

// Unlike the click, stop() sets no window texts, so the status never reaches the done text. The
// rows stay empty because the first page was held.
TEST_F(Listing, StopEndsTheListingWithoutFurtherWindowCalls)
{
    serveUser();
    server.hold("/people/ahuang/photos");
    window.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    ASSERT_TRUE(catalogue.onGetAlbumsClick());
    server.waitForRequests(2);
    catalogue.stop();
    server.release();
    catalogue.join();
    EXPECT_FALSE(catalogue.isListing());
    EXPECT_TRUE(window.rows().empty());
    // Only the home page and the held bare photos page were requested.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_NE(window.text(controls::StatusLabel), "相册列表获取完毕,共计0个");
}

TEST_F(Listing, RefusedListPageIsCountedDownAndAskedAgainWithGrowingWaits)
{
    serveUser();
    // The second page is refused twice with status 429 and then served.
    server.refuse("/people/ahuang/photos?start=16", 2, 429);
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));

    std::vector<std::string> const requests = server.requests();
    EXPECT_EQ(requests, (std::vector<std::string>{"/people/ahuang", "/people/ahuang/photos",
                                                  "/people/ahuang/photos?start=0", "/people/ahuang/photos?start=16",
                                                  "/people/ahuang/photos?start=16",
                                                  "/people/ahuang/photos?start=16"}));
    // 40 ms after the first refusal, 80 ms after the second.
    auto const arrivals = server.arrivals();
    ASSERT_EQ(arrivals.size(), 6u);
    // The arrival times show the doubling: at least 40 ms after the first refusal and at least 80
    // ms after the second.
    EXPECT_GE(arrivals[4] - arrivals[3], 40ms);
    EXPECT_GE(arrivals[5] - arrivals[4], 80ms);

    EXPECT_EQ(window.rows().size(), 20u);
    EXPECT_EQ(window.rows().back().cells.at(5), server.root() + "/photos/album/1020/");
    std::string const log = window.log();
    EXPECT_EQ(Occurrences(log, "网站限制访问（状态码429）"), 2u) << log;
    // In displayed seconds of 10 ms: the wait doubles while refusals go on.
    EXPECT_EQ(Occurrences(log, "（状态码429），4秒后"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "（状态码429），8秒后"), 1u) << log;
    EXPECT_TRUE(log.ends_with("-----获取完毕,共计20个\r\n\r\n")) << log;

    // The countdown shows in the status label, which gets its text back.
    auto const status = textsOf(controls::StatusLabel);
    // The countdown is shown in the status label, and the label gets the done text back at the
    // end.
    EXPECT_NE(std::find_if(status.begin(), status.end(),
                           [](std::string const& text) { return text.starts_with("网站限制访问，"); }),
              status.end());
    EXPECT_EQ(status.back(), "相册列表获取完毕,共计20个");
    EXPECT_TRUE(window.isEnabled(controls::GetAlbumsButton));
}

TEST_F(Listing, RedirectToTheLoginPageIsARefusal)
{
    serveUser();
    server.serve("/accounts/login", "<html>请登录</html>");
    // The list page is answered once with a redirect to the login page; the redirect is followed,
    // treated as a refusal, and the list page is asked again.
    server.refuse("/people/ahuang/photos?start=0", 1, 302, "{{ROOT}}/accounts/login?redir=photos");
    server.serve("/covers/1.jpg", "JPEG-ONE");
    // A cover sent to the refusal page is asked again too.
    server.refuse("/covers/1.jpg", 1, 302, "{{ROOT}}/misc/sorry?original-url=cover");
    server.serve("/misc/sorry", "<html>检测到有异常请求</html>");
    window.setChecked(controls::CoversBox, true);
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));

    std::vector<std::string> const requests = server.requests();
    ASSERT_GE(requests.size(), 8u);
    // Skipping the first two requests (home page and bare photos page), the slice shows each
    // redirect followed and each refused address asked once more.
    EXPECT_EQ(std::vector<std::string>(requests.begin() + 2, requests.begin() + 8),
              (std::vector<std::string>{"/people/ahuang/photos?start=0", "/accounts/login?redir=photos",
                                        "/people/ahuang/photos?start=0", "/covers/1.jpg",
                                        "/misc/sorry?original-url=cover", "/covers/1.jpg"}));
    EXPECT_EQ(window.rows().size(), 20u);
    ASSERT_FALSE(window.coverImages().empty());
    EXPECT_EQ(window.coverImages().front(), "JPEG-ONE");
    // A success between the refusals: the second wait is the first again.
    // The refusal page asks for a verification: said once, offered to the window.
    EXPECT_EQ(Occurrences(window.log(), "网站限制访问（转到了登录页），4秒后"), 1u) << window.log();
    EXPECT_EQ(Occurrences(window.log(), "网站限制访问（网站要求验证），4秒后"), 1u) << window.log();
    // The verification page's address is logged once.
    EXPECT_EQ(Occurrences(window.log(), "网站要求验证（" + server.root() + "/misc/sorry?original-url=cover）"), 1u);
}

TEST_F(Listing, PassingFailuresOfAPageAreTriedAgainThenTheListingGoesOn)
{
    serveUser();
    // Two 503 answers, then success: the start=0 page is requested three times, and no refusal
    // wording is logged for these failures.
    server.refuse("/people/ahuang/photos?start=0", 2, 503);
    // The second list page never recovers: ten attempts, then the listing
    // ends with what it has.
    server.refuse("/people/ahuang/photos?start=16", 12, 500);
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));

    std::vector<std::string> const requests = server.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/people/ahuang/photos?start=0"), 3);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/people/ahuang/photos?start=16"), 10);
    EXPECT_EQ(window.rows().size(), 16u);
    EXPECT_EQ(Occurrences(window.log(), "网站限制访问"), 0u);
    EXPECT_NE(window.log().find("相册列表第2页读取失败：" + server.root() + "/people/ahuang/photos?start=16\r\n\r\n"),
              std::string::npos);
    // A page given up on leaves the listing not complete, with the 16 rows it has, and
    // lastListingFailed() becomes true.
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取未完成,共计16个");
    EXPECT_TRUE(catalogue.lastListingFailed());
}

TEST_F(Listing, ARequestRefusedAfterItsLastWaitCountsAsFailedAndTheListingGoesOn)
{
    serveUser();
    server.serve("/covers/1.jpg", "JPEG-ONE");
    server.refuse("/people/ahuang/photos?start=16", 100, 403);  // for good
    server.refuse("/covers/2.jpg", 100, 429);
    catalogue::ListingPace pace = ShortPace();
    pace.firstRefusalWait = 10ms;
    // refusalWaits = 2: a request refused without end is asked once and then once after each of
    // two waits, three times in all, before it counts as failed.
    pace.refusalWaits = 2;
    catalogue::Catalogue bounded(window, pace);
    window.setChecked(controls::CoversBox, true);
    window.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    ASSERT_TRUE(bounded.onGetAlbumsClick());
    bounded.join();

    auto const requests = server.requests();
    // Asked once, then once after each of its two waits.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/people/ahuang/photos?start=16"), 3);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/covers/2.jpg"), 3);
    std::string const log = window.log();
    EXPECT_NE(log.find("网站仍拒绝访问（状态码429），已等待2次，算作失败：" + server.root() + "/covers/2.jpg\r\n\r\n"),
              std::string::npos)
        << log;
    std::string const secondPage = server.root() + "/people/ahuang/photos?start=16";
    // For a list page, the entry saying it still refuses is followed at once by the page failure
    // entry for the same address.
    EXPECT_NE(log.find("网站仍拒绝访问（状态码403），已等待2次，算作失败：" + secondPage + "\r\n\r\n相册列表第2页读取失败："
                       + secondPage + "\r\n\r\n"),
              std::string::npos)
        << log;
    // The refused cover shows the placeholder; the first page's rows stay.
    ASSERT_EQ(window.coverImages().size(), 16u);
    EXPECT_EQ(window.coverImages()[0], "JPEG-ONE");
    EXPECT_EQ(window.coverImages()[1], catalogue::DefaultCoverPicture());
    EXPECT_EQ(window.rows().size(), 16u);
    EXPECT_TRUE(log.ends_with("-----获取未完成,共计16个\r\n\r\n")) << log;
    EXPECT_TRUE(bounded.lastListingFailed());
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "2：获取相册");
}

TEST_F(Listing, TheStatedPageCountIsNotTrusted)
{
    // The first page claims a hundred million pages.
    std::string page1 = catalogue_test::Fixture("album-list-page1.html");
    auto const pages = page1.find("data-total-page=\"2\"");
    ASSERT_NE(pages, std::string::npos);
    // The first page now states 99999999 pages, far more than there are.
    page1.replace(pages, std::string("data-total-page=\"2\"").size(), "data-total-page=\"99999999\"");
    server.serveFixture("/people/ahuang", "user-home.html");
    // The bare photos path answers any start not served by name, including start=0.
    server.serve("/people/ahuang/photos", page1);  // also every start not served below
    server.serveFixture("/people/ahuang/photos?start=16", "album-list-page2.html");

    // The list ends at a page past the first that holds no album, that the
    // site says is not there, or that holds only albums listed already.
    struct Case {
        char const* name;
        std::string body;
        int status;
    };
    // Each case ends the list at start=32: the empty page has no album, the 404 page is missing,
    // and a copy of the first page holds only albums listed already.
    Case const ends[] = {
        {"empty page", "<html><body>没有相册</body></html>", 200},
        {"missing page", "not here", 404},
        {"the first page again", page1, 200},
    };
    for (auto const& c : ends) {
        SCOPED_TRACE(c.name);
        server.serve("/people/ahuang/photos?start=32", c.body, c.status);
        auto const before = server.requests().size();
        ASSERT_TRUE(list(server.domain() + "/people/ahuang"));
        auto const requests = server.requests();
        // Requests pile up across the loop, so only those made since `before` are compared.
        EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()),
                  (std::vector<std::string>{"/people/ahuang", "/people/ahuang/photos", "/people/ahuang/photos?start=0",
                                            "/people/ahuang/photos?start=16", "/people/ahuang/photos?start=32"}));
        // Even when start=32 repeats the first page, its albums are not added again, and 20 rows
        // remain.
        EXPECT_EQ(window.rows().size(), 20u);
        EXPECT_TRUE(window.text(controls::StatusLabel).starts_with("相册列表获取完毕,共计")) << window.text(controls::StatusLabel);
        EXPECT_FALSE(catalogue.lastListingFailed());
    }

    // A page that cannot be read is not the end: the next one follows.
    server.refuse("/people/ahuang/photos?start=16", 10, 500);
    server.serveFixture("/people/ahuang/photos?start=32", "album-list-page2.html");
    server.serve("/people/ahuang/photos?start=48", "", 200);
    auto const before = server.requests().size();
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));
    auto const requests = server.requests();
    std::vector<std::string> const asked(requests.begin() + static_cast<long>(before), requests.end());
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/people/ahuang/photos?start=16"), 10);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/people/ahuang/photos?start=32"), 1);
    EXPECT_EQ(asked.back(), "/people/ahuang/photos?start=48");
    EXPECT_EQ(window.rows().size(), 20u);
    // Rows 16 + 4 = 20, but the failed page makes the listing not complete.
    EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取未完成,共计20个");
    EXPECT_TRUE(catalogue.lastListingFailed());
}

TEST_F(Listing, ASiteThatCannotBeReachedEndsTheListingAtOnceSayingWhy)
{
    int closedPort = 0;
    {
        // The server is destroyed at the end of this block, so its port no longer has a listener,
        // and connecting to it is refused.
        PageServer gone;
        closedPort = std::stoi(gone.domain().substr(gone.domain().find(':') + 1));
    }
    // This HTTPS server's certificate is refused. The check at the end, that it got no request,
    // shows that nothing passed the handshake.
    testing_support::TestServer secure(testing_support::TestServer::Scheme::Https);
    // The stalling server accepts connections but never answers, which gives the time-out case.
    auto const stalling = testing_support::RawServer::Stalling();
    std::string const closed = "127.0.0.1:" + std::to_string(closedPort);
    std::string const tls = "127.0.0.1:" + std::to_string(secure.port());
    std::string const stalled = "127.0.0.1:" + std::to_string(stalling->port());
    struct Case {
        std::string root;
        std::string domain;
        std::string reason;
    };
    Case const cases[] = {
        {"http://no-such-host.invalid", "no-such-host.invalid", "找不到该网站"},
        {"http://" + closed, closed, "连接被拒绝"},
        {"https://" + tls, tls, "证书无效"},
        // A time-out keeps its attempts (two here), then says so.
        {"http://" + stalled, stalled, "超时"},
    };
    // One-second page time-outs are set for this test and put back to 60 s at its end.
    net::SetPageTimeouts(1s, 1s);
    catalogue::ListingPace pace = ShortPace();
    // Two attempts of a 1 s time-out with a 2 s wait between them take about 4 s, within the 10 s
    // limit checked below.
    pace.retryWait = 2s;  // the real wait: ten attempts would take 20 s
    pace.pageAttempts = 2;
    catalogue::Catalogue quick(window, pace);
    // Rows of an earlier listing, and its owner.
    int const earlier = window.appendRow();
    window.setCellText(earlier, 5, "http://earlier.test/photos/album/1/");
    app::ProgramState::instance().setSelection({"http://earlier.test/people/old/", "old", "旧"});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.root);
        app::SiteConfig site;
        site.siteWebRoot = c.root;
        site.siteDomain = c.domain;
        site.siteApiRoot = c.root;
        app::ProgramState::instance().setSite(site);
        auto const logStart = window.log().size();
        auto const started = std::chrono::steady_clock::now();
        window.setText(controls::AddressBox, c.domain + "/people/ahuang/");
        ASSERT_TRUE(quick.onGetAlbumsClick());
        quick.join();

        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        std::string const log = window.log().substr(logStart);
        // The first request, for the home page, fails, so the listing ends at once. The log gives
        // the reason and names the home page address without its trailing slash.
        EXPECT_EQ(log, "正努力获取相册列表，耐心等待哈！\r\n\r\n无法连接网站 " + c.domain + "：" + c.reason
                           + "\r\n\r\n-----获取失败,未能读取" + c.root + "/people/ahuang\r\n\r\n");
        EXPECT_EQ(window.text(controls::StatusLabel), "相册列表获取失败");
        EXPECT_EQ(window.text(controls::GetAlbumsButton), "2：获取相册");
        EXPECT_TRUE(quick.lastListingFailed());
        EXPECT_EQ(window.rows().size(), 1u);
        EXPECT_EQ(app::ProgramState::instance().selection().ownerKey, "old");
    }
    net::SetPageTimeouts(60s, 60s);
    EXPECT_TRUE(secure.requests().empty());
}

TEST_F(Listing, StopDuringTheCountdownEndsTheListingAtOnce)
{
    serveUser();
    // The first numbered page is refused five times, so the worker is in its ten-minute countdown
    // before any row exists.
    server.refuse("/people/ahuang/photos?start=0", 5, 403);
    catalogue::ListingPace pace = ShortPace();
    pace.firstRefusalWait = 10min;  // only the stop can end this wait
    catalogue::Catalogue patient(window, pace);
    window.setText(controls::AddressBox, server.domain() + "/people/ahuang");
    ASSERT_TRUE(patient.onGetAlbumsClick());
    while (window.log().find("网站限制访问") == std::string::npos)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(patient.isListing());
    auto const stopped = std::chrono::steady_clock::now();
    patient.stop();
    patient.join();

    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_FALSE(patient.isListing());
    // Three requests: the home page, the bare photos page and start=0, asked once before the wait.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(window.rows().empty());
    EXPECT_EQ(window.log().find("获取完毕"), std::string::npos);
    // After stop() no window call is made, so the button keeps its stop text.
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "停止获取");  // the window is closing: no further calls
}

TEST_F(Listing, PoliteDelayIsKeptBetweenRequests)
{
    // The settings file in the program folder asks for a one-second gap between requests.
    testing_support::WriteFile(sandbox.programFolder() / "peizi.ini", "[全局设置]\n请求间隔=1\n");
    server.serveFixture("/people/ahuang", "user-home-title-only.html");
    server.serveFixture("/people/ahuang/photos", "album-list-single-page.html");
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));

    auto const arrivals = server.arrivals();
    ASSERT_EQ(arrivals.size(), 3u);
    // All three requests are at least 1 s apart.
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 1s) << i;
    EXPECT_EQ(window.rows().size(), 3u);

    // An override (the console's option) takes the setting's place.
    testing_support::WriteFile(sandbox.programFolder() / "peizi.ini", "[全局设置]\n请求间隔=0\n");
    // The override replaces the file's value of 0. Arrivals pile up across the two listings, so
    // indexes 3 and 4 are the second listing's first two requests.
    catalogue.overridePoliteDelay(1s);
    ASSERT_TRUE(list(server.domain() + "/people/ahuang"));
    auto const again = server.arrivals();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_GE(again[4] - again[3], 1s);
}

TEST(DefaultCover, IsTheResourceFile)
{
    std::filesystem::path const file = std::filesystem::path(FIXTURES_DIR) / ".." / ".." / "resources" / "default-cover.jpg";
    // The test is skipped when the build has no resource picture to compare with.
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "built without the cover picture";
    EXPECT_EQ(catalogue::DefaultCoverPicture(), testing_support::ReadFile(file));
}

}  // namespace

// A listing worker that ends by a fault gives the button back and says so.
TEST(ListingFault, AWorkerEndingByAFaultGivesTheButtonBack)
{
    // appendRow throws, so the worker ends by an exception at its first row.
    class Faulty : public app::MemoryWindow {
    public:
        int appendRow() override { throw std::runtime_error("内存不足"); }
    } window;
    testing_support::Sandbox sandbox;
    PageServer server;
    app::SiteConfig site;
    site.siteWebRoot = server.root();
    site.siteDomain = server.domain();
    site.siteApiRoot = server.root();
    app::ProgramState::instance().setSite(site);
    server.serveFixture("/people/ahuang", "user-home.html");
    server.serveFixture("/people/ahuang/photos", "album-list-page1.html");
    server.serveFixture("/people/ahuang/photos?start=16", "album-list-page2.html");
    catalogue::Catalogue catalogue{window, ShortPace()};
    window.setText(controls::AddressBox, server.root() + "/people/ahuang/");
    ASSERT_TRUE(catalogue.onGetAlbumsClick());
    catalogue.join();
    EXPECT_FALSE(catalogue.isListing());
    EXPECT_TRUE(window.isEnabled(controls::GetAlbumsButton));
    EXPECT_EQ(window.text(controls::GetAlbumsButton), "2：获取相册");
    // The worker catches the exception: it logs the message, gives the button back with its normal
    // text, and leaves isListing() false.
    EXPECT_NE(window.log().find("获取相册意外中断（内存不足）"), std::string::npos) << window.log();
}
