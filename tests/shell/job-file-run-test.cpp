// The run a job file belongs to: only that run removes the file, and a file
// written before runs were told apart still reads as before.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shell/job-file.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

class JobFileRunTest : public ::testing::Test {
protected:
    JobFileRunTest()
    {
        // The save folder has to exist, because a job whose save location is gone reads back as
        // Unreadable.
        fs::create_directories(save);
        job.ownerKey = "xiaoming";
        job.ownerName = "小明";
        job.saveLocation = save.string();
        // One waiting album with no counts is enough here; only the run id changes between tests.
        job.albums = {{"1", "春天", "http://site.test/photos/album/1/", "0", app::AlbumState::Waiting, {}}};
    }

    testing_support::Sandbox sandbox;
    fs::path save = sandbox.root() / "保存";
    std::string path = (sandbox.root() / "job.json").string();
    app::SavedJob job;
};

TEST_F(JobFileRunTest, OnlyTheRunThatWroteTheFileRemovesIt)
{
    // The file is written with this run's id, and reading must give the same id back before any
    // removal is tried.
    job.runId = app::NewRunId();
    ASSERT_TRUE(app::WriteJobFile(path, job));
    auto const read = app::ReadJobFile(path);
    ASSERT_EQ(read.outcome, app::JobFileRead::Outcome::Readable) << read.problem;
    EXPECT_EQ(read.job.runId, job.runId);

    // Neither a fresh run id nor the empty one matches the stored id, so the file stays for both.
    for (std::string const& other : {app::NewRunId(), std::string()}) {
        app::RemoveJobFileOfRun(path, other);
        EXPECT_TRUE(fs::exists(path)) << "run '" << other << "'";
    }
    app::RemoveJobFileOfRun(path, job.runId);
    EXPECT_FALSE(fs::exists(path));
    app::RemoveJobFileOfRun(path, job.runId);  // gone already: nothing happens
}

TEST_F(JobFileRunTest, AFileWithoutARunReadsAsBeforeAndNoRunRemovesIt)
{
    ASSERT_TRUE(app::WriteJobFile(path, job));
    // An empty runId writes no "run" key, and reading a file without one gives an empty runId,
    // which no new run id matches.
    EXPECT_EQ(app::JobFileText(job).find("\"run\""), std::string::npos);
    auto const read = app::ReadJobFile(path);
    ASSERT_EQ(read.outcome, app::JobFileRead::Outcome::Readable) << read.problem;
    EXPECT_EQ(read.job.runId, "");
    app::RemoveJobFileOfRun(path, app::NewRunId());
    EXPECT_TRUE(fs::exists(path));
}

TEST(RunId, NoTwoRunsShareOne)
{
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i)
        ids.insert(app::NewRunId());
    // A thousand ids go into a set; any repeat would leave it with fewer than 1000.
    EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
