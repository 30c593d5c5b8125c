/*
 * Tests the site readers on both page shapes: Shape::Original, the markup the program was first
 * written for, and Shape::Today, built by the helpers below with the site's own indentation. They
 * check decoding of character references, where user and list pages take their names and counts,
 * and how the paging step is found with or without a link to page two. Album pages are checked for
 * how photo URLs are rewritten per shape. The last tests cover verification pages, answers from
 * the closed interface, and album descriptions and identifiers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/page-shapes.h"

namespace {

using site::Shape;

// Today's markup as the site serves it (indentation included), trimmed to
// what the readers look at.
std::string TodaysListEntry(std::string const& id, std::string const& title, int photos)
{
    return "<div class=\"albumlst\">\n"
           "    <a class=\"album_photo\" href=\"https://www.example.com/photos/album/" + id +
           "/\"><img class=\"album\" src=\"https://img9.example.com/view/photo/sqs/public/p26" + id + ".webp\"/></a>\n"
           "    <div class=\"albumlst_r\">\n"
           "        <div class=\"pl2\">\n"
           "            <a href=\"https://www.example.com/photos/album/" + id + "/\">" + title + "</a>\n"
           "        </div>\n"
           "        <div class=\"albumlst_descri\">描述文字</div>\n\n"
           "        <span class=\"pl\">\n"
           "            " + std::to_string(photos) + "张照片&nbsp;\n"
           "                2024-07-12更新<br/>\n"
           "        </span>\n"
           "    </div>\n"
           "    <br/>\n"
           "</div>\n";
}

std::string TodaysPhotoBlock(std::string const& scheme, std::string const& host, std::string const& id,
                             std::string const& caption, std::string const& size = "m",
                             std::string const& ending = "webp")
{
    return "            <div class=\"photo_wrap\">\n"
           "                <a href=\"https://www.example.com/photos/photo/" + id +
           "/\" class=\"photolst_photo\" title=\"" + caption + "\">\n"
           "                    <img src=\"" + scheme + "://" + host + "/view/photo/" + size + "/public/p" + id + "." +
           ending + "\" alt=\"" + caption + "\" />\n"
           "                </a><br/>\n"
           "                <div class=\"pl\">" + caption + "</div>\n"
           "            </div>\n";
}

TEST(PageShapes, CharacterReferencesAreDecoded)
{
    struct Case {
        char const* text;
        char const* decoded;
    };
    // "gt&amp;lt;" decodes only once. Malformed or unknown references are kept as written. Numeric
    // references to zero, to a surrogate, or beyond the last code point each become the same three
    // bytes instead of being dropped or kept.
    Case const cases[] = {
        {"春游 &amp; 秋游 &lt;2024&gt;", "春游 & 秋游 <2024>"},
        {"&quot;引号&quot; &#39;单&#39;", "\"引号\" '单'"},
        {"&#27700;&#x6C34;&#X6c34;", "水水水"},
        {"gt&amp;lt;", "gt&lt;"},                     // decoded once, not twice
        {"&unknown; &amp &#; &#x; &#12a;", "&unknown; &amp &#; &#x; &#12a;"},  // not references: kept
        {"&#0;&#xD800;&#x110000;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // no characters
        {"a&nbsp;b", "a\xC2\xA0" "b"},
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(site::DecodeReferences(c.text), c.decoded) << c.text;
}

TEST(PageShapes, UserPagesOfBothShapes)
{
    // With the feed link present, the name is the link's title with the trailing 的收藏 removed. It
    // is preferred over the padded <title>, which would give "林间 & 风".
    std::string const today = "<head>\n<title>\n        林间 &amp; 风\n</title>\n"
                              "<link rel=\"alternate\" href=\"https://www.example.com/feed/people/lin/interests\" "
                              "type=\"application/rss+xml\" title=\"林间的收藏\" />\n";
    EXPECT_EQ(site::ReadUserPage(today).name, "林间");
    // Without the feed link the padded title still gives the name.
    auto const titleOnly = site::ReadUserPage("<title>\n        林间 &amp; 风\n   </title>");
    EXPECT_EQ(titleOnly.name, "林间 & 风");
    EXPECT_EQ(site::ReadUserPage("<html></html>").shape, Shape::None);
}

TEST(PageShapes, TodaysListPageTellsItsStepAndCounts)
{
    // The paginator gives three readings. data-total-page sets pagesText "3", "(共40个)" sets
    // albumsTotal 40, and the page-2 link "start=18" sets the step.
    std::string page = "<div class=\"paginator\">\n<span class=\"prev\">&lt;前页</span>\n"
                       "<span class=\"thispage\" data-total-page=\"3\">1</span>\n"
                       "<a href=\"https://www.example.com/people/lin/photos?start=18\" >2</a>\n"
                       "<span class=\"count\">(共40个)</span>\n</div>\n";
    // The two entries come before the paginator, as on a real page.
    page = TodaysListEntry("1700000001", "春游 &amp; 秋游 &lt;2024&gt;", 41) + TodaysListEntry("1700000002", "冬", 0) +
           page;
    auto const list = site::ReadListPage(page);
    EXPECT_EQ(list.shape, Shape::Today);
    ASSERT_EQ(list.albums.size(), 2u);
    EXPECT_EQ(list.albums[0].title, "春游 & 秋游 <2024>");
    EXPECT_EQ(list.albums[0].address, "https://www.example.com/photos/album/1700000001/");
    EXPECT_EQ(list.albums[0].cover, "https://img9.example.com/view/photo/sqs/public/p261700000001.webp");
    // countText holds only the digits of "41张照片&nbsp;".
    EXPECT_EQ(list.albums[0].countText, "41");
    EXPECT_EQ(list.albums[1].countText, "0");
    EXPECT_EQ(list.pagesText, "3");
    EXPECT_EQ(list.albumsTotal, 40);
    EXPECT_EQ(list.pageStep, 18);  // from the link to page 2, not from the albums on this page
}

TEST(PageShapes, ListPageStepWithoutALinkToPageTwo)
{
    std::string entries;
    for (int i = 0; i < 16; ++i) {
        // These are Original-shape entries: no albumlst wrapper, only the album image followed by
        // the pl2 title link.
        entries += "<img class=\"album\" src=\"c\"/></a>\n    <div class=\"albumlst_r\">\n        <div class=\"pl2\">\n"
                   "            <a href=\"/photos/album/" + std::to_string(i) + "/\">t</a>\n";
    }
    // The first shape's paginator has no links: a full first page is the step.
    auto const full = site::ReadListPage(entries + "<span class=\"thispage\" data-total-page=\"2\">1</span>");
    EXPECT_EQ(full.shape, Shape::Original);
    EXPECT_EQ(full.pageStep, 16);
    // One page only: the step is not known, and not needed.
    auto const single = site::ReadListPage(entries);
    EXPECT_EQ(single.pageStep, 0);
    EXPECT_EQ(site::ListPageStepFallback(single.shape), 16);
    EXPECT_EQ(site::ListPageStepFallback(Shape::Today), 18);
}

TEST(PageShapes, TodaysAlbumPage)
{
    // The album name is the part of the title after "的相册-", decoded. The count comes from
    // "共40张照片". The second photo uses http, size "s" and "jpg", to show each URL is rewritten on
    // its own.
    std::string const page =
        "<title>\n    林间的相册-春游 &amp; 秋游\n</title>\n"
        "<h1>\n                林间的相册-春游 &amp; 秋游\n            </h1>\n"
        "<div class=\"pl photitle\">\n        <span>共40张照片</span>\n</div>\n" +
        TodaysPhotoBlock("https", "img3.example.com", "2900000001", "湖边的早晨") +
        TodaysPhotoBlock("http", "img1.example.com", "2900000002", "&quot;雨&quot; &amp; 雾", "s", "jpg") +
        "<div class=\"paginator\"><span class=\"thispage\" data-total-page=\"3\">1</span>\n"
        "<a href=\"https://www.example.com/photos/album/1700000001/?m_start=18\" >2</a>\n</div>\n";
    auto const album = site::ReadAlbumPage(page);
    EXPECT_EQ(album.countShape, Shape::Today);
    EXPECT_EQ(album.count, 40);
    EXPECT_EQ(album.photoShape, Shape::Today);
    // Both the parameter name and the step come from the page-2 link "?m_start=18".
    EXPECT_EQ(album.pagingParameter, "m_start");
    EXPECT_EQ(album.pageStep, 18);
    // For album pages pagesText is compared with the integer 3, not with a string.
    EXPECT_EQ(album.pagesText, 3);
    ASSERT_EQ(album.photos.size(), 2u);
    EXPECT_EQ(album.photos[0].id, "2900000001");
    EXPECT_EQ(album.photos[0].caption, "湖边的早晨");
    // In today's shape the medium URL becomes size "l" and the full URL size "raw". Both end in
    // ".jpg", and the photo's own host is kept.
    EXPECT_EQ(album.photos[0].mediumUrl, "https://img3.example.com/view/photo/l/public/p2900000001.jpg");
    EXPECT_EQ(album.photos[0].fullUrl, "https://img3.example.com/view/photo/raw/public/p2900000001.jpg");
    EXPECT_TRUE(album.photos[0].todaysHost);
    // Each photo keeps its own host and scheme.
    EXPECT_EQ(album.photos[1].mediumUrl, "http://img1.example.com/view/photo/l/public/p2900000002.jpg");
    EXPECT_EQ(album.photos[1].caption, "\"雨\" & 雾");
    EXPECT_EQ(site::ReadAlbumName(page), "春游 & 秋游");
    // Page 3 starts at (3 - 1) * 18 = 36.
    EXPECT_EQ(site::AlbumPageAddress("https://www.example.com/photos/album/1/", album, 3),
              "https://www.example.com/photos/album/1/?m_start=36");
}

TEST(PageShapes, OriginalAlbumPageKeepsItsReading)
{
    // In the Original shape, "36张照片&nbsp;" yields countDigits "36", and a "thumb" image is
    // rewritten to "photo" for medium and "large" for full.
    std::string const page = "<h1>旅行</h1>\n<span class=\"ll\">描述\n</span>\n\n<span class=\"pl\">36张照片&nbsp;</span>\n"
                             "<img src=\"http://img.example.com/view/photo/thumb/public/p11.jpg\" />\n";
    auto const album = site::ReadAlbumPage(page);
    EXPECT_EQ(album.countShape, Shape::Original);
    EXPECT_EQ(album.countDigits, "36");
    EXPECT_EQ(album.photoShape, Shape::Original);
    EXPECT_EQ(album.pagingParameter, "start");
    ASSERT_EQ(album.photos.size(), 1u);
    EXPECT_EQ(album.photos[0].mediumUrl, "http://img.example.com/view/photo/photo/public/p11.jpg");
    EXPECT_EQ(album.photos[0].fullUrl, "http://img.example.com/view/photo/large/public/p11.jpg");
    EXPECT_FALSE(album.photos[0].todaysHost);
    // Page 2 gets start=(2 - 1) * 18 = 18 even though this page has no paginator to take a step
    // from.
    EXPECT_EQ(site::AlbumPageAddress("http://x/photos/album/1/", album, 2), "http://x/photos/album/1/?start=18");
    EXPECT_EQ(site::ReadAlbumName(page), "旅行");

    // A page in no shape we know reads as nothing.
    auto const unknown = site::ReadAlbumPage("<html><div class=\"new\">共12张</div></html>");
    EXPECT_EQ(unknown.countShape, Shape::None);
    EXPECT_EQ(unknown.photoShape, Shape::None);
}

TEST(PageShapes, VerificationPagesAndTheClosedInterface)
{
    EXPECT_EQ(site::ReadObstacle("<p>检测到有异常请求从你的 IP 发出，请 登录 使用豆瓣</p>"), site::Obstacle::Verification);
    EXPECT_EQ(site::ReadObstacle("<form>请输入验证码</form>"), site::Obstacle::Verification);
    EXPECT_EQ(site::ReadObstacle("<script src=\"https://x/captcha/TCaptcha.js\"></script>"),
              site::Obstacle::Verification);
    EXPECT_EQ(site::ReadObstacle("<p>我的 captcha 笔记</p>"), site::Obstacle::None);

    std::string const page = "http://www.example.com/photos/album/1/";
    // A redirect to another host, or to the sorry path, is returned as the place to verify. A
    // prompt in a 200 body returns the requested page itself. The same prompt with a 404, or a
    // page with no prompt, gives nothing.
    EXPECT_EQ(site::VerificationAsked(page, "https://sec.example.com/c?r=1", 200, "").value_or(""),
              "https://sec.example.com/c?r=1");
    EXPECT_EQ(site::VerificationAsked(page, "http://www.example.com/misc/sorry?original-url=x", 200, "").value_or(""),
              "http://www.example.com/misc/sorry?original-url=x");
    EXPECT_EQ(site::VerificationAsked(page, "", 200, "请输入验证码").value_or(""), page);
    EXPECT_FALSE(site::VerificationAsked(page, "", 404, "请输入验证码"));
    EXPECT_FALSE(site::VerificationAsked(page, "", 200, "<h1>album</h1>"));

    std::string message;
    // The messages of codes 104, 105 and 131 mean the interface is closed. The optional
    // out-parameter receives the msg text. Other messages, ordinary answers and text that is not
    // JSON do not count.
    EXPECT_TRUE(site::IsClosedInterface(R"({"msg":"invalid_apikey","code":104,"request":"GET /v2/album/1"})", &message));
    EXPECT_EQ(message, "invalid_apikey");
    EXPECT_TRUE(site::IsClosedInterface(R"({"msg":"apikey_is_blocked","code":105})"));
    EXPECT_TRUE(site::IsClosedInterface(R"({"msg":"apikey is required","code":131})"));
    EXPECT_FALSE(site::IsClosedInterface(R"({"count":1,"total":3,"photos":[]})"));
    EXPECT_FALSE(site::IsClosedInterface(R"({"msg":"busy","code":500})"));
    EXPECT_FALSE(site::IsClosedInterface("not json"));
}

TEST(PageShapes, AlbumDescriptionAndIdentifier)
{
    struct Case {
        std::string page;
        std::string description;
    };
    // <br/> becomes a newline, each line is trimmed, tags are dropped and references are decoded.
    // With no description paragraph the result is empty.
    std::vector<Case> const cases = {
        {"<div><p class=\"description\">\n    海边&amp;山里<br/>  第二行  \n</p></div>", "海边&山里\n第二行"},
        {"<p class=\"description\"><a href=\"x\">链接</a> 与 &lt;b&gt;</p>", "链接 与 <b>"},
        {"<p class=\"description\"></p>", ""},
        {"<h1>相册</h1><p>没有说明</p>", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(site::ReadAlbumPage(c.page).description, c.description) << c.page;

    // The identifier is the text after "/photos/album/" up to a '/' or '?' or the end. Any other
    // path gives "".
    EXPECT_EQ(site::AlbumIdentifier("https://www.example.com/photos/album/123/"), "123");
    EXPECT_EQ(site::AlbumIdentifier("https://www.example.com/photos/album/123?start=18"), "123");
    EXPECT_EQ(site::AlbumIdentifier("http://www.example.com/photos/album/77"), "77");
    EXPECT_EQ(site::AlbumIdentifier("https://www.example.com/people/someone/"), "");
}

}  // namespace
