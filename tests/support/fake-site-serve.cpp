// The loopback test site as a program of its own, to try the front ends by
// hand: `fake-site-serve [original|today [PHOTO_BYTES]]` prints the site's
// root and serves user "lin" (40 albums; album 1700000001 holds 40 photos
// with captions and a description, ...02 18, ...03 19, the others one each)
// until it is ended. Each SIGUSR1 adds 5 photos to album 1700000002, as an
// owner adding to an album between two runs.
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
    sigaddset(&signals, SIGUSR1);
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
        FakeAlbum album{id, title, NumberedPhotos(std::to_string(2900 + i), photos, photoBytes), {}, {}};
        if (i == 1) {
            album.description = "去年春天 & 秋天";
            for (std::size_t n = 0; n < album.photos.size(); ++n)
                album.photos[n].caption = "第" + std::to_string(n + 1) + "张 <说明>";
        }
        site.addAlbum(album);
        user.albumIds.push_back(id);
    }
    FakeAlbum growing{"1700000002", "相册2", NumberedPhotos("2902", 18, photoBytes), {}, {}};
    site.addUser(user);
    std::printf("%s\n", site.root().c_str());
    std::fflush(stdout);
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGUSR1) {
        auto const more = NumberedPhotos("3902" + std::to_string(growing.photos.size()), 5, photoBytes);
        growing.photos.insert(growing.photos.end(), more.begin(), more.end());
        site.addAlbum(growing);
        std::printf("album 1700000002 now holds %zu photos\n", growing.photos.size());
        std::fflush(stdout);
    }
    return 0;
}
