// A stop or pause pressed while the worker is in the middle of a window
// write: once the handler has returned, no write of that job may land (a
// late write could hide every button or leave a countdown on show), and
// after a pause nothing shows until continue.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "shell/control-names.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// Holds the worker's first write to `trigger` for a moment while another
// thread runs the handler, then counts the worker's writes that land after
// the handler has returned.
class RacingWindow : public app::MemoryWindow {
public:
    std::string trigger;
    std::function<void()> handler;
    std::atomic<bool> handlerReturned{false};
    std::atomic<bool> counting{true};
    std::atomic<int> lateWrites{0};

    ~RacingWindow() override
    {
        if (m_racer.joinable())
            m_racer.join();
    }

    void setText(std::string_view control, std::string const& text) override
    {
        race(control);
        MemoryWindow::setText(control, text);
    }
    void setVisible(std::string_view control, bool visible) override
    {
        race(control);
        MemoryWindow::setVisible(control, visible);
    }
    void setProgressPosition(std::string_view control, int position) override
    {
        race(control);
        MemoryWindow::setProgressPosition(control, position);
    }
    void appendLog(std::string const& entry) override
    {
        race(controls::LogBox);
        MemoryWindow::appendLog(entry);
    }

private:
    void race(std::string_view control)
    {
        auto const self = std::this_thread::get_id();
        if (control == trigger && !m_fired.exchange(true)) {
            m_worker = self;
            m_racer = std::thread([this] {
                handler();
                handlerReturned = true;
            });
            // The handler is pressed now; give it every chance to finish
            // before this write goes on.
            std::this_thread::sleep_for(150ms);
        }
        if (m_fired && self == m_worker && handlerReturned && counting)
            ++lateWrites;
    }

    std::atomic<bool> m_fired{false};
    std::thread::id m_worker;
    std::thread m_racer;
};

TEST_F(EngineTest, NoWriteOfTheJobLandsAfterStopOrPauseReturns)
{
    struct Case {
        char const* trigger;
        bool stop;  // else pause
    };
    for (Case const& race : {Case{controls::CurrentAlbumLabel, true}, Case{controls::ProgressBar, true},
                             Case{controls::CurrentAlbumLabel, false}, Case{controls::ProgressBar, false}}) {
        SCOPED_TRACE(std::string(race.trigger) + (race.stop ? " stop" : " pause"));
        static int round = 0;
        std::string const id = "95" + std::to_string(++round);
        auto const album = addAlbum(id, "赛" + id, NumberedPhotos(id, 3));

        RacingWindow racing;
        racing.setText(controls::SaveLocationBox, saveRoot.string());
        racing.setChecked(controls::BrowseModeBox, true);
        racing.setChecked(controls::MediumSizeRadio, true);
        int const row = racing.appendRow();
        racing.setCellText(row, 1, "1");
        racing.setCellText(row, 2, "赛" + id);
        racing.setCellText(row, 5, site.albumAddress(id));
        racing.setRowCheckState(row, 1);
        racing.trigger = race.trigger;

        download::DownloadJob job(racing);
        job.setRetryWait(0ms);
        job.setThrottleTiming(shortThrottle);
        racing.handler = [&] { race.stop ? job.stop() : job.pause(); };
        job.start(download::RequestFromWindow(racing));
        for (int i = 0; i < 100 && !racing.handlerReturned; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(racing.handlerReturned);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(racing.lateWrites, 0);
        if (race.stop) {
            EXPECT_TRUE(racing.isVisible(controls::StartButton)) << "the buttons are idle after the stop";
            EXPECT_FALSE(racing.isVisible(controls::StopButton));
        } else {
            EXPECT_TRUE(racing.isVisible(controls::ContinueButton));
            racing.counting = false;
            job.resume();
        }
        job.join();
        if (!race.stop) {
            EXPECT_EQ(filesIn(albumFolder("赛" + id + "3")), expectedFiles(album.photos));
        }
    }
}

// A worker that ends by a fault puts the buttons back and says so once.
TEST_F(EngineTest, AWorkerEndingByAFaultLeavesTheButtonsIdle)
{
    class Faulty : public app::MemoryWindow {
    public:
        // The worker's first word on the album.
        void appendLog(std::string const& entry) override
        {
            if (entry.starts_with("准备下载相册"))
                throw std::runtime_error("存储空间不足");
            MemoryWindow::appendLog(entry);
        }
    } faulty;
    addAlbum("961", "错", NumberedPhotos("961", 2));
    faulty.setChecked(controls::BrowseModeBox, true);
    faulty.setChecked(controls::MediumSizeRadio, true);
    int const row = faulty.appendRow();
    faulty.setCellText(row, 1, "1");
    faulty.setCellText(row, 2, "错");
    faulty.setCellText(row, 5, site.albumAddress("961"));
    faulty.setRowCheckState(row, 1);

    download::DownloadJob job(faulty);
    job.setRetryWait(0ms);
    job.start(download::RequestFromWindow(faulty));
    job.join();
    EXPECT_FALSE(job.isRunning());
    EXPECT_TRUE(faulty.isVisible(controls::StartButton));
    EXPECT_FALSE(faulty.isVisible(controls::PauseButton));
    EXPECT_FALSE(faulty.isVisible(controls::StopButton));
    auto const log = faulty.log();
    EXPECT_NE(log.find("下载意外中断（存储空间不足）"), std::string::npos) << log;
    // And a new job can start.
    job.start(download::RequestFromWindow(faulty));
    job.join();
    EXPECT_TRUE(faulty.isVisible(controls::StartButton));
}

}  // namespace
}  // namespace engine_test
