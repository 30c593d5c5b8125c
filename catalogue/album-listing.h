#pragma once

#include <string>

#include "catalogue/address-check.h"
#include "catalogue/listing-pace.h"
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
// the pace of its requests.
struct ListingRequest {
    CheckedAddress address;
    app::SiteConfig site;
    ListingPace pace{};
};

// How a listing worker ended.
enum class ListingEnd {
    Done,     // every list page was read
    Failed,   // a page could not be read, or the site not reached (logged)
    Stopped,  // its control was stopped: no window call after that
};

// The listing workers. Each first fetches the owner's display name, then
// clears the album list 超级列表框1, stores the catalogue selection and fills
// the list. A stop through `control` ends them at their next step, without
// further window calls. When the site refuses a request (403, 429, or a
// redirect to a login or refusal page), the worker pauses `control`, counts
// the wait down and asks again, until the request has had its waits; a stop
// ends that wait too. When the name page cannot be read the list keeps its
// rows and the selection stays.
ListingEnd ListUserAlbums(app::Window& window, ListingRequest const& request, net::JobControl& control);
ListingEnd ListSingleAlbum(app::Window& window, ListingRequest const& request, net::JobControl& control);

}  // namespace catalogue
