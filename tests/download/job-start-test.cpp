// What a job takes at its start, and what an earlier job still unwinding may
// do to it: a stop followed at once by a start, and a listing started right
// after the start click.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "catalogue/catalogue.h"
#include "download/owner-lock.h"
#include "shell/control-names.h"
#include "shell/job-file.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using download::StartOutcome;

// Once armed, holds the first worker that calls in (a window step, or a
// read of the row count) until opened: a worker kept inside a window call,
// still running, while the test acts around it. The test's own thread, the
// window's, never waits here.
class GateWindow : public app::MemoryWindow {
public:
    void arm()
    {
        std::lock_guard lock(m_gateMutex);
        m_armed = true;
    }

    bool waitUntilHolding()
    {
        std::unique_lock lock(m_gateMutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_holding; });
    }

    void open()
    {
        std::lock_guard lock(m_gateMutex);
        m_opened = true;
        m_changed.notify_all();
    }

    void windowStep(std::function<void()> const& step) override
    {
        pass();
        MemoryWindow::windowStep(step);
    }

    int rowCount() override
    {
        pass();
        return MemoryWindow::rowCount();
    }

private:
    void pass()
    {
        std::unique_lock lock(m_gateMutex);
        auto const self = std::this_thread::get_id();
        if (self == m_windowThread || !m_armed)
            return;
        if (!m_holding) {
            m_holding = true;
            m_held = self;
            m_changed.notify_all();
        }
        if (self == m_held)
            m_changed.wait(lock, [&] { return m_opened; });
    }

    std::thread::id const m_windowThread = std::this_thread::get_id();
    std::mutex m_gateMutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_holding = false;
    bool m_opened = false;
    std::thread::id m_held;
};

class JobStartTest : public EngineTest {
protected:
    JobStartTest()
    {
        spring = addAlbum("501", "春天", NumberedPhotos("51", 3));
        autumn = addAlbum("701", "秋天", NumberedPhotos("71", 2));
        site.addUser({"dawei", "大伟", {"701"}});
        gate.setText(controls::SaveLocationBox, saveRoot.string());
        gate.setChecked(controls::BrowseModeBox, true);
        gate.setChecked(controls::MediumSizeRadio, true);
        addGateRow("春天", site.albumAddress("501"));
        // A job file naming a save location that is not there is not read.
        fs::create_directories(saveRoot);
    }

    void addGateRow(std::string const& title, std::string const& address)
    {
        int const row = gate.appendRow();
        gate.setCellText(row, 1, std::to_string(row + 1));
        gate.setCellText(row, 2, title);
        gate.setCellText(row, 5, address);
        gate.setRowCheckState(row, 1);
    }

    [[nodiscard]] int fetched(std::string const& id) const { return site.requestCount(mediumPath(id)); }

    FakeAlbum spring;
    FakeAlbum autumn;
    GateWindow gate;
};

// The stop button puts the buttons back at once, so the next job may start
// while the stopped worker still unwinds: that worker must leave the next
// job's file alone, whichever owner the next job is for.
TEST_F(JobStartTest, AJobStartedRightAfterAStopKeepsItsFileWhenTheStoppedWorkerEnds)
{
    for (bool const sameOwner : {true, false}) {
        SCOPED_TRACE(sameOwner ? "same owner" : "another owner");
        GateWindow gated;
        gated.setText(controls::SaveLocationBox, saveRoot.string());
        gated.setChecked(controls::BrowseModeBox, true);
        gated.setChecked(controls::MediumSizeRadio, true);
        int row = gated.appendRow();
        gated.setCellText(row, 1, "1");
        gated.setCellText(row, 2, "春天");
        gated.setCellText(row, 5, site.albumAddress("501"));
        gated.setRowCheckState(row, 1);
        app::ProgramState::instance().setSelection({site.userAddress(OwnerKey), OwnerKey, OwnerName});

        std::string const firstPage = "/photos/album/501/";
        site.hold(firstPage);
        download::DownloadJob job(gated);
        job.setRetryWait(0ms);
        ASSERT_EQ(job.start(download::RequestFromWindow(gated)), StartOutcome::Started);
        // Its file is written before the album's first page is asked for.
        ASSERT_TRUE(site.waitForHeld(firstPage));
        ASSERT_EQ(app::ReadJobFile(app::JobFilePath()).job.ownerKey, OwnerKey);
        // The worker's next gated call, once the page is read, is held.
        gated.arm();
        site.release(firstPage);
        ASSERT_TRUE(gated.waitUntilHolding());

        job.stop();
        EXPECT_TRUE(gated.isVisible(controls::StartButton));
        EXPECT_FALSE(fs::exists(app::JobFilePath())) << "the stop takes the stopped job's file with it";

        std::string nextPage = firstPage;
        std::string nextOwner = OwnerKey;
        if (!sameOwner) {
            nextPage = "/photos/album/701/";
            nextOwner = "dawei";
            app::ProgramState::instance().setSelection({site.userAddress("dawei"), "dawei", "大伟"});
            gated.clearRows();
            row = gated.appendRow();
            gated.setCellText(row, 1, "1");
            gated.setCellText(row, 2, "秋天");
            gated.setCellText(row, 5, site.albumAddress("701"));
            gated.setRowCheckState(row, 1);
        }
        site.hold(nextPage);
        ASSERT_EQ(job.start(download::RequestFromWindow(gated)), StartOutcome::Started) << "the stopped job of this gated is no other program";
        ASSERT_TRUE(site.waitForHeld(nextPage));
        auto const next = app::ReadJobFile(app::JobFilePath());
        ASSERT_EQ(next.outcome, app::JobFileRead::Outcome::Readable) << next.problem;
        EXPECT_EQ(next.job.ownerKey, nextOwner);

        // The stopped worker goes on to its end; the next job is closed, so
        // it leaves its file for a resume.
        gated.open();
        job.abandon();
        job.join();
        site.release(nextPage);
        auto const left = app::ReadJobFile(app::JobFilePath());
        ASSERT_EQ(left.outcome, app::JobFileRead::Outcome::Readable) << left.problem;
        EXPECT_EQ(left.job.ownerKey, nextOwner);
        EXPECT_EQ(left.job.runId, next.job.runId);
        EXPECT_EQ(download::RunningOwnerJob(OwnerKey), std::nullopt);
        EXPECT_EQ(download::RunningOwnerJob("dawei"), std::nullopt);
        app::RemoveJobFile(app::JobFilePath());
    }
}

// The rows are read with the owner, at the start click: a listing of another
// user started right after it changes neither the albums nor their folder.
TEST_F(JobStartTest, AListingStartedRightAfterTheStartClickDoesNotChangeTheJob)
{
    catalogue::Catalogue catalogue(gate);
    download::DownloadJob job(gate);
    job.setRetryWait(0ms);
    gate.arm();
    ASSERT_EQ(job.start(download::RequestFromWindow(gate)), StartOutcome::Started);
    ASSERT_TRUE(gate.waitUntilHolding());  // the worker, at its first window call

    gate.setText(controls::AddressBox, site.userAddress("dawei"));
    ASSERT_TRUE(catalogue.onGetAlbumsClick());
    catalogue.join();
    ASSERT_EQ(gate.rowCount(), 1);
    ASSERT_EQ(gate.cellText(0, 5), site.albumAddress("701"));
    EXPECT_EQ(app::ProgramState::instance().selection().ownerKey, "dawei");

    gate.open();
    job.join();
    EXPECT_TRUE(job.summary().ranToEnd);
    EXPECT_EQ(filesIn(albumFolder("春天3")), expectedFiles(spring.photos));
    for (auto const& photo : autumn.photos)
        EXPECT_EQ(fetched(photo.id), 0) << photo.id;
    EXPECT_FALSE(fs::exists(saveRoot / "大伟"));
    EXPECT_FALSE(fs::exists(albumFolder("秋天2")));
}

// A listing only stores its address and owner once it takes the list over:
// a job started while it still reads the owner's name takes the rows on show
// with their own owner and address.
TEST_F(JobStartTest, AJobStartedWhileAListingReadsItsOwnerTakesTheRowsOnShow)
{
    catalogue::Catalogue catalogue(gate);
    site.hold("/people/dawei");
    gate.setText(controls::AddressBox, site.userAddress("dawei"));
    ASSERT_TRUE(catalogue.onGetAlbumsClick());
    ASSERT_TRUE(site.waitForHeld("/people/dawei"));
    EXPECT_EQ(app::ProgramState::instance().selection().catalogueAddress, site.userAddress(OwnerKey));

    site.hold(mediumPath("511"));
    download::DownloadJob job(gate);
    job.setRetryWait(0ms);
    ASSERT_EQ(job.start(download::RequestFromWindow(gate)), StartOutcome::Started);
    ASSERT_TRUE(site.waitForHeld(mediumPath("511")));
    auto const running = app::ReadJobFile(app::JobFilePath());
    ASSERT_EQ(running.outcome, app::JobFileRead::Outcome::Readable) << running.problem;
    EXPECT_EQ(running.job.ownerKey, OwnerKey);
    EXPECT_EQ(running.job.catalogueAddress, site.userAddress(OwnerKey));
    ASSERT_EQ(running.job.albums.size(), 1u);
    EXPECT_EQ(running.job.albums[0].address, site.albumAddress("501"));

    job.abandon();
    site.release(mediumPath("511"));
    job.join();
    site.release("/people/dawei");
    catalogue.join();
    EXPECT_EQ(app::ProgramState::instance().selection().ownerKey, "dawei");
}

}  // namespace
}  // namespace engine_test
