// The test site's pages: the shape the program was first written for, and
// today's, written as the site writes them (indentation included).

#include <algorithm>
#include <string_view>

#include "tests/support/fake-site-impl.h"

namespace testing_support {

namespace {

// "/" written as "\/", as the site's JSON writer does.
std::string jsonAddress(std::string const& address)
{
    // Every '/' gets a backslash before it, so "a/b" becomes "a\/b".
    std::string out;
    for (char const c : address) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

// The text is wrapped in quotes. Only '"' and '\\' get a backslash; every other byte, multibyte
// text included, is copied as it is.
std::string jsonText(std::string const& text)
{
    std::string out = "\"";
    for (char const c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Text as today's pages carry it, in elements and attributes alike.
std::string escaped(std::string_view text)
{
    // The text is escaped one character at a time, so an ampersand already in the text gives
    // "&amp;" once and is never escaped twice.
    std::string out;
    for (char const c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Ceiling division with at least one page: 40 items at 18 per page give (40 + 17) / 18 = 3, and 0
// items still give 1.
long long pageCount(long long items, long long pageSize)
{
    return std::max(1LL, (items + pageSize - 1) / pageSize);
}

// Today's paginator: page `page` of `pages`, page N at `address` followed by
// (N - 1) * pageSize. `albumsTotal` >= 0 adds the list pages' count.
std::string todaysPaginator(std::string const& address, long long pageSize, long long page, long long pages,
                            long long albumsTotal)
{
    // Page n starts at (n - 1) * pageSize. Page 1 gets "...start=0", and page 3 at 18 per page
    // gets "...start=36".
    auto const link = [&](long long n) { return address + std::to_string((n - 1) * pageSize); };
    std::string out = "<div class=\"paginator\">\n";
    if (page > 1) {
        out += "        <span class=\"prev\">\n            <link rel=\"prev\" href=\"" + link(page - 1) +
               "\"/>\n            <a href=\"" + link(page - 1) + "\" >&lt;前页</a>\n        </span>\n";
    } else {
        out += "        <span class=\"prev\">&lt;前页</span>\n";
    }
    // Every page number is a link except the current one. That one is a thispage span carrying
    // data-total-page, which the readers take as pagesText.
    for (long long n = 1; n <= pages; ++n) {
        if (n == page)
            out += "        <span class=\"thispage\" data-total-page=\"" + std::to_string(pages) + "\">" +
                   std::to_string(n) + "</span>\n";
        else
            out += "        <a href=\"" + link(n) + "\" >" + std::to_string(n) + "</a>\n";
    }
    if (page < pages) {
        out += "        <span class=\"next\">\n            <link rel=\"next\" href=\"" + link(page + 1) +
               "\"/>\n            <a href=\"" + link(page + 1) + "\" >后页&gt;</a>\n        </span>\n";
    } else {
        out += "        <span class=\"next\">后页&gt;</span>\n";
    }
    // List pages pass their album total. Album pages pass -1 and get no count span.
    if (albumsTotal >= 0)
        out += "        <span class=\"count\">(共" + std::to_string(albumsTotal) + "个)</span>\n";
    return out + "    </div>\n";
}

std::string todaysHead(std::string const& title)
{
    // <head> is left open so callers can append a feed link before closing it.
    return "<!DOCTYPE html>\n<html lang=\"zh-cmn-Hans\" class=\"\">\n<head>\n"
           "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
           "<title>\n        " + title + "\n</title>\n";
}

// Closes the four divs that todaysAlbumListPage and todaysAlbumPage leave open (wrapper, content,
// grid, article) before ending the body.
constexpr char const* TodaysPageEnd = "        </div>\n    </div>\n</div>\n</div>\n</body>\n</html>\n";

}  // namespace

// The bytes are four fixed leading bytes, then `kind`, the id and ';', then letters up to
// photo.size, then two fixed trailing bytes. The size never drops below the header plus two. For
// example, id "7" with size 0 gives 4 + 3 + 2 = 9 bytes and no letters. The letter sequence is
// offset by the id's length.
std::string Picture(char kind, FakePhoto const& photo)
{
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes += kind;
    bytes += photo.id;
    bytes += ';';
    std::size_t const wanted = std::max(photo.size, bytes.size() + 2);
    for (std::size_t i = 0; bytes.size() + 2 < wanted; ++i)
        bytes += static_cast<char>('a' + (i + photo.id.size()) % 26);
    bytes += "\xFF\xD9";
    return bytes;
}

std::string FakeSite::Impl::userPage(FakeUser const& user) const
{
    // The display name goes in unescaped, in the title, the feed link's title and the heading.
    return "<!DOCTYPE html>\n<html lang=\"zh-cmn-Hans\">\n<head>\n<title>\n" + user.displayName +
           "\n</title>\n<link rel=\"alternate\" href=\"" + root() + "/feed/people/" + user.name +
           "/interests\" type=\"application/rss+xml\" title=\"" + user.displayName +
           "的收藏\" />\n</head>\n<body><h1>" + user.displayName + "</h1></body>\n</html>\n";
}

// The paginator below always says page 1 of `pages` and has no links, so readers get no step from
// it and fall back to a full page's count.
std::string FakeSite::Impl::albumListPage(FakeUser const& user, long long start) const
{
    auto const total = static_cast<long long>(user.albumIds.size());
    long long const pages = std::max(1LL, (total + ListPageSize - 1) / ListPageSize);
    std::string page = "<!DOCTYPE html>\n<html>\n<head><title>" + user.displayName + "的相册</title></head>\n<body>\n";
    page += "<span class=\"count\">(共" + std::to_string(total) + "个)</span>\n";
    // At most ListPageSize entries are shown, starting from `start`.
    for (long long i = std::max(0LL, start); i < total && i < start + ListPageSize; ++i) {
        auto const album = albums.find(user.albumIds[static_cast<std::size_t>(i)]);
        std::string const id = user.albumIds[static_cast<std::size_t>(i)];
        // An id that is not in `albums` still gets an entry, titled with the id itself.
        std::string const title = album == albums.end() ? id : album->second.title;
        // A coverAddress of "-" gives an empty src. Any other non-empty coverAddress replaces this
        // default.
        std::string cover = root() + "/view/photo/albumcover/" + id + ".jpg";
        if (album != albums.end() && !album->second.coverAddress.empty())
            cover = album->second.coverAddress == "-" ? std::string() : album->second.coverAddress;
        page += "<div class=\"albumlst\">\n<a class=\"album_photo\" href=\"" + root() + "/photos/album/" + id +
                "/\"><img class=\"album\" src=\"" + cover + "\"/></a>\n    <div class=\"albumlst_r\">\n"
                "        <div class=\"pl2\">\n            <a href=\"" + root() + "/photos/album/" + id + "/\">" +
                title + "</a>\n        </div>\n    </div>\n</div>\n";
    }
    if (pages > 1) {
        page += "<div class=\"paginator\"><span class=\"thispage\" data-total-page=\"" + std::to_string(pages) +
                "\">1</span></div>\n";
    }
    return page + "</body>\n</html>\n";
}

std::string FakeSite::Impl::albumPage(FakeAlbum const& album, long long start) const
{
    auto const total = static_cast<long long>(album.photos.size());
    // countText, when set, replaces the real number of photos in the count line.
    std::string const count = album.countText.value_or(std::to_string(total));
    std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<title>\n" + album.title + "\n</title>\n</head>\n<body>\n";
    page += "<h1>" + album.title + "</h1>\n<div class=\"wr\">\n<span class=\"ll\">相册描述\n</span>\n\n"
            "<span class=\"pl\">" + count + "张照片&nbsp;2020-06-01创建</span>\n</div>\n";
    for (long long i = std::max(0LL, start); i < total && i < start + AlbumPageSize; ++i) {
        auto const& id = album.photos[static_cast<std::size_t>(i)].id;
        // Thumbnails are always plain http on the main host. This shape has no paginator.
        page += "<div class=\"photo_wrap\">\n<a class=\"photolst_photo\" href=\"" + root() + "/photos/photo/" + id +
                "/\" title=\"\">\n<img src=\"http://" + host() + "/view/photo/thumb/public/p" + id +
                ".jpg\" />\n</a>\n</div>\n";
    }
    return page + "</body>\n</html>\n";
}

std::string FakeSite::Impl::apiPage(FakeAlbum const& album, long long start, long long count) const
{
    auto const total = static_cast<long long>(album.photos.size());
    // totalText is written without quotes, so the "total" value is exactly what countText holds.
    std::string const totalText = album.countText.value_or(std::to_string(total));
    std::string page = "{\"count\":" + std::to_string(count) + ",\"start\":" + std::to_string(start) +
                       ",\"total\":" + totalText + ",\"owner\":{\"name\":\"owner\"},\"photos\":[";
    bool first = true;
    for (long long i = std::max(0LL, start); i < total && i < start + count; ++i) {
        auto const& photo = album.photos[static_cast<std::size_t>(i)];
        std::string const base = "https://" + host() + "/view/photo/";
        // A comma goes before every photo except the first.
        page += first ? "" : ",";
        first = false;
        // "desc" is left out when the caption is empty. "large" is null when largeIsNull is set.
        page += "{\"id\":" + jsonText(photo.id) + ",\"created\":" + jsonText(photo.created) +
                (photo.caption.empty() ? std::string() : ",\"desc\":" + jsonText(photo.caption)) +
                ",\"image\":" + jsonText(jsonAddress(base + "photo/public/p" + photo.id + ".jpg")) +
                ",\"large\":" +
                (photo.largeIsNull ? std::string("null")
                                   : jsonText(jsonAddress(base + "large/public/p" + photo.id + ".jpg"))) +
                "}";
    }
    return page + "]}";
}

std::string FakeSite::Impl::todaysUserPage(FakeUser const& user) const
{
    // The display name is escaped once and reused in the title, the feed link's title and the
    // heading.
    std::string const name = escaped(user.displayName);
    return todaysHead(name) + "<link rel=\"alternate\" href=\"" + root() + "/feed/people/" + user.name +
           "/interests\" type=\"application/rss+xml\" title=\"" + name +
           "的收藏\" />\n</head>\n<body>\n<div id=\"db-usr-profile\">\n    <div class=\"info\">\n"
           "        <h1>\n            " + name + "\n        </h1>\n    </div>\n</div>\n</body>\n</html>\n";
}

std::string FakeSite::Impl::todaysAlbumListPage(FakeUser const& user, long long start) const
{
    auto const total = static_cast<long long>(user.albumIds.size());
    long long const pages = pageCount(total, TodaysListPageSize);
    start = std::max(0LL, start);
    std::string const heading = escaped(user.displayName) + "的相册";
    std::string page = todaysHead(heading) + "</head>\n<body>\n<div id=\"wrapper\">\n<div id=\"content\">\n"
                       "    <h1>" + heading + "</h1>\n    <div class=\"grid-16-8 clearfix\">\n"
                       "        <div class=\"article\">\n";
    for (long long i = start; i < total && i < start + TodaysListPageSize; ++i) {
        std::string const id = user.albumIds[static_cast<std::size_t>(i)];
        auto const found = albums.find(id);
        FakeAlbum const* album = found == albums.end() ? nullptr : &found->second;
        std::string const address = root() + "/photos/album/" + id + "/";
        std::string cover = root() + "/view/photo/sqs/public/p" + id + ".webp";
        if (album != nullptr && !album->coverAddress.empty())
            cover = album->coverAddress == "-" ? std::string() : album->coverAddress;
        // An id with no album shows a count of "0", the id as its title and an empty description.
        std::string const count =
            album == nullptr ? "0" : album->countText.value_or(std::to_string(album->photos.size()));
        page += "<div class=\"albumlst\">\n"
                "    <a class=\"album_photo\" href=\"" + address + "\"><img class=\"album\" src=\"" + cover +
                "\"/></a>\n"
                "    <div class=\"albumlst_r\">\n"
                "        <div class=\"pl2\">\n"
                "            <a href=\"" + address + "\">" + escaped(album == nullptr ? id : album->title) +
                "</a>\n"
                "        </div>\n"
                "        <div class=\"albumlst_descri\">" + (album == nullptr ? "" : escaped(album->description)) +
                "</div>\n"
                "\n"
                "        <span class=\"pl\">\n"
                "            " + count + "张照片&nbsp;\n"
                "                2024-07-12更新<br/>\n"
                "        </span>\n"
                "    </div>\n"
                "    <br/>\n"
                "</div>\n";
    }
    if (pages > 1) {
        // The current page is start / 18 + 1, so start 18 and start 20 both show as page 2.
        page += "    " + todaysPaginator(root() + "/people/" + user.name + "/photos?start=", TodaysListPageSize,
                                         start / TodaysListPageSize + 1, pages, total);
    }
    return page + TodaysPageEnd;
}

std::string FakeSite::Impl::todaysAlbumPage(FakeAlbum const& album, long long start) const
{
    auto const total = static_cast<long long>(album.photos.size());
    long long const pages = pageCount(total, AlbumPageSize);
    start = std::max(0LL, start);
    // The title and h1 share "owner的相册-title", the form ReadAlbumName splits.
    std::string const name = escaped(albumOwner(album)) + "的相册-" + escaped(album.title);
    std::string page = todaysHead(name) + "</head>\n<body>\n<div id=\"wrapper\">\n<div id=\"content\">\n"
                       "    <h1>\n                " + name + "\n            </h1>\n"
                       "    <div class=\"grid-16-8 clearfix\">\n        <div class=\"article\">\n"
                       "    <div class=\"wr\">\n";
    // A description paragraph is written only when the album has a description.
    if (!album.description.empty())
        page += "        <p class=\"description\">" + escaped(album.description) + "</p>\n";
    page += "    </div>\n    <div class=\"pl photitle\">\n        <span>共" +
            album.countText.value_or(std::to_string(total)) +
            "张照片</span>\n        <span>2024-07-12更新</span>\n    </div>\n"
            "    <div class=\"photolst clearfix\">\n";
    for (long long i = start; i < total && i < start + AlbumPageSize; ++i) {
        auto const& photo = album.photos[static_cast<std::size_t>(i)];
        // An empty caption becomes "照片" followed by the id, so every photo has title, alt and pl
        // text.
        std::string const caption = escaped(photo.caption.empty() ? "照片" + photo.id : photo.caption);
        // `i` counts through the whole album, not the page, so every photo at an odd position is
        // on the second host whichever page it is on.
        std::string const imageHost = varyHosts && i % 2 == 1 ? otherImageHost() : host();
        page += "            <div class=\"photo_wrap\">\n"
                "                <a href=\"" + root() + "/photos/photo/" + photo.id +
                "/\" class=\"photolst_photo\" title=\"" + caption + "\">\n"
                "                    <img src=\"http://" + imageHost + "/view/photo/m/public/p" + photo.id +
                ".webp\" alt=\"" + caption + "\" />\n"
                "                </a><br/>\n"
                "                <div class=\"pl\">" + caption + "</div>\n"
                "                <div style=\"color:#999\">\n"
                "                </div>\n"
                "            </div>\n";
    }
    page += "    </div>\n";
    if (pages > 1) {
        page += "    " + todaysPaginator(root() + "/photos/album/" + album.id + "/?m_start=", AlbumPageSize,
                                         start / AlbumPageSize + 1, pages, -1);
    }
    return page + TodaysPageEnd;
}

// This page carries only the title and a loading placeholder, with none of the count, photo or
// paginator markup of the other album pages.
std::string FakeSite::Impl::unknownAlbumPage(FakeAlbum const& album) const
{
    return "<!DOCTYPE html>\n<html lang=\"zh-cmn-Hans\">\n<head>\n<title>" + escaped(album.title) +
           "</title>\n</head>\n<body>\n<div id=\"app\">\n  <div class=\"album-header\">\n"
           "    <div class=\"album-name\">" + escaped(album.title) + "</div>\n  </div>\n"
           "  <div class=\"album-body\" data-loading=\"true\">\n    <div class=\"placeholder\"></div>\n"
           "  </div>\n</div>\n</body>\n</html>\n";
}

// The owner is ownerName if set. Otherwise it is the display name of the first user, in `users`
// key order, whose albumIds hold this album. With neither, a fixed name is used.
std::string FakeSite::Impl::albumOwner(FakeAlbum const& album) const
{
    if (!album.ownerName.empty())
        return album.ownerName;
    for (auto const& [name, user] : users) {
        if (std::find(user.albumIds.begin(), user.albumIds.end(), album.id) != user.albumIds.end())
            return user.displayName;
    }
    return "林间";
}

std::string ClosedInterfaceAnswer(std::string const& path)
{
    // The path is inserted without escaping. The msg and code match the first closed-interface
    // case that IsClosedInterface is tested on.
    return "{\"msg\":\"invalid_apikey\",\"code\":104,\"request\":\"GET " + path + "\"}";
}

std::string CaptchaPage(std::string const& root)
{
    // The page contains both prompt texts that ReadObstacle treats as a verification request, and
    // a form that posts to root + "/misc/sorry".
    return "<!DOCTYPE html>\n<html lang=\"zh-cmn-Hans\">\n<head>\n<meta charset=\"UTF-8\">\n"
           "<title>禁止访问</title>\n</head>\n<body>\n<div id=\"content\">\n"
           "<div class=\"article\">\n<p>检测到有异常请求从你的 IP 发出，请 登录 使用豆瓣。</p>\n"
           "<form action=\"" + root + "/misc/sorry\" method=\"post\">\n"
           "<input type=\"hidden\" name=\"ck\" value=\"x1Yz\">\n"
           "<p>请输入验证码：</p>\n<img src=\"" + root + "/misc/captcha?id=a1b2c3\" alt=\"captcha\">\n"
           "<input type=\"text\" name=\"captcha-solution\">\n<input type=\"submit\" value=\"提交\">\n"
           "</form>\n</div>\n</div>\n</body>\n</html>\n";
}

}  // namespace testing_support
