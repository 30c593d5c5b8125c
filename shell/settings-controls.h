#pragma once

#include <string_view>

#include "net/fetch-pool.h"

namespace app {

class SettingsFile;
class Window;

// Reads the four settings into their controls (start-up), in their order.
void LoadSettingsIntoControls(Window& window, SettingsFile const& settings);

// The click handler of one of the six settings controls (by design name),
// run after the toolkit changed its state. Writes at once.
void OnSettingsControlClick(Window& window, SettingsFile const& settings, std::string_view control);

// The polite delay: whole seconds to leave between two requests to the site,
// key "请求间隔" in "全局设置", shown in the spin box 编辑框_请求间隔.
inline constexpr int LongestPoliteDelaySeconds = 600;

// The stored delay; 0 when missing or not a whole number, at most the longest.
// The listing and the download job both read it through here.
int PoliteDelaySeconds(SettingsFile const& settings);

// Shows the stored delay in its box (start-up). Writes nothing.
void LoadPoliteDelayIntoControl(Window& window, SettingsFile const& settings);

// The change handler of the box, run once its value has settled (read as
// the box's text); the window calls it after a short quiet time, when the
// box's editing ends and before it closes. Writes the value; a text that is
// no whole number writes nothing and the box shows the stored delay again.
void OnPoliteDelayChange(Window& window, SettingsFile const& settings);

// Photos fetched at once: key "同时下载" in "全局设置", 1 to 8, shown in
// the spin box 编辑框_同时下载; read at each job's start. The limit is the
// fetch pool's own.
using net::MostPhotosAtOnce;

// The stored number; 1 when missing or not a whole number, at most 8.
int PhotosAtOnce(SettingsFile const& settings);
// Shows the stored number in its box (start-up). Writes nothing.
void LoadPhotosAtOnceIntoControl(Window& window, SettingsFile const& settings);
// As OnPoliteDelayChange, for 编辑框_同时下载.
void OnPhotosAtOnceChange(Window& window, SettingsFile const& settings);

}  // namespace app
