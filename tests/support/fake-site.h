#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/program-state.h"

namespace testing_support {

// The page shapes the site serves: those the program was first written for,
// or today's (other pages, other picture addresses, the interface closed).
enum class SiteShape { Original, Today };

// One photo of a fake album.
struct FakePhoto {
    std::string id;
    std::string created = "2020-06-01 12:00:00";
    std::size_t size = 48;   // bytes of each of its pictures
    bool largeIsNull = false;  // the JSON entry's "large" is null
    // Today's shape: the thumbnail's title and text; empty: "照片<id>".
    std::string caption{};
    bool rawMissing = false;  // today's full-size address answers 404
};

// One fake album. `countText` replaces the count the pages and the
// interface show (e.g. to lie about it); empty: the number of photos.
struct FakeAlbum {
    std::string id;
    std::string title;
    std::vector<FakePhoto> photos;
    std::string coverAddress;  // empty: the site's own cover; "-": an empty cover address
    std::optional<std::string> countText;
    // Today's shape: the name before "的相册-" in the album page's heading;
    // empty: the display name of the first user listing the album, else "林间".
    std::string ownerName{};
    std::string description{};  // today's shape: the list entry's and album page's
};

// One fake user: home page, album list pages (16 albums a page, 18 in
// today's shape).
struct FakeUser {
    std::string name;          // as in /people/<name>/
    std::string displayName;   // the feed link's title: "<displayName>的收藏"
    std::vector<std::string> albumIds;
};

// Photos named "<prefix>1" ... "<prefix>count" (identifiers as digits when
// the prefix is digits), pictures of `size` bytes.
std::vector<FakePhoto> NumberedPhotos(std::string const& prefix, int count, std::size_t size = 48);

// A loopback stand-in for the site, on 127.0.0.1 with an ephemeral port and a
// thread of its own. It serves, to the byte of the markers the program looks
// for, in the shape the program was first written for (the default):
//   /people/<name>[/]                       user home page (feed-link title)
//   /people/<name>/photos?start=N           album list pages, 16 albums each
//   /photos/album/<id>[/][?start=N]         album pages, 18 thumbnails each
//   /v2/album/<id>/photos?count=1           the album's total
//   /v2/album/<id>/photos?start=N&count=M   photo entries
//   /view/photo/{thumb,photo,large}/public/p<id>.jpg   pictures
//   /view/photo/albumcover/<id>.jpg         album covers
//   /accounts/login                         a login page (where refusals may send us)
// and in today's shape (setShape(SiteShape::Today)):
//   /people/<name>[/]                       user home page, padded <title>
//   /people/<name>/photos?start=N           album list pages, 18 albums each,
//                                           escaped titles, a paginator with links
//   /photos/album/<id>[/][?m_start=N]       album pages, 18 photo blocks each
//                                           ("?start=" gives page 1), a paginator
//   /v2/...                                 400: the closed interface
//   /view/photo/m/public/p<id>.webp         thumbnails
//   /view/photo/l/public/p<id>.jpg          medium size (MediumPicture)
//   /view/photo/raw/public/p<id>.jpg        full size (LargePicture)
//   /view/photo/sqs/public/p<album id>.webp album covers
//   /view/photo/albumcover/<id>.jpg         album covers
//   /accounts/login                         a login page
// where every /view/photo/ address answers 418 unless the request's Referer
// is a page of the site.
// Knobs make any address fail, answer a given body, or hold until released,
// and give the site's failures: paging parameters ignored, an album page in
// a shape nobody knows, a captcha page.
// Every member is safe to call from any thread.
class FakeSite {
public:
    // An idle kept-alive connection is closed after `keepAliveSeconds`; the
    // destructor waits that long for connections the client left open.
    explicit FakeSite(int keepAliveSeconds = 1);
    ~FakeSite();
    FakeSite(FakeSite const&) = delete;
    FakeSite& operator=(FakeSite const&) = delete;

    [[nodiscard]] int port() const;
    [[nodiscard]] std::string host() const;  // "127.0.0.1:<port>"
    [[nodiscard]] std::string root() const;  // "http://127.0.0.1:<port>"
    // Web root, API root and domain all pointing here.
    [[nodiscard]] app::SiteConfig siteConfig() const;
    [[nodiscard]] std::string userAddress(std::string const& name) const;   // root + /people/<name>/
    [[nodiscard]] std::string albumAddress(std::string const& id) const;    // root + /photos/album/<id>/

    void addAlbum(FakeAlbum album);
    void addUser(FakeUser user);

    // The shape of every page served from now on.
    void setShape(SiteShape shape);
    // Today's thumbnails of every other photo (the 2nd, 4th, ...) name a
    // second image host, otherImageHost(), which serves the same pictures.
    // A second port of 127.0.0.1 rather than "localhost": that name may
    // resolve to ::1 first, where nothing listens. Its requests join
    // requests(); their "Host" header (lastHeaders()) tells the hosts apart.
    void varyImageHosts(bool vary);
    [[nodiscard]] std::string otherImageHost() const;  // "127.0.0.1:<port>"; empty until varied

    // The bytes served for a photo's medium and full-size pictures (in either
    // shape): distinct per photo and size, JPEG-like (FF D8 ... FF D9).
    [[nodiscard]] static std::string MediumPicture(FakePhoto const& photo);
    [[nodiscard]] static std::string LargePicture(FakePhoto const& photo);

    // Answers `status` with a short error body for a target ("/path?query")
    // or, when no target matches, a path. `times` < 0: for good; 0: no more
    // failures; else that many answers, then the normal page again.
    void failWith(std::string const& target, int status, int times = -1);
    // Redirects the target (or path) to `location` (an address or a path of
    // this site), `times` as for failWith().
    void redirectTo(std::string const& target, std::string const& location, int times = -1);
    // Answers exactly this for the target (or path) from now on.
    void answerWith(std::string const& target, int status, std::string body,
                    std::string contentType = "text/html; charset=utf-8");
    // Holds every request for the target (or path) until release(); a held
    // request is answered normally once released.
    void hold(std::string const& target);
    void release(std::string const& target);
    // Waits until a request for the held target arrives; false after `limit`.
    bool waitForHeld(std::string const& target, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Every picture is answered after this long, as from a far image host.
    void delayPictures(std::chrono::milliseconds delay);

    // Album pages ignore their paging parameter ("start", today's "m_start"):
    // every page is the first.
    void ignorePagingParameter(bool ignore);
    // The album's page answers 200 with a page of a shape nobody knows: a
    // title and some blocks, no count, no photos.
    void setUnknownAlbumShape(std::string const& albumId);
    // The target (or path) answers 200 with the site's verification page
    // ("检测到有异常请求从你的 IP 发出，请 登录 使用豆瓣", "请输入验证码"). Pair
    // with redirectTo(target, "/misc/sorry?original-url=...") for the
    // redirect the site sends.
    void serveCaptchaAt(std::string const& target = "/misc/sorry");

    // Targets ("/path?query") in arrival order.
    [[nodiscard]] std::vector<std::string> requests() const;
    // When each request for a target arrived, in order.
    [[nodiscard]] std::vector<std::chrono::steady_clock::time_point> arrivals(std::string const& target) const;
    // When every request arrived, in the order of requests().
    [[nodiscard]] std::vector<std::chrono::steady_clock::time_point> allArrivals() const;
    [[nodiscard]] int requestCount(std::string const& target) const;
    // The request headers of the last request for a target, "Name: value" lines.
    [[nodiscard]] std::map<std::string, std::string> lastHeaders(std::string const& target) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace testing_support
