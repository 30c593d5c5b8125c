#include "shell/settings-controls.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "shell/settings-file.h"
#include "shell/window.h"

namespace app {

namespace {

// Sections and keys of the settings file.
constexpr char const* GlobalSection = "全局设置";
constexpr char const* RecordKey = "下载记录";
constexpr char const* DateWindowKey = "时间段";
constexpr char const* PoliteDelayKey = "请求间隔";
constexpr char const* PhotosAtOnceKey = "同时下载";
constexpr char const* ModeSection = "下载模式";
constexpr char const* ModeKey = "模式";
constexpr char const* SizeSection = "图片大小";
constexpr char const* SizeKey = "大小";

constexpr std::string_view RecordBox = "选择框_下载记录";
constexpr std::string_view DateWindowBox = "选择框_时间段";
constexpr std::string_view BrowseBox = "选择框_浏览模式";
constexpr std::string_view ApiBox = "选择框_api模式";
constexpr std::string_view MediumRadio = "单选框_中图";
constexpr std::string_view FullRadio = "单选框_原图";
constexpr std::string_view PoliteDelayBox = "编辑框_请求间隔";
constexpr std::string_view PhotosAtOnceBox = "编辑框_同时下载";

std::string flag(bool on)
{
    return on ? "1" : "0";
}

// The two mode boxes act as one switch: the clicked box keeps the state the
// toolkit gave it, the other box takes the opposite, the ticked box names
// the mode.
void flipMode(Window& window, SettingsFile const& settings, std::string_view clicked, std::string_view other,
              bool clickedIsBrowse)
{
    bool const ticked = window.isChecked(clicked);
    window.setChecked(other, !ticked);
    bool const browse = clickedIsBrowse == ticked;
    settings.Write(ModeSection, ModeKey, browse ? "1" : "2");
}

// The radio pair is one group: the clicked one is selected, the other not.
void selectSize(Window& window, SettingsFile const& settings, bool medium)
{
    window.setChecked(medium ? MediumRadio : FullRadio, true);
    window.setChecked(medium ? FullRadio : MediumRadio, false);
    settings.Write(SizeSection, SizeKey, medium ? "1" : "2");
}

// Whole seconds from a text of digits (spaces at the ends allowed), held to
// the allowed range; nullopt for anything else.
std::optional<int> parseWholeNumber(std::string_view text, int largest)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.front() < '0' || text.front() > '9')
        return std::nullopt;  // no sign: a negative delay means nothing
    long long seconds = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (end != text.data() + text.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return largest;
    if (error != std::errc())
        return std::nullopt;
    return static_cast<int>(std::min<long long>(seconds, largest));
}

std::optional<int> parseSeconds(std::string_view text)
{
    return parseWholeNumber(text, LongestPoliteDelaySeconds);
}

std::optional<int> parsePhotosAtOnce(std::string_view text)
{
    auto const number = parseWholeNumber(text, MostPhotosAtOnce);
    if (!number)
        return std::nullopt;
    return std::max(*number, 1);
}

// A number box's settled value: written (and shown as read) when it is a
// whole number, else the box shows the stored value again.
void writeSettledNumber(Window& window, SettingsFile const& settings, std::string_view box, char const* key,
                        std::optional<int> number, void (*showStored)(Window&, SettingsFile const&))
{
    if (!number) {
        showStored(window, settings);
        return;
    }
    std::string const value = std::to_string(*number);
    if (window.text(box) != value)
        window.setText(box, value);
    settings.Write(GlobalSection, key, value);
}

}  // namespace

int PoliteDelaySeconds(SettingsFile const& settings)
{
    return parseSeconds(settings.Read(GlobalSection, PoliteDelayKey, "0")).value_or(0);
}

void LoadPoliteDelayIntoControl(Window& window, SettingsFile const& settings)
{
    window.setText(PoliteDelayBox, std::to_string(PoliteDelaySeconds(settings)));
}

void OnPoliteDelayChange(Window& window, SettingsFile const& settings)
{
    writeSettledNumber(window, settings, PoliteDelayBox, PoliteDelayKey, parseSeconds(window.text(PoliteDelayBox)),
                       LoadPoliteDelayIntoControl);
}

int PhotosAtOnce(SettingsFile const& settings)
{
    return parsePhotosAtOnce(settings.Read(GlobalSection, PhotosAtOnceKey, "1")).value_or(1);
}

void LoadPhotosAtOnceIntoControl(Window& window, SettingsFile const& settings)
{
    window.setText(PhotosAtOnceBox, std::to_string(PhotosAtOnce(settings)));
}

void OnPhotosAtOnceChange(Window& window, SettingsFile const& settings)
{
    writeSettledNumber(window, settings, PhotosAtOnceBox, PhotosAtOnceKey,
                       parsePhotosAtOnce(window.text(PhotosAtOnceBox)), LoadPhotosAtOnceIntoControl);
}

void LoadSettingsIntoControls(Window& window, SettingsFile const& settings)
{
    window.setChecked(RecordBox, settings.Read(GlobalSection, RecordKey, "0") == "1");
    window.setChecked(DateWindowBox, settings.Read(GlobalSection, DateWindowKey, "0") == "1");
    bool const browse = settings.Read(ModeSection, ModeKey, "1") == "1";
    window.setChecked(BrowseBox, browse);
    window.setChecked(ApiBox, !browse);
    bool const medium = settings.Read(SizeSection, SizeKey, "1") == "1";
    window.setChecked(MediumRadio, medium);
    window.setChecked(FullRadio, !medium);
}

void OnSettingsControlClick(Window& window, SettingsFile const& settings, std::string_view control)
{
    if (control == RecordBox)
        settings.Write(GlobalSection, RecordKey, flag(window.isChecked(RecordBox)));
    else if (control == DateWindowBox)
        settings.Write(GlobalSection, DateWindowKey, flag(window.isChecked(DateWindowBox)));
    else if (control == BrowseBox)
        flipMode(window, settings, BrowseBox, ApiBox, true);
    else if (control == ApiBox)
        flipMode(window, settings, ApiBox, BrowseBox, false);
    else if (control == MediumRadio)
        selectSize(window, settings, true);
    else if (control == FullRadio)
        selectSize(window, settings, false);
}

}  // namespace app
