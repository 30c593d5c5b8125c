/*
 * Runs a loopback HTTP server for tests that imitates a photo site in two page shapes. FakeSite's
 * public calls only change or read state in Impl, under one mutex. The server's worker threads
 * send every GET through serve. serve logs the request and its headers, may block it on a hold,
 * answers from the failure and canned tables, may sleep for a picture delay, and finally hands it
 * to route, which picks a page or picture by path and shape. The condition variable `changed` ties
 * together holds, waitForHeld, release and the destructor. A second server for varied image hosts
 * is started on demand and shares the same handler and state.
 */
#include "tests/support/fake-site.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/fake-site-impl.h"

namespace testing_support {

namespace {

// Falls back when the parameter is absent or does not begin with a number. std::stoll takes
// leading digits, so "18x" gives 18, while "abc" or an out-of-range value gives `fallback`.
long long numberParam(httplib::Request const& request, char const* name, long long fallback)
{
    if (!request.has_param(name))
        return fallback;
    try {
        return std::stoll(request.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

// The piece of `path` after `prefix` up to the next "/" (or the end).
std::string segmentAfter(std::string const& path, std::string const& prefix)
{
    // rfind from position 0 only tests for a prefix. E.g. "/photos/album/801/" after
    // "/photos/album/" gives "801"; a path without the prefix gives an empty string.
    if (path.rfind(prefix, 0) != 0)
        return {};
    auto const rest = path.substr(prefix.size());
    return rest.substr(0, rest.find('/'));
}

}  // namespace

// Ids are `prefix` followed by 1 to `count`, unpadded, so ("29", 40) gives "291" to "2940"; a
// count below 1 gives no photos.
std::vector<FakePhoto> NumberedPhotos(std::string const& prefix, int count, std::size_t size)
{
    std::vector<FakePhoto> photos;
    for (int i = 1; i <= count; ++i) {
        FakePhoto photo;
        photo.id = prefix + std::to_string(i);
        photo.size = size;
        photos.push_back(photo);
    }
    return photos;
}

void FakeSite::Impl::serve(httplib::Request const& request, httplib::Response& response)
{
    // The lock is held through route as well, so a page is built from one consistent state; only
    // the hold wait and the picture delay let go of it.
    std::unique_lock lock(mutex);
    // log and times grow together, index for index, which arrivals relies on.
    log.push_back(request.target);
    times.push_back(std::chrono::steady_clock::now());
    // Only the latest request's headers are kept for each target.
    auto& seen = headers[request.target];
    seen.clear();
    for (auto const& [name, value] : request.headers)
        seen[name] = value;

    // A held target bumps its count so waitForHeld can see the arrival. The request then waits,
    // with the mutex released, until release removes the hold or the site closes. The key is
    // copied because the entry may be erased in the meantime.
    if (auto held = keyed(holds, request); held != holds.end()) {
        std::string const key = held->first;
        ++held->second;
        changed.notify_all();
        changed.wait(lock, [&] { return closing || holds.find(key) == holds.end(); });
    }
    // Failures take precedence over canned answers for the same target.
    if (auto failure = keyed(failures, request); failure != failures.end()) {
        response.status = failure->second.status;
        if (!failure->second.location.empty()) {
            auto const& location = failure->second.location;
            response.set_header("Location", location.starts_with("/") ? root() + location : location);
        }
        response.set_content("<html>refused</html>", "text/html");
        // A positive count runs down and removes the entry when it reaches zero; a negative count
        // never reaches zero here, so that failure stays for good.
        if (failure->second.remaining > 0 && --failure->second.remaining == 0)
            failures.erase(failure);
        return;
    }
    if (auto answer = keyed(canned, request); answer != canned.end()) {
        response.status = answer->second.status;
        response.set_content(answer->second.body, answer->second.contentType.c_str());
        return;
    }
    if (pictureDelay.count() > 0 && request.path.starts_with("/view/photo/")) {
        // A far image host: the wait holds this connection only.
        auto const delay = pictureDelay;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    route(request, response);
}

// Runs with the mutex held by serve. Any path not answered below falls through to the 404 at the
// end, including unknown users, unknown albums, and pages under a user other than the profile and
// the album list.
void FakeSite::Impl::route(httplib::Request const& request, httplib::Response& response)
{
    std::string const& path = request.path;
    auto const html = "text/html; charset=utf-8";
    bool const today = shape == SiteShape::Today;

    if (path == "/accounts/login") {
        response.set_content("<html><head><title>登录</title></head><body>login</body></html>", html);
        return;
    }
    if (path.rfind("/people/", 0) == 0) {
        auto const user = users.find(segmentAfter(path, "/people/"));
        if (user != users.end()) {
            // What follows the user name, so "/people/lin" and "/people/lin/" both give the
            // profile page.
            auto const rest = path.substr(std::string("/people/").size() + user->first.size());
            if (rest.empty() || rest == "/") {
                response.set_content(today ? todaysUserPage(user->second) : userPage(user->second), html);
                return;
            }
            if (rest == "/photos" || rest == "/photos/") {
                auto const start = numberParam(request, "start", 0);
                response.set_content(today ? todaysAlbumListPage(user->second, start)
                                           : albumListPage(user->second, start),
                                     html);
                return;
            }
        }
    } else if (path.rfind("/photos/album/", 0) == 0) {
        auto const album = albums.find(segmentAfter(path, "/photos/album/"));
        if (album != albums.end()) {
            // An album marked by setUnknownAlbumShape gets the same page in either shape, and
            // paging is not read at all.
            if (unknownShapeAlbums.contains(album->first)) {
                response.set_content(unknownAlbumPage(album->second), html);
                return;
            }
            // Today's pages take "m_start" and ignore "start".
            auto const start = ignorePaging ? 0 : numberParam(request, today ? "m_start" : "start", 0);
            response.set_content(today ? todaysAlbumPage(album->second, start) : albumPage(album->second, start),
                                 html);
            return;
        }
    } else if (today && path.rfind("/v2/", 0) == 0) {
        response.status = 400;
        response.set_content(ClosedInterfaceAnswer(path), "application/json");
        return;
    } else if (path.rfind("/v2/album/", 0) == 0) {
        auto const album = albums.find(segmentAfter(path, "/v2/album/"));
        if (album != albums.end()) {
            // The page size defaults to 20 when count is absent or not a number.
            auto const count = numberParam(request, "count", 20);
            response.set_content(apiPage(album->second, numberParam(request, "start", 0), count),
                                 "application/json; charset=utf-8");
            return;
        }
    } else if (path.rfind("/view/photo/", 0) == 0) {
        // A false return means no such picture, which ends in the 404 below.
        if (today ? todaysPicture(request, response) : originalPicture(path, response))
            return;
    }
    response.status = 404;
    response.set_content("<html>not found</html>", html);
}

// The original shape checks no Referer.
bool FakeSite::Impl::originalPicture(std::string const& path, httplib::Response& response) const
{
    auto const kind = segmentAfter(path, "/view/photo/");
    auto const file = path.substr(path.rfind('/') + 1);
    // A cover is answered for any file name, even one for an album that does not exist.
    if (kind == "albumcover") {
        response.set_content("\xFF\xD8\xFF\xE0" "cover:" + file + "\xFF\xD9", "image/jpeg");
        return true;
    }
    // The name needs at least "p", one id character and ".jpg"; e.g. "p501.jpg" gives id "501".
    if (file.size() > 5 && file[0] == 'p' && file.ends_with(".jpg")) {
        if (auto const* photo = findPhoto(file.substr(1, file.size() - 5))) {
            if (kind == "photo" || kind == "thumb") {
                response.set_content(Picture(kind == "photo" ? 'M' : 'T', *photo), "image/jpeg");
                return true;
            }
            if (kind == "large") {
                response.set_content(Picture('L', *photo), "image/jpeg");
                return true;
            }
        }
    }
    return false;
}

bool FakeSite::Impl::todaysPicture(httplib::Request const& request, httplib::Response& response) const
{
    // Today's image hosts refuse a request that does not come from a page of
    // the site, with a few bytes that claim to be a picture.
    auto const referer = request.get_header_value("Referer");
    // The "/" after the root keeps out an address that merely begins with the root's text.
    if (referer != root() && !referer.starts_with(root() + "/")) {
        response.status = 418;
        response.set_content("\xFF\xD8\xFF\xD9", "image/jpeg");
        return true;
    }
    std::string const& path = request.path;
    auto const kind = segmentAfter(path, "/view/photo/");
    auto const file = path.substr(path.rfind('/') + 1);
    auto const dot = file.rfind('.');
    // Covers skip the id lookup, so any file name is served.
    if (kind == "albumcover" || kind == "sqs") {
        response.set_content("\xFF\xD8\xFF\xE0" "cover:" + file + "\xFF\xD9",
                             kind == "sqs" ? "image/webp" : "image/jpeg");
        return true;
    }
    // "/view/photo/<kind>/public/p<id>.<ending>"
    if (dot == std::string::npos || dot < 2 || file[0] != 'p' || path != "/view/photo/" + kind + "/public/" + file)
        return false;
    // A dot at index 2 or later guarantees an id of at least one character between "p" and the
    // ending. The path must also be exactly the four-part form checked above, so extra segments
    // are rejected.
    auto const* photo = findPhoto(file.substr(1, dot - 1));
    if (photo == nullptr)
        return false;
    auto const ending = file.substr(dot);
    if (kind == "m" && ending == ".webp") {
        response.set_content(Picture('T', *photo), "image/webp");
        return true;
    }
    if (kind == "l" && ending == ".jpg") {
        response.set_content(Picture('M', *photo), "image/jpeg");
        return true;
    }
    // A photo marked rawMissing gets 404 for its raw picture, while its "l" picture is still
    // served.
    if (kind == "raw" && ending == ".jpg" && !photo->rawMissing) {
        response.set_content(Picture('L', *photo), "image/jpeg");
        return true;
    }
    return false;
}

// A linear search over every album in map order, where the first match wins. The pointer points
// into `albums`, so it is only good while the mutex stays held and the album is not replaced.
FakePhoto const* FakeSite::Impl::findPhoto(std::string const& id) const
{
    for (auto const& [albumId, album] : albums) {
        for (auto const& photo : album.photos) {
            if (photo.id == id)
                return &photo;
        }
    }
    return nullptr;
}

// Binds before listening so the port is known at once. The listening thread keeps a reference to
// `server`, which must outlive it until the join in the destructor.
int FakeSite::Impl::startServer(httplib::Server& server, std::thread& thread)
{
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(keepAliveSeconds);
    // Headers and body go out in separate writes: without this, delayed
    // acknowledgements stall every answer by some 40 ms.
    server.set_tcp_nodelay(true);
    // Enough workers for several kept-alive connections at once, each of
    // which holds a worker while it is open.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Every GET path goes to serve, on the main server and the image server alike.
    server.Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
        serve(request, response);
    });
    int const port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the fake site cannot bind to 127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    // A stop() before the loop runs would be lost, and the join would hang.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

FakeSite::FakeSite(int keepAliveSeconds)
    : m_impl(std::make_unique<Impl>())
{
    // Set before startServer, which reads it.
    m_impl->keepAliveSeconds = keepAliveSeconds;
    m_impl->port = m_impl->startServer(m_impl->server, m_impl->thread);
}

void FakeSite::delayPictures(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_impl->mutex);
    // Takes effect for requests that reach the delay step after this call.
    m_impl->pictureDelay = delay;
}

FakeSite::~FakeSite()
{
    {
        std::lock_guard lock(m_impl->mutex);
        // Setting closing wakes every held request; otherwise its worker would keep stop and join
        // waiting.
        m_impl->closing = true;
        m_impl->changed.notify_all();
    }
    // Both hosts stop before either is waited for: each waits for the
    // connections the client left open.
    m_impl->server.stop();
    if (m_impl->imageServer)
        m_impl->imageServer->stop();
    m_impl->thread.join();
    // imageThread is only joinable once varyImageHosts(true) has started the second server.
    if (m_impl->imageThread.joinable())
        m_impl->imageThread.join();
}

int FakeSite::port() const
{
    return m_impl->port;
}

std::string FakeSite::host() const
{
    return m_impl->host();
}

std::string FakeSite::root() const
{
    return m_impl->root();
}

app::SiteConfig FakeSite::siteConfig() const
{
    app::SiteConfig site;
    // The web and API roots both point at this one server.
    site.siteWebRoot = root();
    site.siteApiRoot = root();
    site.siteDomain = host();
    site.updatePageUrl = root() + "/update.txt";
    return site;
}

std::string FakeSite::userAddress(std::string const& name) const
{
    return root() + "/people/" + name + "/";
}

std::string FakeSite::albumAddress(std::string const& id) const
{
    return root() + "/photos/album/" + id + "/";
}

void FakeSite::addAlbum(FakeAlbum album)
{
    std::lock_guard lock(m_impl->mutex);
    // Copied because `album` is moved from in the same call. An existing id is replaced, which
    // lets an album grow between fetches.
    auto id = album.id;
    m_impl->albums.insert_or_assign(std::move(id), std::move(album));
}

void FakeSite::addUser(FakeUser user)
{
    std::lock_guard lock(m_impl->mutex);
    auto name = user.name;
    m_impl->users.insert_or_assign(std::move(name), std::move(user));
}

void FakeSite::setShape(SiteShape shape)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->shape = shape;
}

void FakeSite::varyImageHosts(bool vary)
{
    std::lock_guard lock(m_impl->mutex);
    // The second server starts on the first true and runs until destruction; false only stops
    // pages from naming it.
    if (vary && !m_impl->imageServer) {
        m_impl->imageServer = std::make_unique<httplib::Server>();
        m_impl->imagePort = m_impl->startServer(*m_impl->imageServer, m_impl->imageThread);
    }
    m_impl->varyHosts = vary;
}

std::string FakeSite::otherImageHost() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->imageServer ? m_impl->otherImageHost() : std::string();
}

void FakeSite::ignorePagingParameter(bool ignore)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->ignorePaging = ignore;
}

void FakeSite::setUnknownAlbumShape(std::string const& albumId)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->unknownShapeAlbums.insert(albumId);
}

void FakeSite::serveCaptchaAt(std::string const& target)
{
    // A canned 200 answer, so it stays until replaced, and a failure set for the same target
    // overrides it.
    answerWith(target, 200, CaptchaPage(root()));
}

std::string FakeSite::MediumPicture(FakePhoto const& photo)
{
    return Picture('M', photo);
}

std::string FakeSite::LargePicture(FakePhoto const& photo)
{
    return Picture('L', photo);
}

// Shares the failure table with redirectTo, so the later call for a target replaces the earlier
// one; times 0 removes the entry, and a negative times never runs down.
void FakeSite::failWith(std::string const& target, int status, int times)
{
    std::lock_guard lock(m_impl->mutex);
    if (times == 0)
        m_impl->failures.erase(target);
    else
        m_impl->failures.insert_or_assign(target, Impl::Failure{status, times, {}});
}

void FakeSite::redirectTo(std::string const& target, std::string const& location, int times)
{
    std::lock_guard lock(m_impl->mutex);
    if (times == 0)
        m_impl->failures.erase(target);
    else
        m_impl->failures.insert_or_assign(target, Impl::Failure{302, times, location});
}

// Canned answers are not counted down: one serves until another call replaces it for the same
// target.
void FakeSite::answerWith(std::string const& target, int status, std::string body, std::string contentType)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->canned.insert_or_assign(target, Impl::Canned{status, std::move(body), std::move(contentType)});
}

void FakeSite::hold(std::string const& target)
{
    std::lock_guard lock(m_impl->mutex);
    // Resets the arrival count to 0 if the target was already held.
    m_impl->holds.insert_or_assign(target, 0);
}

void FakeSite::release(std::string const& target)
{
    std::lock_guard lock(m_impl->mutex);
    // Waking the held requests is enough, because their wait checks that the key is gone.
    m_impl->holds.erase(target);
    m_impl->changed.notify_all();
}

// True once a request for `target` has arrived since the hold was set and the hold is still in
// place; false after `limit`, or once the hold is released.
bool FakeSite::waitForHeld(std::string const& target, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, limit, [&] {
        auto const held = m_impl->holds.find(target);
        return held != m_impl->holds.end() && held->second > 0;
    });
}

std::vector<std::string> FakeSite::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

// Matches the whole target, query included, by walking log and times side by side.
std::vector<std::chrono::steady_clock::time_point> FakeSite::arrivals(std::string const& target) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<std::chrono::steady_clock::time_point> found;
    for (std::size_t i = 0; i < m_impl->log.size(); ++i) {
        if (m_impl->log[i] == target)
            found.push_back(m_impl->times[i]);
    }
    return found;
}

std::vector<std::chrono::steady_clock::time_point> FakeSite::allArrivals() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->times;
}

int FakeSite::requestCount(std::string const& target) const
{
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(std::count(m_impl->log.begin(), m_impl->log.end(), target));
}

std::map<std::string, std::string> FakeSite::lastHeaders(std::string const& target) const
{
    std::lock_guard lock(m_impl->mutex);
    auto const found = m_impl->headers.find(target);
    // A copy of the latest request's headers, or an empty map for a target never asked for.
    return found == m_impl->headers.end() ? std::map<std::string, std::string>() : found->second;
}

void FakeSite::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    // Clears only the record of requests; holds, failures and canned answers stay.
    m_impl->log.clear();
    m_impl->times.clear();
    m_impl->headers.clear();
}

}  // namespace testing_support
