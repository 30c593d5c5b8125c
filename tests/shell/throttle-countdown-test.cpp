// Two workers counting down on one status label: a listing and a download
// job may both be made to wait by the site at the same time.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/job-control.h"
#include "shell/control-names.h"
#include "shell/controlled-window.h"
#include "shell/throttle-countdown.h"
#include "tests/support/memory-window.h"

namespace controls = app::controls;

namespace {

using namespace std::chrono_literals;

bool Eventually(auto condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Which countdown wrote the label, by the seconds it shows.
bool Shows(app::MemoryWindow& window, std::string const& seconds)
{
    return window.text(controls::StatusLabel) == "网站限制访问，" + seconds + "秒后自动继续";
}

TEST(ThrottleCountdown, TheNewestShowsAndTheLastOutLeavesTheLabelEmpty)
{
    app::MemoryWindow window;
    window.setText(controls::StatusLabel, "正在获取相册");
    net::JobControl listing;
    net::JobControl job;
    listing.pause();
    job.pause();
    // Ticks of 10 ms: the listing counts 500 ticks, the job 9000.
    std::thread first([&] { app::ThrottleCountdown(window, listing, controls::StatusLabel, 5s, 10ms); });
    ASSERT_TRUE(Eventually([&] { return window.text(controls::StatusLabel).starts_with("网站限制访问，4"); }));
    std::thread second([&] { app::ThrottleCountdown(window, job, controls::StatusLabel, 90s, 10ms); });
    ASSERT_TRUE(Eventually([&] { return window.text(controls::StatusLabel).starts_with("网站限制访问，8"); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(window.text(controls::StatusLabel).starts_with("网站限制访问，8")) << "the older countdown keeps off the label";

    // The job's countdown ends first: the listing's takes the label again,
    // and does not bring back a text of the job's.
    job.resume();
    second.join();
    ASSERT_TRUE(Eventually([&] { return window.text(controls::StatusLabel).starts_with("网站限制访问，") &&
                                        !window.text(controls::StatusLabel).starts_with("网站限制访问，8"); }));
    listing.resume();
    first.join();
    EXPECT_EQ(window.text(controls::StatusLabel), "") << "the last one out leaves the label empty";
    EXPECT_FALSE(Shows(window, "0"));
}

TEST(ThrottleCountdown, AStopHandlerClearsTheCountdownWhoeverLetsGoFirst)
{
    for (bool const workerFirst : {true, false}) {
        SCOPED_TRACE(workerFirst ? "worker lets go first" : "handler lets go first");
        app::MemoryWindow window;
        net::JobControl control;
        control.pause();
        // The worker writes through the view the program gives it: once the
        // stop handler's step has run, none of its writes lands.
        std::thread worker([&] {
            app::ControlledWindow view(window, control, app::ControlledWindow::OnPause::Write);
            app::ThrottleCountdown(view, control, controls::StatusLabel, 60s, 10ms);
        });
        ASSERT_TRUE(Eventually([&] { return window.text(controls::StatusLabel).starts_with("网站限制访问，"); }));
        // The stop handler, as one window step.
        window.windowStep([&] {
            control.stop();
            if (workerFirst)
                std::this_thread::sleep_for(50ms);  // the worker wakes and lets go meanwhile
            app::ReleaseCountdownLabel(window, controls::StatusLabel, control);
        });
        worker.join();
        EXPECT_EQ(window.text(controls::StatusLabel), "");
    }
}

}  // namespace
