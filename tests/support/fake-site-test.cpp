/*
 * Checks the loopback fake site over real HTTP. Each test builds a FakeSite, fills it with users
 * and albums, fetches pages through Get, and compares the bodies in one of two ways: byte for byte
 * against expected text, with WithSite filling in the site's address, or through regex captures of
 * album and photo identifiers. The original shape is checked whole. Today's shape is checked piece
 * by piece in a fixture whose album of 40 photos has a caption that needs escaping and a photo
 * without a full-size picture. A parameterized suite runs the failure switches (ignored paging,
 * unknown album shape, redirect to a captcha page) under both shapes.
 */
#include "tests/support/fake-site.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using testing_support::FakeAlbum;
using testing_support::FakeSite;
using testing_support::FakeUser;
using testing_support::NumberedPhotos;
using testing_support::SiteShape;

// The parts of an HTTP answer the tests compare; a request that gets no answer at all leaves
// status 0 and both strings empty.
struct Answer {
    int status = 0;
    std::string body;
    std::string contentType;
};

// Fetches `target` from `root` with a fresh client that follows redirects, so a redirect test sees
// the page it ends on; the Referer header is sent only when `referer` is not empty.
Answer Get(std::string const& root, std::string const& target, std::string const& referer = {})
{
    httplib::Client client(root);
    client.set_follow_location(true);
    httplib::Headers headers;
    if (!referer.empty())
        headers.emplace("Referer", referer);
    auto const result = client.Get(target.c_str(), headers);
    // With no answer, because the connection was refused or dropped, the default Answer is
    // returned, and the status checks then fail instead of the test throwing.
    if (!result)
        return {};
    return {result->status, result->body, result->get_header_value("Content-Type")};
}

// Every "{root}" and "{host}" of `text` replaced by the site's.
std::string WithSite(std::string text, FakeSite const& site)
{
    for (auto const& [key, value] : {std::pair<std::string, std::string>{"{root}", site.root()},
                                     std::pair<std::string, std::string>{"{host}", site.host()}}) {
        // The search resumes just past the inserted value, so a value that itself contains a key
        // is never replaced again and cannot loop.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// Group 1 of every match of `pattern` in `text`, in order.
std::vector<std::string> Captures(std::string const& text, std::string const& pattern)
{
    // `pattern` needs a capture group: without one, (*it)[1] is an unmatched sub-match and each
    // entry comes back as an empty string instead of an error.
    std::regex const expression(pattern);
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The photo identifiers a page links to, in either shape.
std::vector<std::string> PhotoIds(std::string const& page)
{
    // Only an id followed at once by "/" and a closing quote counts, which both shapes' album
    // pages write; e.g. href=".../photos/photo/5019/" gives "5019".
    return Captures(page, R"re(/photos/photo/(\d+)/")re");
}

// Inclusive on both ends: Numbered("29", 1, 3) gives 291, 292, 293, the same ids NumberedPhotos
// makes for that prefix.
std::vector<std::string> Numbered(std::string const& prefix, int from, int to)
{
    std::vector<std::string> ids;
    for (int i = from; i <= to; ++i)
        ids.push_back(prefix + std::to_string(i));
    return ids;
}

// A user of 17 albums; the last one's title needs escaping, and its album
// has 20 photos.
void AddOriginalUser(FakeSite& site)
{
    FakeUser user{"lin", "林间", {}};
    for (int i = 101; i <= 117; ++i)
        user.albumIds.push_back(std::to_string(i));
    // The user lists ids 101 to 117, but only album 117, the seventeenth, is added; the list page
    // asked for at start=16 shows just that one entry.
    site.addUser(user);
    // NumberedPhotos("50", 20) gives ids 501 to 5020, so the album page at start=18 holds the last
    // two, 5019 and 5020.
    site.addAlbum(FakeAlbum{"117", "春游 & 秋游 <2024>", NumberedPhotos("50", 20), {}, {}});
}

// The pages of the shape the program was written for, to the byte.
TEST(FakeSiteOriginal, PagesAreAsTheProgramWasWrittenFor)
{
    FakeSite site;
    AddOriginalUser(site);

    struct Case {
        char const* target;
        char const* expected;
    };
    // The original shape writes titles unescaped, with "&" and "<" as they are. The API echoes the
    // count it was asked for: start=19 with count=2 out of 20 photos still reports count 2 but
    // lists only 5020.
    Case const cases[] = {
        {"/people/lin/", R"(<!DOCTYPE html>
<html lang="zh-cmn-Hans">
<head>
<title>
林间
</title>
<link rel="alternate" href="{root}/feed/people/lin/interests" type="application/rss+xml" title="林间的收藏" />
</head>
<body><h1>林间</h1></body>
</html>
)"},
        {"/people/lin/photos?start=16", R"(<!DOCTYPE html>
<html>
<head><title>林间的相册</title></head>
<body>
<span class="count">(共17个)</span>
<div class="albumlst">
<a class="album_photo" href="{root}/photos/album/117/"><img class="album" src="{root}/view/photo/albumcover/117.jpg"/></a>
    <div class="albumlst_r">
        <div class="pl2">
            <a href="{root}/photos/album/117/">春游 & 秋游 <2024></a>
        </div>
    </div>
</div>
<div class="paginator"><span class="thispage" data-total-page="2">1</span></div>
</body>
</html>
)"},
        {"/photos/album/117/?start=18", R"(<!DOCTYPE html>
<html>
<head>
<title>
春游 & 秋游 <2024>
</title>
</head>
<body>
<h1>春游 & 秋游 <2024></h1>
<div class="wr">
<span class="ll">相册描述
</span>

<span class="pl">20张照片&nbsp;2020-06-01创建</span>
</div>
<div class="photo_wrap">
<a class="photolst_photo" href="{root}/photos/photo/5019/" title="">
<img src="http://{host}/view/photo/thumb/public/p5019.jpg" />
</a>
</div>
<div class="photo_wrap">
<a class="photolst_photo" href="{root}/photos/photo/5020/" title="">
<img src="http://{host}/view/photo/thumb/public/p5020.jpg" />
</a>
</div>
</body>
</html>
)"},
        {"/v2/album/117/photos?start=19&count=2",
         R"({"count":2,"start":19,"total":20,"owner":{"name":"owner"},"photos":[{"id":"5020","created":"2020-06-01 12:00:00","image":"https:\\/\\/{host}\\/view\\/photo\\/photo\\/public\\/p5020.jpg","large":"https:\\/\\/{host}\\/view\\/photo\\/large\\/public\\/p5020.jpg"}]})"},
    };
    for (auto const& c : cases) {
        auto const answer = Get(site.root(), c.target);
        EXPECT_EQ(answer.status, 200) << c.target;
        // Expected pages hold "{root}" and "{host}" because the port is only known once the site
        // runs.
        EXPECT_EQ(answer.body, WithSite(c.expected, site)) << c.target;
    }
    // The first shape's pictures ask for no Referer.
    auto const picture = Get(site.root(), "/view/photo/photo/public/p501.jpg");
    EXPECT_EQ(picture.status, 200);
    // p501 is the first of NumberedPhotos("50", ...), and the original "photo" kind answers with
    // the same bytes as MediumPicture, without any Referer.
    EXPECT_EQ(picture.body, FakeSite::MediumPicture(NumberedPhotos("50", 1).front()));
}

// A site in today's shape: a user of 40 albums, the first of which holds
// 40 photos; its second photo's caption needs escaping, its third has no
// full-size picture.
class FakeSiteToday : public ::testing::Test {
protected:
    FakeSiteToday()
    {
        site.setShape(SiteShape::Today);
        FakeUser user{"lin", "林间", {}};
        user.albumIds = AlbumIds(1, 40);
        site.addUser(user);
        // The ids are 291 to 2940, so photos[1] is 292, whose caption is set below, and photos[2]
        // is 293, which has no raw picture.
        FakeAlbum album{AlbumId, "春游 & 秋游 <2024>", NumberedPhotos("29", 40), {}, {}};
        album.description = "描述文字";
        album.photos[1].caption = "湖边的\"早晨\" & 'AM'";
        album.photos[2].rawMissing = true;
        site.addAlbum(album);
        // A copy kept so tests can build the expected picture bytes for a photo.
        photos = album.photos;
    }

    // The identifiers of the user's albums `from` ... `to` (from 1).
    static std::vector<std::string> AlbumIds(int from, int to)
    {
        std::vector<std::string> ids;
        for (int i = from; i <= to; ++i)
            ids.push_back(std::to_string(1700000000 + i));
        return ids;
    }

    // A page address under the site's root, which today's picture handler accepts as Referer.
    [[nodiscard]] std::string referer() const { return site.root() + "/photos/photo/291/large"; }

    static constexpr char const* AlbumId = "1700000001";
    FakeSite site;
    std::vector<testing_support::FakePhoto> photos;
};

TEST_F(FakeSiteToday, TheUserPageKeepsItsFeedLinkAndPadsItsTitle)
{
    auto const page = Get(site.root(), "/people/lin/").body;
    // Today's shape pads the user's name inside the title with a newline and spaces.
    EXPECT_NE(page.find("<title>\n        林间\n</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<link rel=\"alternate\" href=\"" + site.root() +
                        "/feed/people/lin/interests\" type=\"application/rss+xml\" title=\"林间的收藏\" />"),
              std::string::npos)
        << page;
}

// 40 albums at 18 per page make three pages, 1–18, 19–36 and 37–40, so the link to page 2 carries
// start=18.
TEST_F(FakeSiteToday, ListPagesHoldEighteenAlbumsWithEscapedTitlesAndAPaginator)
{
    auto const first = Get(site.root(), "/people/lin/photos?start=0");
    ASSERT_EQ(first.status, 200);
    // Today's list page escapes the album title, while the original shape writes it raw.
    EXPECT_NE(first.body.find(WithSite(R"(<div class="albumlst">
    <a class="album_photo" href="{root}/photos/album/1700000001/"><img class="album" src="{root}/view/photo/sqs/public/p1700000001.webp"/></a>
    <div class="albumlst_r">
        <div class="pl2">
            <a href="{root}/photos/album/1700000001/">春游 &amp; 秋游 &lt;2024&gt;</a>
        </div>
        <div class="albumlst_descri">描述文字</div>

        <span class="pl">
            40张照片&nbsp;
                2024-07-12更新<br/>
        </span>
    </div>
    <br/>
</div>
)", site)), std::string::npos) << first.body;
    auto const paginatorAt = first.body.find("<div class=\"paginator\">");
    ASSERT_NE(paginatorAt, std::string::npos);
    auto const paginator = first.body.substr(paginatorAt);
    EXPECT_NE(paginator.find("<span class=\"prev\">&lt;前页</span>"), std::string::npos);
    EXPECT_NE(paginator.find("<span class=\"thispage\" data-total-page=\"3\">1</span>"), std::string::npos);
    EXPECT_NE(paginator.find("<a href=\"" + site.root() + "/people/lin/photos?start=18\" >2</a>"), std::string::npos);
    EXPECT_NE(paginator.find("<span class=\"count\">(共40个)</span>"), std::string::npos);

    struct Case {
        long long start;
        int firstAlbum;
        int lastAlbum;
        char const* thisPage;
    };
    for (auto const& c :
         {Case{0, 1, 18, "\">1</span>"}, Case{18, 19, 36, "\">2</span>"}, Case{36, 37, 40, "\">3</span>"}}) {
        auto const page = Get(site.root(), "/people/lin/photos?start=" + std::to_string(c.start)).body;
        EXPECT_EQ(Captures(page, R"re(class="album_photo" href="[^"]*/photos/album/(\d+)/")re"),
                  AlbumIds(c.firstAlbum, c.lastAlbum))
            << "start=" << c.start;
        // data-total-page stays 3 on every page, and the number that follows it names the current
        // page.
        EXPECT_NE(page.find(std::string("data-total-page=\"3") + c.thisPage), std::string::npos) << "start=" << c.start;
    }
}

TEST_F(FakeSiteToday, AlbumPagesTurnOnMStartAndIgnoreStart)
{
    auto const first = Get(site.root(), "/photos/album/1700000001/").body;
    for (std::string const marker : {
             "<title>\n        林间的相册-春游 &amp; 秋游 &lt;2024&gt;\n</title>",
             "<h1>\n                林间的相册-春游 &amp; 秋游 &lt;2024&gt;\n            </h1>",
             "<p class=\"description\">描述文字</p>",
             "<div class=\"pl photitle\">\n        <span>共40张照片</span>",
             "<span class=\"thispage\" data-total-page=\"3\">1</span>",
         }) {
        EXPECT_NE(first.find(marker), std::string::npos) << marker;
    }
    EXPECT_NE(first.find("<a href=\"" + site.root() + "/photos/album/1700000001/?m_start=18\" >2</a>"),
              std::string::npos);
    // The second photo's caption is escaped everywhere it appears, in the title, the alt text and
    // the caption block: the quotes, the ampersand and the apostrophe each become an entity.
    EXPECT_NE(first.find(WithSite(R"(
            <div class="photo_wrap">
                <a href="{root}/photos/photo/292/" class="photolst_photo" title="湖边的&quot;早晨&quot; &amp; &#39;AM&#39;">
                    <img src="http://{host}/view/photo/m/public/p292.webp" alt="湖边的&quot;早晨&quot; &amp; &#39;AM&#39;" />
                </a><br/>
                <div class="pl">湖边的&quot;早晨&quot; &amp; &#39;AM&#39;</div>
                <div style="color:#999">
                </div>
            </div>
)", site)), std::string::npos) << first;
    // The first photo has no caption, yet its link still carries a title built from its id.
    EXPECT_NE(first.find("title=\"照片291\""), std::string::npos);

    struct Case {
        char const* query;
        int from;
        int to;
    };
    // The last two cases show that "start" has no effect in today's shape: on its own it gives the
    // first page, and next to m_start=18 it gives the second.
    for (auto const& c : {Case{"", 1, 18}, Case{"?m_start=18", 19, 36}, Case{"?m_start=36", 37, 40},
                          Case{"?start=18", 1, 18}, Case{"?start=36&m_start=18", 19, 36}}) {
        auto const page = Get(site.root(), std::string("/photos/album/1700000001/") + c.query).body;
        EXPECT_EQ(PhotoIds(page), Numbered("29", c.from, c.to)) << c.query;
    }
}

TEST_F(FakeSiteToday, PicturesNeedAPageOfTheSiteAsReferer)
{
    std::string const fromSite = referer();
    struct Case {
        std::string path;
        std::string referer;
        int status;
        std::string body;  // empty: not compared
    };
    // Without a Referer, or with one from outside the site, every picture kind answers 418, even
    // the album cover. Photo 293 has no raw picture, so only its raw address gives 404. The
    // original shape's /view/photo/photo/ path and an unknown id also give 404.
    Case const cases[] = {
        {"/view/photo/l/public/p291.jpg", "", 418, ""},
        {"/view/photo/raw/public/p291.jpg", "", 418, ""},
        {"/view/photo/m/public/p291.webp", "", 418, ""},
        {"/view/photo/sqs/public/p1700000001.webp", "", 418, ""},
        {"/view/photo/l/public/p291.jpg", "http://elsewhere.test/photos/photo/291/", 418, ""},
        {"/view/photo/l/public/p291.jpg", fromSite, 200, FakeSite::MediumPicture(photos[0])},
        {"/view/photo/raw/public/p291.jpg", fromSite, 200, FakeSite::LargePicture(photos[0])},
        {"/view/photo/m/public/p291.webp", fromSite, 200, ""},
        {"/view/photo/raw/public/p293.jpg", fromSite, 404, ""},
        {"/view/photo/l/public/p293.jpg", fromSite, 200, FakeSite::MediumPicture(photos[2])},
        {"/view/photo/photo/public/p291.jpg", fromSite, 404, ""},  // the first shape's addresses are gone
        {"/view/photo/l/public/p999.jpg", fromSite, 404, ""},
    };
    for (auto const& c : cases) {
        auto const answer = Get(site.root(), c.path, c.referer);
        EXPECT_EQ(answer.status, c.status) << c.path << " from " << c.referer;
        // An empty expected body means the case checks its status only.
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body) << c.path;
        }
        // Every refusal is checked for the same small fake picture, not just its status.
        if (c.status == 418) {
            // A few bytes that claim to be a picture.
            EXPECT_EQ(answer.contentType, "image/jpeg") << c.path;
            EXPECT_LT(answer.body.size(), 16U) << c.path;
        }
    }
}

TEST_F(FakeSiteToday, TheOldInterfaceIsClosed)
{
    for (std::string const target :
         {"/v2/album/1700000001/photos?count=1", "/v2/album/1700000001/photos?start=0&count=100"}) {
        auto const answer = Get(site.root(), target);
        EXPECT_EQ(answer.status, 400) << target;
        EXPECT_EQ(answer.contentType, "application/json") << target;
        // The "request" field names the path without its query, so both targets get the same body.
        EXPECT_EQ(answer.body, R"({"msg":"invalid_apikey","code":104,"request":"GET /v2/album/1700000001/photos"})");
    }
}

TEST_F(FakeSiteToday, VariedImageHostsServeTheSamePictures)
{
    // There is no other host until varyImageHosts(true) first starts one.
    EXPECT_EQ(site.otherImageHost(), "");
    site.varyImageHosts(true);
    std::string const other = site.otherImageHost();
    ASSERT_FALSE(other.empty());
    ASSERT_NE(other, site.host());

    auto const page = Get(site.root(), "/photos/album/1700000001/").body;
    // With hosts varied, the picture addresses of photos 291 to 294 alternate between the site's
    // host and the other one, starting with the site's own.
    EXPECT_EQ(Captures(page, R"re(<img src="http://([^/]*)/view/photo/m/public/p29[1-4]\.webp")re"),
              (std::vector<std::string>{site.host(), other, site.host(), other}));

    auto const picture = Get("http://" + other, "/view/photo/l/public/p292.jpg", referer());
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, FakeSite::MediumPicture(photos[1]));
    // Both servers share one handler and one record, so the headers stored for this target show
    // the request reached the other host.
    EXPECT_EQ(site.lastHeaders("/view/photo/l/public/p292.jpg")["Host"], other);
    // The second host also refuses a picture requested without a Referer.
    EXPECT_EQ(Get("http://" + other, "/view/photo/l/public/p292.jpg").status, 418);

    // Turning variation off sends every image address back to the main host, even though the
    // second server keeps running.
    site.varyImageHosts(false);
    EXPECT_EQ(Captures(Get(site.root(), "/photos/album/1700000001/").body,
                       R"re(<img src="http://([^/]*)/view/photo/m/public/p29[1-2]\.webp")re"),
              (std::vector<std::string>{site.host(), site.host()}));
}

// The site's failures, in either shape.
class FakeSiteFailures : public ::testing::TestWithParam<SiteShape> {
protected:
    FakeSiteFailures()
    {
        site.setShape(GetParam());
        // Album 801 holds 30 photos, 811 to 8130, so a second page holds 8119 to 8130.
        site.addAlbum(FakeAlbum{"801", "满", NumberedPhotos("81", 30), {}, {}});
    }

    FakeSite site;
};

TEST_P(FakeSiteFailures, IgnoredPagingParameterGivesTheFirstPageAgain)
{
    site.ignorePagingParameter(true);
    // With paging ignored, every query returns photos 1 to 18, whichever parameter it uses.
    for (std::string const query : {"", "?start=18", "?m_start=18"})
        EXPECT_EQ(PhotoIds(Get(site.root(), "/photos/album/801/" + query).body), Numbered("81", 1, 18)) << query;
    site.ignorePagingParameter(false);
    // Each shape reads its own paging parameter: m_start for today's shape, start for the original
    // one.
    auto const paging = GetParam() == SiteShape::Today ? "?m_start=18" : "?start=18";
    EXPECT_EQ(PhotoIds(Get(site.root(), std::string("/photos/album/801/") + paging).body), Numbered("81", 19, 30));
}

TEST_P(FakeSiteFailures, AnAlbumPageInAnUnknownShapeHasNeitherCountNorPhotos)
{
    site.setUnknownAlbumShape("801");
    for (std::string const query : {"", "?start=18", "?m_start=18"}) {
        auto const answer = Get(site.root(), "/photos/album/801/" + query);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.body.find("<title>满</title>"), std::string::npos) << answer.body;
        // None of the count text, photo blocks, picture addresses or photo links appear.
        for (auto const* absent : {"张照片", "photo_wrap", "/view/photo/", "/photos/photo/"})
            EXPECT_EQ(answer.body.find(absent), std::string::npos) << absent;
    }
}

TEST_P(FakeSiteFailures, ARedirectLeadsToTheCaptchaPage)
{
    site.serveCaptchaAt();
    // The site prefixes a Location that starts with "/" with its own root.
    site.redirectTo("/photos/album/801/", "/misc/sorry?original-url=" + site.albumAddress("801"));
    // Get follows the redirect, so the answer is whatever the redirected target serves; the count
    // shows that target was asked for exactly once.
    auto const answer = Get(site.root(), "/photos/album/801/");
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("检测到有异常请求从你的 IP 发出，请 登录 使用豆瓣"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("请输入验证码"), std::string::npos);
    EXPECT_EQ(site.requestCount("/misc/sorry?original-url=" + site.albumAddress("801")), 1);
}

// Names the instances Today and Original so each test's shape shows in its name.
INSTANTIATE_TEST_SUITE_P(Shapes, FakeSiteFailures, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         [](auto const& shape) { return shape.param == SiteShape::Today ? "Today" : "Original"; });

}  // namespace
