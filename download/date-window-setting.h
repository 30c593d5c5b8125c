#pragma once

#include <string>

namespace app {
class Window;
}

namespace download {

// The date window a job started from the window uses: the stored setting,
// except that a stored "1" is ignored (and the log says so) while the two
// date pickers are hidden, since the user can neither see nor set them.
// Window thread.
std::string ShownDateWindowSetting(app::Window& window, std::string const& stored);

}  // namespace download
