// The loopback test site as a program of its own, to try the front ends by
// hand: `fake-site-serve [original|today [PHOTO_BYTES]]` prints the site's
// root and serves user "lin" (40 albums; album 1700000001 holds 40 photos,
// ...02 18, ...03 19, the others one each) until it is ended.
#include <csignal>
#include <cstdio>
#include <string>

#include "tests/support/fake-site.h"

int main(int argc, char** argv)
{
    using namespace testing_support;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    FakeSite site;
    bool const today = argc < 2 || std::string(argv[1]) != "original";
    site.setShape(today ? SiteShape::Today : SiteShape::Original);
    std::size_t const photoBytes = argc > 2 ? std::stoul(argv[2]) : 48;
    FakeUser user{"lin", "林间", {}};
    for (int i = 1; i <= 40; ++i) {
        std::string const id = std::to_string(1700000000 + i);
        int const photos = i == 1 ? 40 : i == 2 ? 18 : i == 3 ? 19 : 1;
        std::string const title = i == 1 ? "春游 & 秋游 <2024>" : "相册" + std::to_string(i);
        site.addAlbum({id, title, NumberedPhotos(std::to_string(2900 + i), photos, photoBytes), {}, {}});
        user.albumIds.push_back(id);
    }
    site.addUser(user);
    std::printf("%s\n", site.root().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
