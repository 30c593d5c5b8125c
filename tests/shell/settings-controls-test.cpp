/*
 * Checks the bridge between peizi.ini and the window's settings controls. LoadSettingsIntoControls
 * and the other Load calls only read the file and set check boxes, radio buttons and text boxes,
 * while OnSettingsControlClick and the Change handlers write one key whenever a control changes.
 * MemoryWindow records every control effect in order, and the sandbox gives ProgramSettings() a
 * program folder of its own, so peizi.ini lives inside the sandbox. Stored values are read
 * strictly: only an exact "1" turns a box on, and the number boxes are held to their ranges.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/control-names.h"
#include "shell/settings-controls.h"
#include "shell/settings-file.h"
#include "tests/support/memory-window.h"
#include "tests/support/sandbox.h"

namespace controls = app::controls;

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Members start in the order declared, so the sandbox exists before ProgramSettings() picks the
// file's path.
class SettingsControlsTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
    app::SettingsFile settings = app::ProgramSettings();
    app::MemoryWindow window;
    std::filesystem::path file = sandbox.programFolder() / "peizi.ini";

    // As the toolkit does: a check box flips, a radio button gets selected,
    // then the click handler runs.
    void click(char const* control)
    {
        // Radio buttons are told apart by their name's prefix: they always end up selected, while
        // a check box flips.
        bool const radio = std::string(control).starts_with("单选框");
        window.setChecked(control, radio || !window.isChecked(control));
        app::OnSettingsControlClick(window, settings, control);
    }

    [[nodiscard]] std::string read(char const* section, char const* key) const
    {
        // "<absent>" keeps a missing key apart from an empty value.
        return settings.Read(section, key, "<absent>");
    }
};

TEST_F(SettingsControlsTest, NoFileGivesTheDefaultsInOrderAndCreatesNothing)
{
    app::LoadSettingsIntoControls(window, settings);
    using Effect = app::MemoryWindow::Effect;
    // Effects come in this fixed order, and with no file browse mode and medium size are the ones
    // selected.
    std::vector<Effect> const expected = {
        {"checked", controls::RecordBox, "0"},       {"checked", controls::DateWindowBox, "0"},
        {"checked", controls::CaptionsBox, "0"},
        {"checked", controls::BrowseModeBox, "1"},   {"checked", controls::ApiModeBox, "0"},
        {"checked", controls::MediumSizeRadio, "1"}, {"checked", controls::FullSizeRadio, "0"},
    };
    EXPECT_EQ(window.effects(), expected);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsControlsTest, StoredValuesShowInTheControls)
{
    struct Case {
        char const* what;
        std::string text;
        std::vector<bool> ticks;  // record, date window, browse, api, medium, full
    };
    // Only the exact text "1" ticks a box, so "2" and "01" do not; stored mode 2 and 3 both select
    // the API box, and size 2, 0 or empty selects full size.
    std::vector<Case> const cases = {
        {"all on", "[全局设置]\n下载记录=1\n时间段=1\n[下载模式]\n模式=2\n[图片大小]\n大小=2\n",
         {true, true, false, true, false, true}},
        {"only 1 counts as on", "[全局设置]\n下载记录=2\n时间段=01\n", {false, false, true, false, true, false}},
        {"mode 3 is the API mode", "[下载模式]\n模式=3\n", {false, false, false, true, true, false}},
        {"size 0 is full size", "[图片大小]\n大小=0\n", {false, false, true, false, false, true}},
        {"size empty is full size", "[图片大小]\n大小=\n", {false, false, true, false, false, true}},
    };
    for (auto const& c : cases) {
        WriteFile(file, c.text);
        app::LoadSettingsIntoControls(window, settings);
        std::vector<bool> const ticks = {window.isChecked(controls::RecordBox),       window.isChecked(controls::DateWindowBox),
                                         window.isChecked(controls::BrowseModeBox),   window.isChecked(controls::ApiModeBox),
                                         window.isChecked(controls::MediumSizeRadio), window.isChecked(controls::FullSizeRadio)};
        EXPECT_EQ(ticks, c.ticks) << c.what;
        EXPECT_EQ(ReadFile(file), c.text) << c.what << ": loading writes nothing";
    }
}

TEST_F(SettingsControlsTest, CheckBoxesWriteTheirNewState)
{
    app::LoadSettingsIntoControls(window, settings);
    click(controls::RecordBox);
    EXPECT_EQ(read("全局设置", "下载记录"), "1");
    click(controls::DateWindowBox);
    EXPECT_EQ(read("全局设置", "时间段"), "1");
    click(controls::RecordBox);
    EXPECT_EQ(read("全局设置", "下载记录"), "0");
    click(controls::DateWindowBox);
    EXPECT_EQ(read("全局设置", "时间段"), "0");
    click(controls::CaptionsBox);
    EXPECT_EQ(read("全局设置", "保存说明"), "1");
    // Loading again reads the captions value written by the click above back into the box.
    app::LoadSettingsIntoControls(window, settings);
    EXPECT_TRUE(window.isChecked(controls::CaptionsBox));
    click(controls::CaptionsBox);
    EXPECT_EQ(read("全局设置", "保存说明"), "0");
}

// The browse and API boxes act as a pair: clicking one also sets the other to the opposite, and
// the stored mode is 1 for browse and 2 for API.
TEST_F(SettingsControlsTest, BrowseBoxClickedTwiceFlipsTheModeTwice)
{
    app::LoadSettingsIntoControls(window, settings);
    click(controls::BrowseModeBox);
    EXPECT_FALSE(window.isChecked(controls::BrowseModeBox));
    EXPECT_TRUE(window.isChecked(controls::ApiModeBox));
    EXPECT_EQ(read("下载模式", "模式"), "2");
    click(controls::BrowseModeBox);
    EXPECT_TRUE(window.isChecked(controls::BrowseModeBox));
    EXPECT_FALSE(window.isChecked(controls::ApiModeBox));
    EXPECT_EQ(read("下载模式", "模式"), "1");
}

TEST_F(SettingsControlsTest, ApiBoxClickedWhenModeIsThreeStoresBrowseMode)
{
    WriteFile(file, "[下载模式]\n模式=3\n");
    app::LoadSettingsIntoControls(window, settings);
    ASSERT_TRUE(window.isChecked(controls::ApiModeBox));
    // Stored mode 3 shows as API, but clicks only ever write 1 or 2, so the 3 is not kept once the
    // boxes change.
    click(controls::ApiModeBox);
    EXPECT_FALSE(window.isChecked(controls::ApiModeBox));
    EXPECT_TRUE(window.isChecked(controls::BrowseModeBox));
    EXPECT_EQ(read("下载模式", "模式"), "1");
    click(controls::ApiModeBox);
    EXPECT_TRUE(window.isChecked(controls::ApiModeBox));
    EXPECT_FALSE(window.isChecked(controls::BrowseModeBox));
    EXPECT_EQ(read("下载模式", "模式"), "2");
}

// A radio click writes its value even when it was selected already: medium stores 1, full stores
// 2.
TEST_F(SettingsControlsTest, RadioButtonsWriteEvenWhenAlreadySelected)
{
    app::LoadSettingsIntoControls(window, settings);
    click(controls::MediumSizeRadio);
    EXPECT_EQ(read("图片大小", "大小"), "1");
    click(controls::FullSizeRadio);
    EXPECT_EQ(read("图片大小", "大小"), "2");
    EXPECT_TRUE(window.isChecked(controls::FullSizeRadio));
    EXPECT_FALSE(window.isChecked(controls::MediumSizeRadio));
    click(controls::FullSizeRadio);
    EXPECT_EQ(read("图片大小", "大小"), "2");
}

TEST_F(SettingsControlsTest, ClicksLeaveOtherSectionsAndKeysAlone)
{
    std::string const before = "; kept\n[全局设置]\n下载记录=0\n保存位置=/photos\n\n[窗口]\n宽=800\n";
    WriteFile(file, before);
    app::LoadSettingsIntoControls(window, settings);
    for (auto const* control : {controls::RecordBox, controls::DateWindowBox, controls::BrowseModeBox,
                                controls::ApiModeBox, controls::FullSizeRadio, controls::MediumSizeRadio})
        click(control);
    // Trace: record goes from 0 to 1 in place; the date window key is missing, so it goes after
    // the section's last key, before the blank line; browse off stores 2, then the API click turns
    // it back to 1; full writes 2 and medium then 1. New sections are added at the end after a
    // blank line, and the comment and the window section stay as they were.
    EXPECT_EQ(ReadFile(file),
              "; kept\n[全局设置]\n下载记录=1\n保存位置=/photos\n时间段=1\n\n[窗口]\n宽=800\n"
              "\n[下载模式]\n模式=1\n\n[图片大小]\n大小=1\n");
}

TEST_F(SettingsControlsTest, PoliteDelayLoadsTheStoredSecondsAndWritesNothing)
{
    app::LoadPoliteDelayIntoControl(window, settings);
    EXPECT_EQ(window.text(controls::PoliteDelayBox), "0") << "no file: no delay";
    EXPECT_FALSE(std::filesystem::exists(file));

    struct Case {
        char const* stored;
        char const* shown;
    };
    // Anything over 600, even past int's range, shows 600; a sign, a decimal point or trailing
    // letters give 0; leading zeros are dropped, so "007" shows 7, and the reader trims the spaces
    // of " 2 ".
    Case const cases[] = {
        {"5", "5"},     {"0", "0"},    {"600", "600"}, {"601", "600"}, {"99999999999999999999", "600"},
        {"abc", "0"},   {"-3", "0"},   {"+3", "0"},    {"2.5", "0"},   {"7x", "0"},
        {"", "0"},      {"007", "7"},  {" 2 ", "2"},   {"2s", "0"},    {"86400", "600"},
    };
    for (auto const& c : cases) {
        std::string const text = std::string("[全局设置]\n请求间隔=") + c.stored + "\n";
        WriteFile(file, text);
        app::LoadPoliteDelayIntoControl(window, settings);
        EXPECT_EQ(window.text(controls::PoliteDelayBox), c.shown) << c.stored;
        // PoliteDelaySeconds applies the same rule, so the box and the number used agree.
        EXPECT_EQ(app::PoliteDelaySeconds(settings), std::stoi(c.shown)) << c.stored;
        EXPECT_EQ(ReadFile(file), text) << c.stored << ": loading writes nothing";
    }
}

TEST_F(SettingsControlsTest, PoliteDelayChangeWritesAtOnceAndKeepsTheOtherKeys)
{
    WriteFile(file, "[全局设置]\n下载记录=1\n");
    app::LoadPoliteDelayIntoControl(window, settings);
    window.setText(controls::PoliteDelayBox, "12");
    app::OnPoliteDelayChange(window, settings);
    // The key is appended after the section's existing key; no other line changes.
    EXPECT_EQ(ReadFile(file), "[全局设置]\n下载记录=1\n请求间隔=12\n");
    EXPECT_EQ(app::PoliteDelaySeconds(settings), 12);

    window.setText(controls::PoliteDelayBox, "0");
    app::OnPoliteDelayChange(window, settings);
    EXPECT_EQ(read("全局设置", "请求间隔"), "0");

    // Too long is held to the longest; a text that is no number writes
    // nothing and the box shows the stored value again.
    window.setText(controls::PoliteDelayBox, "900");
    app::OnPoliteDelayChange(window, settings);
    EXPECT_EQ(read("全局设置", "请求间隔"), "600");
    // A held value is written back into the box as well, so the box shows what was stored.
    EXPECT_EQ(window.text(controls::PoliteDelayBox), "600");
    window.setText(controls::PoliteDelayBox, "soon");
    app::OnPoliteDelayChange(window, settings);
    EXPECT_EQ(read("全局设置", "请求间隔"), "600");
    EXPECT_EQ(window.text(controls::PoliteDelayBox), "600");
    EXPECT_EQ(ReadFile(file), "[全局设置]\n下载记录=1\n请求间隔=600\n");

    // The other settings' handlers leave the delay alone.
    app::LoadSettingsIntoControls(window, settings);
    click(controls::RecordBox);
    // A check box click rewrites only its own key.
    EXPECT_EQ(read("全局设置", "请求间隔"), "600");
}

TEST_F(SettingsControlsTest, PhotosAtOnceAreOneToEight)
{
    struct Case {
        char const* stored;
        int read;
    };
    // Empty, zero, negative and non-numeric texts all read as 1; anything above 8, even past int's
    // range, reads as 8.
    for (Case const c : {Case{"", 1}, Case{"0", 1}, Case{"3", 3}, Case{" 4 ", 4}, Case{"9", 8},
                         Case{"99999999999999999999", 8}, Case{"-2", 1}, Case{"two", 1}}) {
        WriteFile(file, std::string("[全局设置]\n同时下载=") + c.stored + "\n");
        EXPECT_EQ(app::PhotosAtOnce(settings), c.read) << c.stored;
    }
    WriteFile(file, "[全局设置]\n下载记录=1\n");
    app::LoadPhotosAtOnceIntoControl(window, settings);
    // No key is stored, so the box shows the lowest value, 1.
    EXPECT_EQ(window.text(controls::PhotosAtOnceBox), "1");
    EXPECT_EQ(ReadFile(file), "[全局设置]\n下载记录=1\n") << "loading writes nothing";
    window.setText(controls::PhotosAtOnceBox, "4");
    app::OnPhotosAtOnceChange(window, settings);
    EXPECT_EQ(ReadFile(file), "[全局设置]\n下载记录=1\n同时下载=4\n");
    window.setText(controls::PhotosAtOnceBox, "many");
    app::OnPhotosAtOnceChange(window, settings);
    // A text that is no number is not stored, and the box goes back to the stored 4.
    EXPECT_EQ(window.text(controls::PhotosAtOnceBox), "4");
    EXPECT_EQ(read("全局设置", "同时下载"), "4");
}

TEST_F(SettingsControlsTest, OtherControlsWriteNothing)
{
    // The start button is no settings control, so the click handler does not even create the file.
    app::OnSettingsControlClick(window, settings, controls::StartButton);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
