#pragma once

#include <string>

#include "catalogue/address-check.h"
#include "catalogue/listed-rows.h"
#include "catalogue/listing-pace.h"
#include "shell/control-names.h"
#include "shell/program-state.h"

namespace app {
class Window;
}

namespace net {
class JobControl;
}

namespace catalogue {

// Albums per list page when the pages do not say: the list pages start at
// 0, 16, 32 ...
inline constexpr int AlbumsPerListPage = 16;


// What a listing worker starts from: the accepted address, the site and
// the pace of its requests; what the record holds (none when empty) and
// where the rows go besides the window (nowhere when null; it must outlive
// the worker).
struct ListingRequest {
    CheckedAddress address;
    app::SiteConfig site;
    ListingPace pace{};
    RecordedPhotos recordedPhotos{};
    ListedRows* rows = nullptr;
};

// The width of the 图片数量 column once a listing fills it.
inline constexpr int PhotoCountWidth = app::controls::PhotoCountWidth;

// How a listing worker ended.
enum class ListingEnd {
    Done,     // every list page was read
    Failed,   // a page could not be read, or the site not reached (logged)
    Stopped,  // its control was stopped: no window call after that
};

// The listing workers. Each first fetches the owner's display name, then
// clears the album list 超级列表框1 (and the request's rows), stores the
// catalogue selection and fills the list: title, cover, the stated count
// with what is new in it, address. A stop through `control` ends them at their next step, without
// further window calls. When the site refuses a request (403, 429, or a
// redirect to a login or refusal page), the worker pauses `control`, counts
// the wait down and asks again, until the request has had its waits; a stop
// ends that wait too. When the name page cannot be read the list keeps its
// rows and the selection stays.
ListingEnd ListUserAlbums(app::Window& window, ListingRequest const& request, net::JobControl& control);
ListingEnd ListSingleAlbum(app::Window& window, ListingRequest const& request, net::JobControl& control);

}  // namespace catalogue
