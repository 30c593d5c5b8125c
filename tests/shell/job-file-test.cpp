// The job file: written whole, read back the same, and a damaged one is
// set aside and never acted on.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shell/job-file.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// The job is built to be hard to write: a quote in the owner name, a slash, tab and line break in
// titles, an empty title, and all three album states.
class JobFileTest : public ::testing::Test {
protected:
    JobFileTest()
    {
        fs::create_directories(save);
        job.catalogueAddress = "http://site.test/people/xiaoming/";
        job.ownerKey = "xiaoming";
        job.ownerName = "小明 \"引号\"";
        job.browseMode = false;
        job.fullSize = true;
        job.recordSetting = "1";
        job.dateWindow = true;
        job.windowStart = {2019, 1, 2, 3, 4, 5};
        job.windowEnd = {2020, 12, 31, 23, 59, 59};
        job.politeDelaySeconds = 3;
        job.photosAtOnce = 4;
        job.saveLocation = save.string();
        // Only the Done album carries PhotoCounts; the others carry none, and reading back must
        // keep that absence.
        job.albums = {{"1", "春天/夏天", "http://site.test/photos/album/1/", "12", app::AlbumState::Done,
                       app::PhotoCounts{12, 10, 1, 1}},
                      {"3", "秋天\t\n", "http://site.test/photos/album/3/", "0", app::AlbumState::Running, {}},
                      {"4", "", "http://site.test/photos/album/4/", "0", app::AlbumState::Waiting, {}}};
    }

    // Binary mode puts the bytes on disk unchanged, so a damaged text can be placed where
    // WriteJobFile would never produce it.
    void writeRaw(std::string const& text) const { std::ofstream(path, std::ios::binary) << text; }

    testing_support::Sandbox sandbox;
    fs::path save = sandbox.root() / "保存";
    std::string path = (sandbox.root() / "job.json").string();
    app::SavedJob job;
};

TEST_F(JobFileTest, ReadsBackWhatWasWritten)
{
    ASSERT_TRUE(app::WriteJobFile(path, job));
    auto const read = app::ReadJobFile(path);
    ASSERT_EQ(read.outcome, app::JobFileRead::Outcome::Readable) << read.problem;
    // Comparing the text of both jobs checks every field at once; the lines after it pick out the
    // awkward ones.
    EXPECT_EQ(app::JobFileText(read.job), app::JobFileText(job));
    EXPECT_EQ(read.job.ownerName, job.ownerName);
    EXPECT_EQ(read.job.albums[1].title, "秋天\t\n");
    ASSERT_TRUE(read.job.albums[0].account.has_value());
    EXPECT_EQ(read.job.albums[0].account->skipped, 1);
    EXPECT_FALSE(read.job.albums[1].account.has_value());
    // One of the three albums is Done.
    EXPECT_EQ(read.job.albumsDone(), 1);
    EXPECT_EQ(read.job.photosAtOnce, 4);
    EXPECT_EQ(read.job.windowEnd.second, 59);
}

TEST_F(JobFileTest, NoFileIsMissingNotDamaged)
{
    EXPECT_EQ(app::ReadJobFile(path).outcome, app::JobFileRead::Outcome::Missing);
}

TEST_F(JobFileTest, EveryDamagedFileIsUnreadableAndSetAside)
{
    std::string const whole = app::JobFileText(job);
    std::string otherVersion = whole;
    // Replaces the 12 characters of "version": 1, so it depends on the writer putting exactly one
    // space after the colon.
    otherVersion.replace(otherVersion.find("\"version\": 1"), 12, "\"version\": 2");
    std::string badState = whole;
    // "done" is 6 characters with its quotes; "half" names no album state.
    badState.replace(badState.find("\"done\""), 6, "\"half\"");
    struct Case {
        char const* what;
        std::string text;
        // The text stays whole and valid; only the save folder is removed after writing, so that
        // alone must make the file unreadable.
        bool removeSave = false;
    };
    for (Case const& damaged : {Case{"cut short", whole.substr(0, whole.size() / 2)}, Case{"not JSON", "上次的下载"},
                                Case{"empty", ""}, Case{"another version", otherVersion},
                                Case{"an unknown album state", badState}, Case{"a JSON list", "[1, 2]"},
                                Case{"a save location that is gone", whole, true}}) {
        SCOPED_TRACE(damaged.what);
        // Made again each round, so only the case that asks for it runs without the folder.
        fs::create_directories(save);
        writeRaw(damaged.text);
        if (damaged.removeSave)
            fs::remove_all(save);
        auto const read = app::ReadJobFile(path);
        EXPECT_EQ(read.outcome, app::JobFileRead::Outcome::Unreadable);
        EXPECT_FALSE(read.problem.empty());
        // SetAsideJobFile moves the damaged file to a returned name beginning with the job path
        // and ".bad-", freeing the job path; the bytes must arrive unchanged.
        std::string const aside = app::SetAsideJobFile(path);
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(aside.starts_with(path + ".bad-"));
        EXPECT_FALSE(fs::exists(path));
        std::ifstream kept(aside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged.text) << "set aside as it was";
    }
}

}  // namespace
