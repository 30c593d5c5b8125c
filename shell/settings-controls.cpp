/*
 * Ties the window's settings controls to the settings file: start-up loaders show the stored
 * values, and the click and change handlers write each new value straight back. Check boxes store
 * "1" or "0"; the mode pair stores "1" for browse and "2" for the album interface; the size pair
 * stores "1" for medium and "2" for full. The two number boxes share one parser, so typed and
 * stored texts are judged by the same rules and clamped to the same range.
 */
#include "shell/settings-controls.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "shell/control-names.h"
#include "shell/settings-file.h"
#include "shell/settings-keys.h"
#include "shell/window.h"

namespace app {

namespace {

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
    // For example, if the API box is clicked and ends ticked, browse is (false == true), which is
    // false, and "2" is written. Unticking the browse box also gives false.
    bool const browse = clickedIsBrowse == ticked;
    settings.Write(keys::ModeSection, keys::ModeKey, browse ? "1" : "2");
}

// The radio pair is one group: the clicked one is selected, the other not.
void selectSize(Window& window, SettingsFile const& settings, bool medium)
{
    window.setChecked(medium ? controls::MediumSizeRadio : controls::FullSizeRadio, true);
    window.setChecked(medium ? controls::FullSizeRadio : controls::MediumSizeRadio, false);
    settings.Write(keys::SizeSection, keys::SizeKey, medium ? "1" : "2");
}

// Whole seconds from a text of digits (spaces at the ends allowed), held to
// the allowed range; nullopt for anything else.
std::optional<int> parseWholeNumber(std::string_view text, int largest)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    // Only blanks at the ends are trimmed, so "1 2" keeps its inner space and then fails the end
    // check below.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.front() < '0' || text.front() > '9')
        return std::nullopt;  // no sign: a negative delay means nothing
    long long seconds = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (end != text.data() + text.size())
        return std::nullopt;
    // A digit run too long for long long still means a large number, so it is held to the limit
    // rather than rejected.
    if (error == std::errc::result_out_of_range)
        return largest;
    if (error != std::errc())
        return std::nullopt;
    // For example, "900" typed for the delay becomes 600.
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
    // A zero is raised to one, so the value is never below one.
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
    // The box shows the value as parsed, so " 007 " turns into "7". The text is set only when it
    // differs.
    if (window.text(box) != value)
        window.setText(box, value);
    settings.Write(keys::GlobalSection, key, value);
}

}  // namespace

int PoliteDelaySeconds(SettingsFile const& settings)
{
    // A hand-edited file goes through the same parser, so "abc" gives 0 and "900" gives 600.
    return parseSeconds(settings.Read(keys::GlobalSection, keys::PoliteDelayKey, "0")).value_or(0);
}

void LoadPoliteDelayIntoControl(Window& window, SettingsFile const& settings)
{
    window.setText(controls::PoliteDelayBox, std::to_string(PoliteDelaySeconds(settings)));
}

void OnPoliteDelayChange(Window& window, SettingsFile const& settings)
{
    writeSettledNumber(window, settings, controls::PoliteDelayBox, keys::PoliteDelayKey,
                       parseSeconds(window.text(controls::PoliteDelayBox)), LoadPoliteDelayIntoControl);
}

int PhotosAtOnce(SettingsFile const& settings)
{
    // A missing or unparsable value gives 1, and a stored "0" is raised to 1 as well.
    return parsePhotosAtOnce(settings.Read(keys::GlobalSection, keys::PhotosAtOnceKey, "1")).value_or(1);
}

void LoadPhotosAtOnceIntoControl(Window& window, SettingsFile const& settings)
{
    window.setText(controls::PhotosAtOnceBox, std::to_string(PhotosAtOnce(settings)));
}

void OnPhotosAtOnceChange(Window& window, SettingsFile const& settings)
{
    writeSettledNumber(window, settings, controls::PhotosAtOnceBox, keys::PhotosAtOnceKey,
                       parsePhotosAtOnce(window.text(controls::PhotosAtOnceBox)), LoadPhotosAtOnceIntoControl);
}

void LoadSettingsIntoControls(Window& window, SettingsFile const& settings)
{
    window.setChecked(controls::RecordBox, settings.Read(keys::GlobalSection, keys::RecordKey, "0") == "1");
    window.setChecked(controls::DateWindowBox, settings.Read(keys::GlobalSection, keys::DateWindowKey, "0") == "1");
    window.setChecked(controls::CaptionsBox, settings.Read(keys::GlobalSection, keys::CaptionsKey, "0") == "1");
    // Anything but "1" ticks the API box, so exactly one box of the pair ends up ticked whatever
    // the file holds.
    bool const browse = settings.Read(keys::ModeSection, keys::ModeKey, "1") == "1";
    window.setChecked(controls::BrowseModeBox, browse);
    window.setChecked(controls::ApiModeBox, !browse);
    bool const medium = settings.Read(keys::SizeSection, keys::SizeKey, "1") == "1";
    window.setChecked(controls::MediumSizeRadio, medium);
    window.setChecked(controls::FullSizeRadio, !medium);
}

void OnSettingsControlClick(Window& window, SettingsFile const& settings, std::string_view control)
{
    // The toolkit has already changed the box, so its current state is what gets stored. A control
    // name outside these seven does nothing.
    if (control == controls::RecordBox)
        settings.Write(keys::GlobalSection, keys::RecordKey, flag(window.isChecked(controls::RecordBox)));
    else if (control == controls::DateWindowBox)
        settings.Write(keys::GlobalSection, keys::DateWindowKey, flag(window.isChecked(controls::DateWindowBox)));
    else if (control == controls::CaptionsBox)
        settings.Write(keys::GlobalSection, keys::CaptionsKey, flag(window.isChecked(controls::CaptionsBox)));
    else if (control == controls::BrowseModeBox)
        flipMode(window, settings, controls::BrowseModeBox, controls::ApiModeBox, true);
    else if (control == controls::ApiModeBox)
        flipMode(window, settings, controls::ApiModeBox, controls::BrowseModeBox, false);
    else if (control == controls::MediumSizeRadio)
        selectSize(window, settings, true);
    else if (control == controls::FullSizeRadio)
        selectSize(window, settings, false);
}

}  // namespace app
