#include "download/date-window-setting.h"

#include "shell/control-names.h"
#include "shell/window.h"

namespace download {

namespace controls = app::controls;

// A stored "1" is kept only while both pickers show; with either one hidden, the log gets one
// entry and "0" comes back. Any other value, such as "0", passes unchanged, and the pickers are
// never asked.
std::string ShownDateWindowSetting(app::Window& window, std::string const& stored)
{
    if (stored != "1" || (window.isShown(controls::WindowStartPicker) && window.isShown(controls::WindowEndPicker)))
        return stored;
    window.appendLog("设置中的时间段已开启，但窗口中没有显示日期框，本次不按上传时间筛选照片\r\n\r\n");
    return "0";
}

}  // namespace download
