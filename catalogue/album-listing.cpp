#include "catalogue/album-listing.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <string>

#include "app/progress-text.h"
#include "app/window.h"
#include "catalogue/default-cover.h"
#include "catalogue/listing-fetch.h"
#include "net/job-control.h"
#include "net/matcher.h"
#include "net/text.h"

namespace catalogue {

namespace {

constexpr char Progress[] = "进度条1";
constexpr char PercentLabel[] = "标签_进度条比例";
constexpr char StatusLabel[] = "标签_动态";
constexpr char CoversBox[] = "选择框_有图";
constexpr char Canvas[] = "画板1";

constexpr int TitleColumn = 2;
constexpr int CoverColumn = 3;
constexpr int AddressColumn = 5;
constexpr int CoverWidth = 100;

// The name fetch the get-albums click asks for, done here so the window
// stays responsive. An error page still gives a name (whatever its markers
// cut); a page that could not be read at all ends the listing.
ListingEnd learnOwnerName(app::Window& window, ListingRequest const& request, ListingFetch& fetch, std::string& name)
{
    bool const user = request.address.form == AddressForm::UserHomePage;
    std::string const url =
        user ? request.site.siteWebRoot + "/people/" + request.address.ownerKey : request.address.catalogueAddress;
    std::optional<FetchedPage> const page = fetch.page(url);
    if (!page)
        return ListingEnd::Stopped;
    if (page->end == FetchEnd::Failed || page->end == FetchEnd::Unreachable) {
        window.setText(StatusLabel, "相册列表获取失败");
        window.appendLog("-----获取失败,未能读取" + url + "\r\n\r\n");
        return ListingEnd::Failed;
    }
    name = net::RemoveSpaces(user ? NameFromUserPage(page->text) : NameFromAlbumPage(page->text));
    return ListingEnd::Done;
}

// The selection the download job will snapshot, stored once the list is
// empty: a stop at any moment leaves the rows and the owner matching.
void storeSelection(ListingRequest const& request, std::string const& name)
{
    app::ProgramState::instance().setSelection({request.address.catalogueAddress, request.address.ownerKey, name});
}

void beginListing(app::Window& window)
{
    window.setProgressPosition(Progress, 0);
    window.setText(PercentLabel, "0");
    for (int column = 4; column <= 7; ++column)
        window.setColumnWidth(column, 0);
    window.setText(StatusLabel, "相册获取中，耐心等待...");
    window.clearRows();
}

void stepProgress(app::Window& window)
{
    window.setProgressPosition(Progress, window.progressPosition(Progress) + 1);
    window.setText(PercentLabel, app::PercentText(window.progressPosition(Progress), window.progressMaximum(Progress)));
}

ListingEnd endListing(app::Window& window, bool failed)
{
    window.setVisible(Canvas, false);
    std::string const count = std::to_string(window.rowCount());
    if (failed) {
        window.setText(StatusLabel, "相册列表获取未完成,共计" + count + "个");
        window.appendLog("-----获取未完成,共计" + count + "个\r\n\r\n");
        return ListingEnd::Failed;
    }
    window.setText(StatusLabel, "相册列表获取完毕,共计" + count + "个");
    window.appendLog("-----获取完毕,共计" + count + "个\r\n\r\n");
    return ListingEnd::Done;
}

// What the list pages say of themselves: the page count and, with it, the
// albums total for the progress maximum. Neither is trusted for the paging.
struct ListTotals {
    std::string pagesText = "1";
    long long pages = 1;
};

ListTotals readTotals(app::Window& window, std::string const& page)
{
    ListTotals totals;
    std::string const pagesText = net::TextBetween(page, "data-total-page=\"", "\">1</span>");
    if (!pagesText.empty()) {
        totals.pagesText = pagesText;
        // Without the count marker this is 0, and the percentage shows "0%".
        long long const albums = net::LeadingNumber(net::TextBetween(page, "<span class=\"count\">(共", "个)</span>"));
        window.setProgressMaximum(Progress, static_cast<int>(std::clamp<long long>(albums, 0, INT_MAX)));
    }
    totals.pages = net::LeadingNumber(totals.pagesText);
    return totals;
}

// The cover's picture bytes; the placeholder for an empty address or an
// answer that cannot be a picture. Nullopt once stopped.
std::optional<net::Bytes> coverPicture(std::string const& address, ListingFetch& fetch)
{
    if (address.empty())
        return DefaultCoverPicture();
    int status = 0;
    std::optional<net::Bytes> picture = fetch.cover(address, status);
    if (!picture)
        return std::nullopt;
    if (status != 200 || picture->empty())
        return DefaultCoverPicture();
    return picture;
}

int appendAlbumRow(app::Window& window, std::string const& title, std::string const& address, int coverIndex)
{
    int const row = window.appendRow();
    window.setCellText(row, 1, std::to_string(row + 1));
    window.setCellText(row, TitleColumn, title);
    if (coverIndex >= 0)
        window.setCellImage(row, CoverColumn, coverIndex);
    window.setCellText(row, AddressColumn, address);
    window.setRowCheckState(row, 1);
    return row;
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
    net::RegexMatcher matcher;
    beginListing(window);
    storeSelection(request, name);

    std::string const listPage = request.site.siteWebRoot + "/people/" + request.address.ownerKey + "/photos";
    std::optional<FetchedPage> const first = fetch.page(listPage);
    if (!first)
        return ListingEnd::Stopped;
    if (first->end == FetchEnd::Unreachable)
        return endListing(window, true);
    if (!net::PumpedDelay(1000, 0, &control))
        return ListingEnd::Stopped;
    // When the first page cannot be read, the totals come from page 1.
    bool totalsRead = first->end == FetchEnd::Read;
    ListTotals totals = totalsRead ? readTotals(window, first->text) : ListTotals{};

    bool failed = false;
    std::set<std::string> listed;  // album addresses
    for (long long page = 1; page <= totals.pages; ++page) {
        if (!control.checkpoint())
            return ListingEnd::Stopped;
        std::string const url = listPage + "?start=" + std::to_string((page - 1) * AlbumsPerListPage);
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
        if (!totalsRead && page == 1) {
            totals = readTotals(window, fetched->text);
            totalsRead = true;
        }
        matcher.Run(AlbumListPattern, fetched->text);
        int const matches = matcher.MatchCount();
        // The stated page count is the page's word only: a list page past the
        // first that holds no album not listed already is the end of the
        // list (a site may answer any start past the end with its last page).
        bool anyNew = false;
        for (int match = 1; match <= matches && !anyNew; ++match)
            anyNew = !listed.contains(matcher.SubMatchText(match, 2));
        if (page > 1 && !anyNew)
            break;
        if (totals.pagesText == "1")
            window.setProgressMaximum(Progress, matches);

        for (int match = 1; match <= matches; ++match) {
            if (!control.checkpoint())
                return ListingEnd::Stopped;
            stepProgress(window);
            std::string const address = matcher.SubMatchText(match, 2);
            listed.insert(address);
            std::string const title = matcher.SubMatchText(match, 3);
            std::string const cover = matcher.SubMatchText(match, 1);

            // Read anew for every album: unticking mid-listing stops the covers.
            int coverIndex = -1;
            if (window.isChecked(CoversBox)) {
                window.setColumnWidth(CoverColumn, CoverWidth);
                std::optional<net::Bytes> const picture = coverPicture(cover, fetch);
                if (!picture)
                    return ListingEnd::Stopped;
                coverIndex = window.addCoverImage(*picture);
            } else {
                window.setColumnWidth(CoverColumn, 0);
            }
            appendAlbumRow(window, title, address, coverIndex);
        }
    }
    return endListing(window, failed);
}

ListingEnd ListSingleAlbum(app::Window& window, ListingRequest const& request, net::JobControl& control)
{
    ListingFetch fetch(window, control, request.pace);
    std::string ownerName;
    if (ListingEnd const end = learnOwnerName(window, request, fetch, ownerName); end != ListingEnd::Done)
        return end;
    if (!control.checkpoint())
        return ListingEnd::Stopped;
    beginListing(window);
    storeSelection(request, ownerName);
    window.setProgressMaximum(Progress, 1);
    std::string const name = net::SafeFileName(ownerName);
    window.setColumnWidth(CoverColumn, 0);
    appendAlbumRow(window, name, request.address.catalogueAddress, -1);
    stepProgress(window);
    return endListing(window, false);
}

}  // namespace catalogue
