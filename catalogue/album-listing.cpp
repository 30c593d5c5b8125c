#include "catalogue/album-listing.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/job-control.h"
#include "base/text.h"
#include "catalogue/default-cover.h"
#include "catalogue/listing-fetch.h"
#include "shell/control-names.h"
#include "shell/progress-text.h"
#include "shell/window.h"
#include "site/page-shapes.h"

namespace catalogue {

namespace controls = app::controls;

namespace {

constexpr int CoverWidth = 100;

// The name fetch the get-albums click asks for, done here so the window
// stays responsive. An error page still gives a name (whatever its markers
// cut); a page that could not be read at all ends the listing.
ListingEnd learnOwnerName(app::Window& window, ListingRequest const& request, ListingFetch& fetch, std::string& name,
                          std::string* pageText = nullptr)
{
    bool const user = request.address.form == AddressForm::UserHomePage;
    std::string const url =
        user ? request.site.siteWebRoot + "/people/" + request.address.ownerKey : request.address.catalogueAddress;
    std::optional<FetchedPage> const page = fetch.page(url);
    if (!page)
        return ListingEnd::Stopped;
    if (page->end == FetchEnd::Failed || page->end == FetchEnd::Unreachable) {
        window.setText(controls::StatusLabel, "相册列表获取失败");
        window.appendLog("-----获取失败,未能读取" + url + "\r\n\r\n");
        return ListingEnd::Failed;
    }
    name = net::RemoveSpaces(user ? site::ReadUserPage(page->text).name : site::ReadAlbumName(page->text));
    if (pageText != nullptr)
        *pageText = page->text;
    return ListingEnd::Done;
}

// Empties the list and stores the selection the download job will take, in
// one window step: a job started at any moment takes the rows and the owner
// of one listing, and a stop leaves them matching.
void beginListing(app::Window& window, ListingRequest const& request, std::string const& name)
{
    window.setProgressPosition(controls::ProgressBar, 0);
    window.setText(controls::PercentLabel, "0");
    for (int column = controls::PhotoCountColumn; column <= controls::PasswordColumn; ++column)
        window.setColumnWidth(column, 0);
    window.setColumnWidth(controls::PhotoCountColumn, PhotoCountWidth);
    window.setText(controls::StatusLabel, "相册获取中，耐心等待...");
    window.windowStep([&] {
        window.clearRows();
        if (request.rows != nullptr)
            request.rows->clear();
        app::ProgramState::instance().setSelection({request.address.catalogueAddress, request.address.ownerKey, name});
    });
}

void stepProgress(app::Window& window)
{
    window.setProgressPosition(controls::ProgressBar, window.progressPosition(controls::ProgressBar) + 1);
    window.setText(controls::PercentLabel, app::PercentText(window.progressPosition(controls::ProgressBar),
                                                            window.progressMaximum(controls::ProgressBar)));
}

ListingEnd endListing(app::Window& window, bool failed)
{
    window.setVisible(controls::CoverCanvas, false);
    std::string const count = std::to_string(window.rowCount());
    if (failed) {
        window.setText(controls::StatusLabel, "相册列表获取未完成,共计" + count + "个");
        window.appendLog("-----获取未完成,共计" + count + "个\r\n\r\n");
        return ListingEnd::Failed;
    }
    window.setText(controls::StatusLabel, "相册列表获取完毕,共计" + count + "个");
    window.appendLog("-----获取完毕,共计" + count + "个\r\n\r\n");
    return ListingEnd::Done;
}

// What the list pages say of themselves: the page count and, with it, the
// albums total for the progress maximum, and the start of the next page.
// The page count is not trusted for the paging.
struct ListTotals {
    std::string pagesText = "1";
    long long pages = 1;
    long long step = AlbumsPerListPage;
};

ListTotals readTotals(app::Window& window, site::ListPage const& page)
{
    ListTotals totals;
    if (!page.pagesText.empty()) {
        totals.pagesText = page.pagesText;
        // Without the count marker this is 0, and the percentage shows "0%".
        window.setProgressMaximum(controls::ProgressBar,
                                  static_cast<int>(std::clamp<long long>(page.albumsTotal, 0, INT_MAX)));
    }
    totals.pages = net::LeadingNumber(totals.pagesText);
    totals.step = page.pageStep > 0 ? page.pageStep : site::ListPageStepFallback(page.shape);
    return totals;
}

// The cover's picture bytes; the placeholder for an empty address or an
// answer that cannot be a picture. Nullopt once stopped.
std::optional<net::Bytes> coverPicture(std::string const& address, std::string const& referer, ListingFetch& fetch)
{
    if (address.empty())
        return DefaultCoverPicture();
    int status = 0;
    std::optional<net::Bytes> picture = fetch.cover(address, status, referer);
    if (!picture)
        return std::nullopt;
    if (status != 200 || picture->empty())
        return DefaultCoverPicture();
    return picture;
}

// What the record holds per album for the listed owner; nothing when the
// front end keeps no record.
std::map<std::string, long long> recordedPhotos(ListingRequest const& request)
{
    return request.recordedPhotos ? request.recordedPhotos(request.address.ownerKey)
                                  : std::map<std::string, long long>{};
}

int appendAlbumRow(app::Window& window, ListingRequest const& request, ListedRow row, int coverIndex)
{
    int const index = window.appendRow();
    window.setCellText(index, controls::NumberColumn, std::to_string(index + 1));
    window.setCellText(index, controls::TitleColumn, row.title);
    if (coverIndex >= 0)
        window.setCellImage(index, controls::CoverColumn, coverIndex);
    window.setCellText(index, controls::PhotoCountColumn, PhotoCountCell(row));
    window.setCellText(index, controls::AddressColumn, row.address);
    window.setRowCheckState(index, 1);
    if (request.rows != nullptr)
        request.rows->append(std::move(row));
    return index;
}

}  // namespace

ListingEnd ListUserAlbums(app::Window& window, ListingRequest const& request, net::JobControl& control)
{
    ListingFetch fetch(window, control, request.pace);
    std::string name;
    if (ListingEnd const end = learnOwnerName(window, request, fetch, name); end != ListingEnd::Done)
        return end;
    if (!control.checkpoint())
        return ListingEnd::Stopped;
    auto const recorded = recordedPhotos(request);
    beginListing(window, request, name);

    std::string const listPage = request.site.siteWebRoot + "/people/" + request.address.ownerKey + "/photos";
    std::optional<FetchedPage> const first = fetch.page(listPage);
    if (!first)
        return ListingEnd::Stopped;
    if (first->end == FetchEnd::Unreachable)
        return endListing(window, true);
    if (!net::WaitUnderControl(std::chrono::seconds(1), &control))
        return ListingEnd::Stopped;
    // When the first page cannot be read, the totals come from page 1.
    bool totalsRead = first->end == FetchEnd::Read;
    ListTotals totals = totalsRead ? readTotals(window, site::ReadListPage(first->text)) : ListTotals{};

    bool failed = false;
    std::set<std::string> listed;  // album addresses
    for (long long page = 1; page <= totals.pages; ++page) {
        if (!control.checkpoint())
            return ListingEnd::Stopped;
        std::string const url = listPage + "?start=" + std::to_string((page - 1) * totals.step);
        std::optional<FetchedPage> const fetched = fetch.page(url);
        if (!fetched)
            return ListingEnd::Stopped;
        if (fetched->end == FetchEnd::Unreachable)
            return endListing(window, true);
        // A list page the site says is not there (404) ends the list, as an
        // empty one does; one that could not be read does not: the pages
        // after it may still be there.
        if (fetched->end == FetchEnd::Answered && page > 1)
            break;
        if (fetched->end != FetchEnd::Read) {
            window.appendLog("相册列表第" + std::to_string(page) + "页读取失败：" + url + "\r\n\r\n");
            failed = true;
            continue;
        }
        site::ListPage const read = site::ReadListPage(fetched->text);
        if (!totalsRead && page == 1) {
            totals = readTotals(window, read);
            totalsRead = true;
        }
        // The stated page count is the page's word only: a list page past the
        // first that holds no album not listed already is the end of the
        // list (a site may answer any start past the end with its last page).
        bool const anyNew = std::any_of(read.albums.begin(), read.albums.end(),
                                        [&](site::ListedAlbum const& album) { return !listed.contains(album.address); });
        if (page > 1 && !anyNew)
            break;
        if (totals.pagesText == "1")
            window.setProgressMaximum(controls::ProgressBar, static_cast<int>(read.albums.size()));

        for (site::ListedAlbum const& album : read.albums) {
            if (!control.checkpoint())
                return ListingEnd::Stopped;
            stepProgress(window);
            // Pages that overlap (a step that does not fit the site's) must
            // not list an album twice.
            if (!listed.insert(album.address).second)
                continue;

            // Read anew for every album: unticking mid-listing stops the covers.
            int coverIndex = -1;
            if (window.isChecked(controls::CoversBox)) {
                window.setColumnWidth(controls::CoverColumn, CoverWidth);
                std::optional<net::Bytes> const picture =
                    coverPicture(album.cover, read.shape == site::Shape::Today ? url : std::string(), fetch);
                if (!picture)
                    return ListingEnd::Stopped;
                coverIndex = window.addCoverImage(*picture);
            } else {
                window.setColumnWidth(controls::CoverColumn, 0);
            }
            appendAlbumRow(window, request,
                           {album.title, album.address, album.countText,
                            NewPhotosIn(album.address, album.countText, recorded)},
                           coverIndex);
        }
    }
    return endListing(window, failed);
}

ListingEnd ListSingleAlbum(app::Window& window, ListingRequest const& request, net::JobControl& control)
{
    ListingFetch fetch(window, control, request.pace);
    std::string ownerName;
    std::string albumPage;
    if (ListingEnd const end = learnOwnerName(window, request, fetch, ownerName, &albumPage); end != ListingEnd::Done)
        return end;
    if (!control.checkpoint())
        return ListingEnd::Stopped;
    auto const recorded = recordedPhotos(request);
    beginListing(window, request, ownerName);
    window.setProgressMaximum(controls::ProgressBar, 1);
    std::string const name = net::SafeFileName(ownerName);
    window.setColumnWidth(controls::CoverColumn, 0);
    std::string const address = request.address.catalogueAddress;
    std::string const countText = site::ReadAlbumPage(albumPage).countDigits;
    appendAlbumRow(window, request, {name, address, countText, NewPhotosIn(address, countText, recorded)}, -1);
    stepProgress(window);
    return endListing(window, false);
}

}  // namespace catalogue
