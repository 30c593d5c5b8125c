#include "download/browse-album-downloader.h"

#include <algorithm>
#include <vector>

#include "download/album-steps.h"
#include "site/page-shapes.h"

namespace download {

namespace {

PhotoSource sourceOf(site::AlbumPhoto const& found)
{
    PhotoSource photo;
    photo.id = found.id;
    photo.mediumUrl = found.mediumUrl;
    photo.fullUrl = found.fullUrl;
    photo.caption = found.caption;
    photo.todaysHost = found.todaysHost;
    return photo;
}

}  // namespace

void BrowseAlbumDownloader(JobContext& context, std::string& countText, std::string& albumAddress,
                           std::string& albumTitle)
{
    AlbumRun run(context);

    auto const first = ReadPage(context, albumAddress);
    if (first.stopped)
        return;
    if (!first.readable) {
        run.skipUnreadable(albumTitle);
        return;
    }
    site::AlbumPage const album = site::ReadAlbumPage(first.text);
    // A page we cannot read is no empty album: saying nothing would report
    // an album never downloaded as done.
    if (album.countShape == site::Shape::None) {
        run.skipUnknownShape(albumTitle, albumAddress);
        return;
    }
    if (album.count <= 0)
        return;  // an album without photos: nothing to do, nothing to say
    if (album.photoShape == site::Shape::None) {
        run.skipUnknownShape(albumTitle, albumAddress, album.count);
        return;
    }

    countText = album.countDigits;
    run.begin(albumTitle, countText, album.count);
    run.setDescription(album.description);
    albumTitle = run.folderName(albumTitle, countText);
    if (!run.prepareFolder(albumTitle))
        return;

    long long const pages = album.count / album.pageStep + 1;
    for (long long page = 1; page <= pages; ++page) {
        auto const read = ReadPage(context, site::AlbumPageAddress(albumAddress, album, page));
        if (read.stopped)
            return;
        if (!read.readable) {
            run.pageFailed(page);
            continue;
        }
        std::vector<site::AlbumPhoto> const photos = site::ReadAlbumPhotos(read.text);
        // The stated count is no promise (other digits may be glued to it):
        // a readable page without thumbnails past the first is the end.
        if (photos.empty() && page > 1)
            break;
        bool const anyNew = std::any_of(photos.begin(), photos.end(),
                                        [&](site::AlbumPhoto const& photo) { return !run.alreadyFound(photo.id); });
        if (page > 1 && !anyNew) {
            run.pagingRepeated(page);
            break;
        }
        for (std::size_t k = 1; k <= photos.size(); ++k) {
            if (run.alreadyFound(photos[k - 1].id))
                continue;  // one file per photo, however often the pages show it
            if (!run.handlePhoto(sourceOf(photos[k - 1]), (page - 1) * album.pageStep + static_cast<long long>(k),
                                 false))
                return;
        }
    }
    run.finish(albumTitle);
}

}  // namespace download
