#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the site's pages look like, in one place. For each kind of page the
// shapes we know are tried in order, the first one the program was written
// for first, then the one the site serves today. When the site changes
// again, a new shape is one more entry here and one more fixture.
namespace site {

enum class Shape {
    None,      // nothing we know
    Original,  // the pages the program was first written for
    Today,     // the pages the site serves today
};

// "original", "today", "none": for reports to the user and scripts.
char const* ShapeName(Shape shape);

// `&amp; &lt; &gt; &quot; &#39; &#NNN; &#xHH;` (and `&nbsp;`) decoded to
// UTF-8; anything else is kept as it stands.
std::string DecodeReferences(std::string_view text);

// A user's home page: the display name (references decoded, before spaces
// are removed). The feed link's title first, then the page's title (line
// feeds removed, then trimmed).
struct UserPage {
    Shape shape = Shape::None;
    std::string name;
};
UserPage ReadUserPage(std::string_view page);

// Finds one album on a list page, in both shapes: groups 1 cover address,
// 2 album address, 3 title. Four lines joined by bare line feeds.
inline constexpr char AlbumListPattern[] =
    "<img class=\"album\" src=\"(.*?)\"/></a>\n"
    "    <div class=\"albumlst_r\">\n"
    "        <div class=\"pl2\">\n"
    "            <a href=\"(.*?)\">(.*?)</a>";

// One album on a list page.
struct ListedAlbum {
    std::string address;    // as the page gives it
    std::string title;      // references decoded
    std::string cover;      // the cover picture's address; may be empty
    std::string countText;  // the photos the entry states ("41"), empty when it states none
};

// One of a user's album list pages.
struct ListPage {
    Shape shape = Shape::None;  // None for a page without albums
    std::vector<ListedAlbum> albums;
    std::string pagesText;  // "data-total-page"; empty when the page has no paginator
    long long albumsTotal = 0;  // "(共N个)"; 0 when missing
    // The start of the next list page: the paginator's link to page 2, else
    // the number of albums of a full first page (only when the paginator
    // says there are more pages), else 0 (unknown: use ListPageStepFallback).
    long long pageStep = 0;
};
ListPage ReadListPage(std::string_view page);
// The list page step when a page does not tell it: 16 for the first shape,
// 18 for today's.
long long ListPageStepFallback(Shape shape);

// One photo block of an album page.
struct AlbumPhoto {
    std::string id;          // digits (the photo's identifier)
    std::string caption;     // references decoded; empty in the first shape
    std::string mediumUrl;
    std::string fullUrl;
    // Today's image hosts: the full size falls back to the medium address on
    // any failure, and every request for it carries the image header block.
    bool todaysHost = false;
};

// What an album page says of the album. `countShape` and `photoShape` say
// which shape each part matched (None: not found).
struct AlbumPage {
    Shape countShape = Shape::None;
    std::string countDigits;  // the stated count's digits; empty when not found
    long long count = 0;
    Shape photoShape = Shape::None;
    std::vector<AlbumPhoto> photos;  // in page order
    // The paging of the album's pages: "start" for the first shape,
    // "m_start" for today's, read from the paginator where it has one.
    std::string pagingParameter = "start";
    long long pageStep = 18;
    long long pagesText = 0;  // "data-total-page"; 0 when missing
    // Today's `<p class="description">`: tags out (a <br> is a line feed),
    // references decoded, trimmed; empty when the page has none.
    std::string description;
};
AlbumPage ReadAlbumPage(std::string_view page);
// The photos of one page alone (for the pages after the first).
std::vector<AlbumPhoto> ReadAlbumPhotos(std::string_view page, Shape* matched = nullptr);

// The album's name on its own page: the heading (else the title), line feeds
// removed, trimmed, references decoded, and what follows "<owner>的相册-"
// when the heading carries it.
std::string ReadAlbumName(std::string_view page);

// The album's number in its address ("…/photos/album/123/" gives "123"); an
// address typed without the final "/" runs to its end or its query. Empty
// when the address names no album.
std::string AlbumIdentifier(std::string_view address);

// The address of page `page` (from 1) of an album: the album's address with
// its paging parameter.
std::string AlbumPageAddress(std::string const& albumAddress, AlbumPage const& first, long long page);

// What a page that should have been the site's says instead.
enum class Obstacle {
    None,
    Verification,  // a captcha or "unusual requests" page: the site wants a person to prove themselves
};
Obstacle ReadObstacle(std::string_view page);

// Where the site asks a person to pass a check instead of answering
// `requested`: the page it sent us to (its refusal page or security host),
// or the page itself when it answered with the check. Nullopt for any
// other answer. `finalUrl` empty: no redirect.
std::optional<std::string> VerificationAsked(std::string_view requested, std::string_view finalUrl, int status,
                                             std::string_view body);
// The log entry for it; `work` is what goes on once the check is passed
// ("下载", "获取相册").
std::string VerificationEntry(std::string const& address, std::string const& work);

// The closed album interface: a JSON answer with "code" 104, 105 or 131, or
// a "msg" naming the apikey. `message` gets its "msg".
bool IsClosedInterface(std::string_view body, std::string* message = nullptr);

}  // namespace site
