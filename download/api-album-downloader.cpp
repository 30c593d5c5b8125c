#include "download/api-album-downloader.h"

#include <memory>
#include <string_view>

#include <json-c/json.h>

#include "download/album-steps.h"
#include "site/page-shapes.h"

namespace download {

namespace {

constexpr long long PageSize = 100;

struct JsonDeleter {
    void operator()(json_object* object) const { json_object_put(object); }
};
using JsonDocument = std::unique_ptr<json_object, JsonDeleter>;

// A member rendered as JSON text: a string in double quotes with "/" written
// as "\/"; a missing member renders as "null".
std::string renderedMember(json_object* entry, char const* name)
{
    json_object* member = nullptr;
    if (entry == nullptr || !json_object_object_get_ex(entry, name, &member))
        member = nullptr;
    return json_object_to_json_string(member);
}

// A string member as it reads; empty when missing or not a string.
std::string stringMember(json_object* entry, char const* name)
{
    json_object* member = nullptr;
    if (entry == nullptr || !json_object_object_get_ex(entry, name, &member) ||
        !json_object_is_type(member, json_type_string))
        return {};
    return json_object_get_string(member);
}

std::string withoutQuotes(std::string const& rendered)
{
    return net::ReplaceText(rendered, "\"", "");
}

std::string cleanedAddress(std::string const& rendered)
{
    std::string const plain = net::ReplaceText(withoutQuotes(rendered), "\\", "");
    return net::ReplaceText(plain, "https://", "http://", true);
}

// The total as the interface writes it: digits, perhaps after spaces.
bool holdsTotal(std::string_view countText)
{
    auto const at = countText.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && countText[at] >= '0' && countText[at] <= '9';
}

}  // namespace

void ApiAlbumDownloader(JobContext& context, std::string& countText, std::string& albumAddress,
                        std::string& albumTitle)
{
    AlbumRun run(context);
    std::string const& apiRoot = context.snapshot.site.siteApiRoot;

    albumAddress = site::AlbumIdentifier(albumAddress);
    std::string const albumRoot = apiRoot + "/v2/album/" + albumAddress + "/photos";
    auto const total = ReadPage(context, albumRoot + "?count=1");
    if (total.stopped)
        return;
    // The interface closed for good: asking again, or for the next album,
    // cannot help; the user is told once what to do instead.
    if (std::string message; site::IsClosedInterface(total.answer, &message)) {
        run.skipClosedInterface(message);
        return;
    }
    countText = net::TextBetween(total.text, "total\":", ",\"o");
    // Without its total the album's pages are unknown: guessing one would
    // report a part of the album as the whole.
    if (!total.readable || !holdsTotal(countText)) {
        run.skipUnreadableTotal(albumTitle);
        return;
    }
    long long const count = net::LeadingNumber(countText);

    run.begin(albumTitle, countText, count);
    albumTitle = run.folderName(albumTitle, net::SafeFileName(countText));
    if (!run.prepareFolder(albumTitle))
        return;

    long long const pages = count / PageSize + 1;
    for (long long page = 1; page <= pages; ++page) {
        auto const start = std::to_string((page - 1) * PageSize);
        auto const read = ReadPage(context, albumRoot + "?start=" + start + "&count=" + std::to_string(PageSize));
        if (read.stopped)
            return;
        if (std::string message; site::IsClosedInterface(read.answer, &message)) {
            run.skipClosedInterface(message);
            return;
        }
        JsonDocument const document(read.readable ? json_tokener_parse(read.text.c_str()) : nullptr);
        if (!document) {
            run.pageFailed(page);
            continue;
        }
        json_object* photos = nullptr;
        json_object_object_get_ex(document.get(), "photos", &photos);
        auto const found =
            json_object_is_type(photos, json_type_array) ? static_cast<long long>(json_object_array_length(photos)) : 0;
        // As in browse mode: past the first page, a page without entries is
        // the end, whatever the total says.
        if (found == 0 && page > 1)
            break;
        bool anyNew = false;
        for (long long k = 1; k <= found && !anyNew; ++k) {
            json_object* const entry = json_object_array_get_idx(photos, static_cast<std::size_t>(k - 1));
            anyNew = !run.alreadyFound(withoutQuotes(renderedMember(entry, "id")));
        }
        if (page > 1 && !anyNew) {
            run.pagingRepeated(page);
            break;
        }
        for (long long k = 1; k <= found; ++k) {
            json_object* const entry = json_object_array_get_idx(photos, static_cast<std::size_t>(k - 1));
            PhotoSource photo;
            photo.id = withoutQuotes(renderedMember(entry, "id"));
            if (run.alreadyFound(photo.id))
                continue;  // one file per photo, however often the pages show it
            photo.caption = stringMember(entry, "desc");
            photo.created = withoutQuotes(renderedMember(entry, "created"));
            photo.mediumUrl = cleanedAddress(renderedMember(entry, "image"));
            photo.fullUrl = cleanedAddress(renderedMember(entry, "large"));
            if (photo.fullUrl.empty() || photo.fullUrl == "null")
                photo.fullUrl = photo.mediumUrl;
            if (!run.handlePhoto(photo, (page - 1) * PageSize + k, true))
                return;
        }
    }
    run.finish(albumTitle);
}

}  // namespace download
