/*
 * Turns fetched HTML pages of two layouts, Shape::Original and Shape::Today, into plain records:
 * user name, album list entries, album counts, photos, paging and descriptions. Each reader tries
 * the Original markers first and falls back to the Today ones, recording which shape matched so
 * callers can pick shape-specific defaults. ReadAlbumPage relies on ReadAlbumPhotos, and
 * AlbumPageAddress builds later page addresses from the first page's paging parameter and step.
 * The remaining functions decide whether an answer is a verification page or a JSON refusal rather
 * than the content that was asked for.
 */
#include "site/page-shapes.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>

#include <json-c/json.h>
#include <utf8.h>

#include "base/matcher.h"
#include "base/text.h"
#include "net/answer-kind.h"

namespace site {

namespace {

// ---- list pages ------------------------------------------------------------

// Today's entries state their photos: "41张照片&nbsp;".
constexpr char ListedCountPattern[] = "([0-9]+)张照片";
// The paginator's link to page 2 holds the next page's start.
constexpr char ListNextPagePattern[] = "/photos\\?start=([0-9]+)\"\\s*>2</a>";

// ---- album pages -----------------------------------------------------------

// The first shape's count sits after the description block.
constexpr char OriginalCountLeft[] = "\n</span>\n\n<span class=\"pl\">";
// ReadAlbumPage takes the text between OriginalCountLeft and this word and then keeps only its
// digits.
constexpr char CountRight[] = "张照片";
constexpr char TodayCountPattern[] = "<div class=\"pl photitle\">\\s*<span>共([0-9]+)张照片";
// Group 1: the image host; group 2: the photo identifier. Used as first
// written: the "." before "jpg" matches any character.
constexpr char OriginalThumbnailPattern[] = "<img src=\"http://(.*?)/view/photo/thumb/public/p(.*?).jpg\" />";
// Today's photo block: group 1 the link with its caption, 2 the scheme, 3 the
// image host, 4 the photo identifier. Any size word and picture ending.
constexpr char TodayThumbnailPattern[] =
    "(<a [^>]*class=\"photolst_photo\"[^>]*>)\\s*<img [^>]*?src=\"(https?)://([^/\"]+)/view/photo/[a-z]+/public/"
    "p([0-9]+)\\.[a-z]+\"";
// Group 1 is the paging parameter's name and group 2 is page 2's offset; both are reused to
// address the album's later pages.
constexpr char AlbumNextPagePattern[] = "[?&](m_start|start)=([0-9]+)\"\\s*>2</a>";
constexpr char PagesPattern[] = "data-total-page=\"([0-9]+)\"";
// Step used when no page-2 link is found; with it, page 3 starts at offset 36.
constexpr long long AlbumPageSize = 18;

// ---- pages that are not what was asked for ---------------------------------

constexpr std::array<std::string_view, 2> VerificationWords = {"检测到有异常请求", "请输入验证码"};
// A script whose source mentions captcha marks a verification page even when none of the
// VerificationWords appear.
constexpr char CaptchaScriptPattern[] = "<script[^>]*src=\"[^\"]*captcha";

// from_chars reads only the leading digits, so "12abc" gives 12, "" gives 0, and a run too long
// for long long gives INT32_MAX.
long long toNumber(std::string const& digits)
{
    long long value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return INT32_MAX;
    return error == std::errc() ? value : 0;
}

// Group 1 of the first match of `pattern`, or empty.
std::string firstGroup(std::string_view pattern, std::string_view text, int group = 1)
{
    net::RegexMatcher matcher;
    matcher.Run(pattern, text, false, true, false);
    // The matcher counts matches from 1, so match 1 is the first one.
    return matcher.MatchCount() > 0 ? matcher.SubMatchText(1, group) : std::string();
}

// Line feeds out, then the spaces at both ends: today's headings and titles
// stand on lines of their own.
std::string unpadded(std::string text)
{
    std::erase(text, '\n');
    return net::Trim(text);
}

// Text inside markup as a reader sees it: a <br> is a line feed, other
// tags go, references are decoded, each line trimmed.
std::string plainText(std::string_view markup)
{
    std::string text;
    for (std::size_t at = 0; at < markup.size();) {
        // Characters outside tags are copied as they are; a "<" with no later ">" ends the scan,
        // and the rest of the markup is dropped.
        if (markup[at] != '<') {
            text += markup[at++];
            continue;
        }
        auto const end = markup.find('>', at);
        if (end == std::string_view::npos)
            break;
        std::string_view const tag = markup.substr(at + 1, end - at - 1);
        // Any tag whose name begins with "br" in either case, such as "<br/>" or "<BR>", becomes a
        // line feed.
        if (tag.size() >= 2 && (tag[0] == 'b' || tag[0] == 'B') && (tag[1] == 'r' || tag[1] == 'R'))
            text += '\n';
        at = end + 1;
    }
    // References are decoded only after the tags are gone, so "&lt;b&gt;" survives as the text
    // "<b>" and is not stripped as a tag.
    std::string decoded = DecodeReferences(text);
    std::string lines;
    std::size_t from = 0;
    // The "<=" keeps the last line even without a final line feed; blank lines are dropped, so " a
    // \n\n b " becomes "a\nb".
    while (from <= decoded.size()) {
        auto to = decoded.find('\n', from);
        if (to == std::string::npos)
            to = decoded.size();
        std::string const line = net::Trim(std::string_view(decoded).substr(from, to - from));
        if (!line.empty())
            lines += (lines.empty() ? "" : "\n") + line;
        from = to + 1;
    }
    return lines;
}

std::string pageTitle(std::string_view page)
{
    return unpadded(net::TextBetween(page, "<title>", "</title>"));
}

void appendCodePoint(std::string& out, std::uint32_t codePoint)
{
    // Zero, surrogates and numbers past Unicode are no character.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    utf8::append(static_cast<char32_t>(codePoint), std::back_inserter(out));
}

// The reference at `text` (just after its "&"): its length up to and with the
// ";" and what it stands for; 0 when it is none we know.
std::size_t decodeOne(std::string_view text, std::string& out)
{
    // The name must be 1 to 10 bytes before the first ";". Example: for "&#x41;" the name is
    // "#x41", read as hexadecimal 0x41, "A" is appended, and 5 is returned, the length of "#x41;".
    auto const end = text.find(';');
    if (end == std::string_view::npos || end == 0 || end > 10)
        return 0;
    std::string_view const name = text.substr(0, end);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> Named = {{
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
    }};
    for (auto const& [word, character] : Named) {
        if (name == word) {
            out += character;
            return end + 1;
        }
    }
    if (name[0] != '#' || name.size() < 2)
        return 0;
    bool const hex = name[1] == 'x' || name[1] == 'X';
    std::string_view const digits = name.substr(hex ? 2 : 1);
    std::uint32_t codePoint = 0;
    auto const [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
    // Every digit must be consumed and the number must fit in 32 bits; "&#12a;" and an overlong
    // number stay as literal text.
    if (digits.empty() || error != std::errc() || at != digits.data() + digits.size())
        return 0;
    appendCodePoint(out, codePoint);
    return end + 1;
}

struct JsonDeleter {
    // Drops the reference that json_tokener_parse handed over when the owning pointer goes away.
    void operator()(json_object* object) const { json_object_put(object); }
};

}  // namespace

char const* ShapeName(Shape shape)
{
    // Shape::None, and any value outside the enum, fall through to "none".
    switch (shape) {
    case Shape::Original:
        return "original";
    case Shape::Today:
        return "today";
    case Shape::None:
        break;
    }
    return "none";
}

std::string DecodeReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            // An unknown or malformed reference keeps its "&" as text, and scanning goes on right
            // after it.
            if (std::size_t const used = decodeOne(text.substr(at + 1), out); used > 0) {
                at += used + 1;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

UserPage ReadUserPage(std::string_view page)
{
    UserPage user;
    // The RSS link's title marks the Original shape; failing that, a non-empty page title marks
    // Today, and neither gives Shape::None with an empty name.
    std::string name = net::TextBetween(page, "application/rss+xml\" title=\"", "的收藏\" />");
    if (!name.empty()) {
        user.shape = Shape::Original;
    } else {
        name = pageTitle(page);
        user.shape = name.empty() ? Shape::None : Shape::Today;
    }
    user.name = DecodeReferences(name);
    return user;
}

ListPage ReadListPage(std::string_view page)
{
    ListPage list;
    net::RegexMatcher matcher;
    // Groups 1, 2 and 3 of each match are the entry's cover, address and title.
    matcher.Run(AlbumListPattern, page);
    int const matches = matcher.MatchCount();
    bool statesCounts = false;
    std::size_t searchFrom = 0;
    for (int match = 1; match <= matches; ++match) {
        ListedAlbum album;
        album.cover = matcher.SubMatchText(match, 1);
        album.address = matcher.SubMatchText(match, 2);
        album.title = DecodeReferences(matcher.SubMatchText(match, 3));
        // The entry's own count lies between its title and the next entry.
        std::string const whole = matcher.MatchText(match);
        // The matcher yields match text without an offset, so each match is found again in the
        // page after the previous one; its count is searched only up to the next entry's
        // "class=\"albumlst\"" marker, or to the page's end when there is none.
        std::size_t const at = page.find(whole, searchFrom);
        if (at != std::string_view::npos) {
            searchFrom = at + whole.size();
            std::size_t const next = page.find("class=\"albumlst\"", searchFrom);
            album.countText = firstGroup(ListedCountPattern, page.substr(searchFrom, next - searchFrom));
            statesCounts = statesCounts || !album.countText.empty();
        }
        list.albums.push_back(std::move(album));
    }
    // One entry that states its count is enough for Today; with no entries the shape keeps its
    // default.
    if (matches > 0)
        list.shape = statesCounts ? Shape::Today : Shape::Original;

    list.pagesText = net::TextBetween(page, "data-total-page=\"", "\">1</span>");
    list.albumsTotal = net::LeadingNumber(net::TextBetween(page, "<span class=\"count\">(共", "个)</span>"));
    // The page-2 link's start value is the step, e.g. "start=18" gives 18; otherwise a first page
    // with more pages to come is taken as full, and its entry count becomes the step. When neither
    // holds, pageStep keeps its default, and ListPageStepFallback supplies 18 or 16.
    if (std::string const next = firstGroup(ListNextPagePattern, page); !next.empty() && toNumber(next) > 0)
        list.pageStep = toNumber(next);
    else if (net::LeadingNumber(list.pagesText) > 1 && matches > 0)
        list.pageStep = matches;  // a first page with more to follow is full
    return list;
}

long long ListPageStepFallback(Shape shape)
{
    return shape == Shape::Today ? 18 : 16;
}

std::vector<AlbumPhoto> ReadAlbumPhotos(std::string_view page, Shape* matched)
{
    std::vector<AlbumPhoto> photos;
    net::RegexMatcher matcher;
    // When the Original thumbnails match, the Today pattern is not tried at all; their addresses
    // use plain http and the size words "photo" and "large".
    matcher.Run(OriginalThumbnailPattern, page);
    if (int const found = matcher.MatchCount(); found > 0) {
        for (int k = 1; k <= found; ++k) {
            std::string const host = matcher.SubMatchText(k, 1);
            AlbumPhoto photo;
            photo.id = matcher.SubMatchText(k, 2);
            photo.mediumUrl = "http://" + host + "/view/photo/photo/public/p" + photo.id + ".jpg";
            photo.fullUrl = "http://" + host + "/view/photo/large/public/p" + photo.id + ".jpg";
            photos.push_back(std::move(photo));
        }
        if (matched)
            *matched = Shape::Original;
        return photos;
    }
    matcher.Run(TodayThumbnailPattern, page);
    int const found = matcher.MatchCount();
    for (int k = 1; k <= found; ++k) {
        // The scheme is lowercased and kept with the host; medium and full use the size words "l"
        // and "raw", and ".jpg" whatever the thumbnail's ending was.
        std::string const root = net::AsciiLower(matcher.SubMatchText(k, 2)) + "://" + matcher.SubMatchText(k, 3);
        AlbumPhoto photo;
        photo.id = matcher.SubMatchText(k, 4);
        // The caption comes from the title attribute of the link that wraps the thumbnail.
        photo.caption = DecodeReferences(net::TextBetween(matcher.SubMatchText(k, 1), "title=\"", "\""));
        photo.mediumUrl = root + "/view/photo/l/public/p" + photo.id + ".jpg";
        photo.fullUrl = root + "/view/photo/raw/public/p" + photo.id + ".jpg";
        photo.todaysHost = true;
        photos.push_back(std::move(photo));
    }
    if (matched)
        *matched = found > 0 ? Shape::Today : Shape::None;
    return photos;
}

AlbumPage ReadAlbumPage(std::string_view page)
{
    AlbumPage album;
    // The Original count is tried before the Today pattern; when neither is found, countDigits
    // stays empty and count becomes 0.
    if (std::string digits = net::DigitsOnly(net::TextBetween(page, OriginalCountLeft, CountRight)); !digits.empty()) {
        album.countShape = Shape::Original;
        album.countDigits = std::move(digits);
    } else if (digits = firstGroup(TodayCountPattern, page); !digits.empty()) {
        album.countShape = Shape::Today;
        album.countDigits = std::move(digits);
    }
    album.count = toNumber(album.countDigits);
    album.photos = ReadAlbumPhotos(page, &album.photoShape);

    net::RegexMatcher matcher;
    matcher.Run(AlbumNextPagePattern, page, true, true, false);
    // A page-2 link with a positive offset supplies both the parameter name and the step;
    // otherwise the parameter follows the shape, and a Today match in either the photos or the
    // count chooses "m_start".
    if (matcher.MatchCount() > 0 && toNumber(matcher.SubMatchText(1, 2)) > 0) {
        album.pagingParameter = matcher.SubMatchText(1, 1);
        album.pageStep = toNumber(matcher.SubMatchText(1, 2));
    } else {
        bool const today = album.photoShape == Shape::Today || album.countShape == Shape::Today;
        album.pagingParameter = today ? "m_start" : "start";
        album.pageStep = AlbumPageSize;
    }
    // The total page count is numeric here, 0 when the attribute is missing.
    album.pagesText = toNumber(firstGroup(PagesPattern, page));
    album.description = plainText(net::TextBetween(page, "<p class=\"description\">", "</p>"));
    return album;
}

std::string ReadAlbumName(std::string_view page)
{
    // The <h1> heading is preferred over the page title. Example: "甲的相册-乙" leaves "乙", trimmed.
    std::string name = unpadded(net::TextBetween(page, "<h1>", "</h1>"));
    if (name.empty())
        name = pageTitle(page);
    name = DecodeReferences(name);
    // Today's heading reads "<owner>的相册-<album>".
    static constexpr std::string_view OwnersAlbum = "的相册-";
    if (auto const at = name.find(OwnersAlbum); at != std::string::npos)
        name = net::Trim(std::string_view(name).substr(at + OwnersAlbum.size()));
    return name;
}

std::string AlbumIdentifier(std::string_view address)
{
    static constexpr std::string_view Marker = "/photos/album/";
    auto const at = address.find(Marker);
    if (at == std::string_view::npos)
        return {};
    std::string_view const rest = address.substr(at + Marker.size());
    // Example: ".../photos/album/123/?start=0" gives "123"; an address without the marker gives
    // "".
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::string AlbumPageAddress(std::string const& albumAddress, AlbumPage const& first, long long page)
{
    // Pages count from 1, so page 1 has offset 0; page 3 with step 18 and "start" appends
    // "?start=36".
    return albumAddress + "?" + first.pagingParameter + "=" + std::to_string((page - 1) * first.pageStep);
}

Obstacle ReadObstacle(std::string_view page)
{
    for (std::string_view const words : VerificationWords) {
        if (page.find(words) != std::string_view::npos)
            return Obstacle::Verification;
    }
    net::RegexMatcher matcher;
    matcher.Run(CaptchaScriptPattern, page, false, true, false);
    return matcher.MatchCount() > 0 ? Obstacle::Verification : Obstacle::None;
}

std::optional<std::string> VerificationAsked(std::string_view requested, std::string_view finalUrl, int status,
                                             std::string_view body)
{
    // The final address counts when it is known. A redirect from an ordinary address to a
    // verification address is reported, as is a 2xx answer whose body shows a verification check;
    // either way the address returned is the one to offer the user.
    std::string_view const answered = finalUrl.empty() ? requested : finalUrl;
    if (answered != requested && net::IsVerificationAddress(answered) && !net::IsVerificationAddress(requested))
        return std::string(answered);
    if (status >= 200 && status <= 299 && ReadObstacle(body) == Obstacle::Verification)
        return std::string(answered);
    return std::nullopt;
}

std::string VerificationEntry(std::string const& address, std::string const& work)
{
    return "网站要求验证（" + address + "）：请在“一：登录”页打开网站，完成验证后" + work + "会继续\r\n\r\n";
}

bool IsClosedInterface(std::string_view body, std::string* message)
{
    // Text without a "{" cannot be a JSON object, so it is not parsed at all.
    if (body.find('{') == std::string_view::npos)
        return false;
    std::string const text(body);
    std::unique_ptr<json_object, JsonDeleter> const document(json_tokener_parse(text.c_str()));
    if (!document || !json_object_is_type(document.get(), json_type_object))
        return false;
    json_object* code = nullptr;
    json_object* msg = nullptr;
    json_object_object_get_ex(document.get(), "code", &code);
    json_object_object_get_ex(document.get(), "msg", &msg);
    std::string const said = json_object_is_type(msg, json_type_string) ? json_object_get_string(msg) : "";
    // A missing code reads as 0. The message is written out only when the answer counts as closed,
    // and the "apikey" test ignores ASCII case.
    int const number = code != nullptr ? json_object_get_int(code) : 0;
    bool const closed =
        number == 104 || number == 105 || number == 131 || net::AsciiLower(said).find("apikey") != std::string::npos;
    if (closed && message)
        *message = said;
    return closed;
}

}  // namespace site
