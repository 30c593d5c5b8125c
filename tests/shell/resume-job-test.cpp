// A saved job put back on show before it goes on: the window looks as if
// the job's owner had been listed here.
#include <gtest/gtest.h>

#include "shell/control-names.h"
#include "shell/job-file.h"
#include "shell/program-state.h"
#include "shell/resume-job.h"
#include "tests/support/memory-window.h"

namespace {

namespace controls = app::controls;

// Three albums, one per state: Done with 41 photos counted, Running with a stored count of "0",
// Waiting with an empty one.
app::SavedJob TwoAlbumsOneDone()
{
    app::SavedJob job;
    job.catalogueAddress = "http://site.test/people/xiaoming/";
    job.ownerKey = "xiaoming";
    job.ownerName = "小明";
    job.browseMode = false;
    job.fullSize = true;
    job.saveLocation = "/tmp/相册";
    job.albums = {{"1", "春天", "http://site.test/photos/album/1/", "41", app::AlbumState::Done,
                   app::PhotoCounts{41, 41, 0, 0}},
                  {"3", "秋天", "http://site.test/photos/album/3/", "0", app::AlbumState::Running, {}},
                  {"4", "冬天", "http://site.test/photos/album/4/", "", app::AlbumState::Waiting, {}}};
    return job;
}

TEST(ResumeJob, TheWindowShowsTheJobAsAListingOfItsOwner)
{
    // MemoryWindow keeps controls in memory; the widths and the stray row below stand for what a
    // listing with covers left, which ApplySavedJob must clear.
    app::MemoryWindow window;
    // What an earlier listing with covers left.
    window.setColumnWidth(controls::CoverColumn, 100);
    window.setColumnWidth(controls::AddressColumn, 150);
    window.setCellText(window.appendRow(), controls::PhotoCountColumn, "99");

    app::SavedJob const job = TwoAlbumsOneDone();
    app::ApplySavedJob(window, job);

    EXPECT_EQ(window.text(controls::AddressBox), job.catalogueAddress);
    // ApplySavedJob also sets the selection held by the ProgramState singleton, not only the
    // window.
    auto const selection = app::ProgramState::instance().selection();
    EXPECT_EQ(selection.catalogueAddress, job.catalogueAddress);
    EXPECT_EQ(selection.ownerKey, "xiaoming");
    EXPECT_EQ(selection.ownerName, "小明");

    // Cover, address, question and password columns are hidden at width 0, and the photo count
    // column goes back to its standard width.
    EXPECT_EQ(window.columnWidth(controls::CoverColumn), 0);
    EXPECT_EQ(window.columnWidth(controls::PhotoCountColumn), controls::PhotoCountWidth);
    for (int column : {controls::AddressColumn, controls::QuestionColumn, controls::PasswordColumn})
        EXPECT_EQ(window.columnWidth(column), 0) << column;

    auto const rows = window.rows();
    // Three rows, one per album: the row written before the call is gone.
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        char const* number;
        char const* title;
        char const* count;  // "-": the cell is never written
        int checkState;
    };
    // Only the Done album shows its count and has check state 0; the Running and Waiting albums
    // get 1, and their count cells stay unwritten though one stores "0".
    Expected const expected[] = {{"1", "春天", "41", 0}, {"3", "秋天", "-", 1}, {"4", "冬天", "-", 1}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto const& cells = rows[i].cells;
        EXPECT_EQ(cells.at(controls::NumberColumn), expected[i].number);
        EXPECT_EQ(cells.at(controls::TitleColumn), expected[i].title);
        EXPECT_EQ(cells.at(controls::AddressColumn), job.albums[i].address);
        std::string const count = cells.count(controls::PhotoCountColumn) ? cells.at(controls::PhotoCountColumn) : "-";
        EXPECT_EQ(count, expected[i].count) << i;
        EXPECT_EQ(rows[i].checkState, expected[i].checkState) << i;
        EXPECT_TRUE(rows[i].images.empty());
    }

    EXPECT_FALSE(window.isChecked(controls::BrowseModeBox));
    // browseMode false shows as the API box, and fullSize true as the full-size radio.
    EXPECT_TRUE(window.isChecked(controls::ApiModeBox));
    EXPECT_TRUE(window.isChecked(controls::FullSizeRadio));
    EXPECT_FALSE(window.isChecked(controls::MediumSizeRadio));
    EXPECT_EQ(window.text(controls::SaveLocationBox), job.saveLocation);
}

}  // namespace
