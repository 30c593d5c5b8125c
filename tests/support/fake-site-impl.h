#pragma once

// What a FakeSite keeps, shared by its request handling (fake-site.cpp) and
// its page writers (fake-site-pages.cpp).

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tests/support/fake-site.h"

namespace testing_support {

inline constexpr int AlbumPageSize = 18;
inline constexpr int ListPageSize = 16;
inline constexpr int TodaysListPageSize = 18;

// A photo's picture bytes; `kind` tells its sizes apart.
std::string Picture(char kind, FakePhoto const& photo);

struct FakeSite::Impl {
    struct Failure {
        int status = 500;
        int remaining = -1;
        std::string location;  // a redirect when not empty
    };

    struct Canned {
        int status = 200;
        std::string body;
        std::string contentType;
    };

    httplib::Server server;
    std::thread thread;
    int port = 0;
    int keepAliveSeconds = 1;
    // The second image host, started by the first varyImageHosts(true).
    std::unique_ptr<httplib::Server> imageServer;
    std::thread imageThread;
    int imagePort = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
    std::map<std::string, FakeAlbum> albums;
    std::map<std::string, FakeUser> users;
    std::map<std::string, Failure> failures;
    std::map<std::string, Canned> canned;
    std::map<std::string, int> holds;  // target -> requests arrived since hold()
    std::vector<std::string> log;
    std::vector<std::chrono::steady_clock::time_point> times;  // arrival of each entry of `log`
    std::map<std::string, std::map<std::string, std::string>> headers;
    std::chrono::milliseconds pictureDelay{0};
    SiteShape shape = SiteShape::Original;
    bool varyHosts = false;
    bool ignorePaging = false;
    std::set<std::string> unknownShapeAlbums;

    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    [[nodiscard]] std::string root() const { return "http://" + host(); }
    [[nodiscard]] std::string otherImageHost() const { return "127.0.0.1:" + std::to_string(imagePort); }

    template <typename Map>
    static typename Map::iterator keyed(Map& map, httplib::Request const& request)
    {
        auto found = map.find(request.target);
        return found != map.end() ? found : map.find(request.path);
    }

    // Starts `server` on an ephemeral port of 127.0.0.1, answering through
    // serve(); returns the port.
    int startServer(httplib::Server& server, std::thread& thread);
    void serve(httplib::Request const& request, httplib::Response& response);
    void route(httplib::Request const& request, httplib::Response& response);
    bool originalPicture(std::string const& path, httplib::Response& response) const;
    bool todaysPicture(httplib::Request const& request, httplib::Response& response) const;
    FakePhoto const* findPhoto(std::string const& id) const;

    // The pages, in the shape the program was first written for.
    std::string userPage(FakeUser const& user) const;
    std::string albumListPage(FakeUser const& user, long long start) const;
    std::string albumPage(FakeAlbum const& album, long long start) const;
    std::string apiPage(FakeAlbum const& album, long long start, long long count) const;

    // The pages in today's shape, and the site's failures.
    std::string todaysUserPage(FakeUser const& user) const;
    std::string todaysAlbumListPage(FakeUser const& user, long long start) const;
    std::string todaysAlbumPage(FakeAlbum const& album, long long start) const;
    std::string unknownAlbumPage(FakeAlbum const& album) const;
    std::string albumOwner(FakeAlbum const& album) const;
};

// The closed interface's answer to a request for `path`.
std::string ClosedInterfaceAnswer(std::string const& path);
// The page the site sends a client it wants a person to verify.
std::string CaptchaPage(std::string const& root);

}  // namespace testing_support
