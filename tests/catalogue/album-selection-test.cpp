/*
 * Tests the catalogue's tick-all and invert boxes and its row checks against an in-memory window.
 * The fixture's click flips a box and then calls the matching Catalogue handler, the order the
 * toolkit uses, so each handler sees the box's new state. Ticking either box unticks the other,
 * and the handlers change rows only when their box becomes ticked. After tick-all and invert
 * clicks no row is selected (-1).
 */
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "shell/control-names.h"
#include "tests/support/memory-window.h"

namespace controls = app::controls;

namespace {

class Selection : public ::testing::Test {
protected:
    void addRows(std::vector<int> const& states)
    {
        // Rows are appended in vector order, so states() later reads them back in that same order.
        for (int state : states)
            window.setRowCheckState(window.appendRow(), state);
    }

    std::vector<int> states()
    {
        std::vector<int> result;
        for (auto const& row : window.rows())
            result.push_back(row.checkState);
        return result;
    }

    // The toolkit changes the box, then runs the handler.
    void click(char const* box)
    {
        window.setChecked(box, !window.isChecked(box));
        // Only TickAllBox goes to onTickAllClick; any other box name goes to onInvertClick.
        if (std::string_view(box) == controls::TickAllBox)
            catalogue.onTickAllClick();
        else
            catalogue.onInvertClick();
    }

    app::MemoryWindow window;
    // Declared after window, so window is already constructed when it is passed in here.
    catalogue::Catalogue catalogue{window};
};

TEST_F(Selection, EmptyListOnlyUntickTheOtherBox)
{
    click(controls::TickAllBox);
    EXPECT_TRUE(window.isChecked(controls::TickAllBox));
    click(controls::InvertBox);
    EXPECT_TRUE(window.isChecked(controls::InvertBox));
    EXPECT_FALSE(window.isChecked(controls::TickAllBox));
    EXPECT_TRUE(window.rows().empty());
}

TEST_F(Selection, TickAllAndUntickingIt)
{
    addRows({0, 1, 0});
    window.setChecked(controls::InvertBox, true);
    click(controls::TickAllBox);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(window.isChecked(controls::InvertBox));
    click(controls::TickAllBox);  // unticked: the rows stay ticked
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(window.selectedRow(), -1);
}

TEST_F(Selection, InvertActsOnTickingOnlyAndLeavesOtherStates)
{
    addRows({1, 0, 2, 1});
    window.setChecked(controls::TickAllBox, true);
    click(controls::InvertBox);
    // Only states 0 and 1 swap and 2 is left alone: {1, 0, 2, 1} becomes {0, 1, 2, 0}, and the
    // third click, ticking the box again, swaps them back.
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(window.isChecked(controls::TickAllBox));
    click(controls::InvertBox);  // the second click unticks the box and changes nothing
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 2, 0}));
    click(controls::InvertBox);
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 2, 1}));
    EXPECT_EQ(window.selectedRow(), -1);
}

TEST_F(Selection, RowCheckSelectsTheRowAndKeepsItsState)
{
    addRows({1, 0, 1});
    // Checking row 1 selects that row but leaves every row's state as it was.
    catalogue.onRowCheck(1, 0);
    EXPECT_EQ(window.selectedRow(), 1);
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 1}));
}

}  // namespace
