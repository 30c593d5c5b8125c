// How long the window's event loop is kept from its timers while a job
// fetches four photos at once through the real window: a 10 ms timer notes
// how late each of its ticks comes, from the job's start to its end, beside
// the same window idle for as long (the baseline).
// Usage: bench-window [photos, default 600] (needs a display: Xvfb is fine)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include "gui/main-window.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "shell/settings-file.h"
#include "shell/settings-keys.h"
#include "shell/window.h"
#include "tests/support/fake-site.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds past the 10 ms period: the largest and the 99th-percentile gap, and how many ticks
// were seen; all stay 0 when no tick came.
struct Lateness {
    double worst = 0;
    double p99 = 0;
    std::size_t ticks = 0;
};

// Ticks a 10 ms timer until `done` says so; how late each tick came.
Lateness measure(std::function<bool()> const& done)
{
    std::vector<double> late;
    QTimer timer;
    // A precise timer keeps the timer's own allowed slack out of the lateness.
    timer.setTimerType(Qt::PreciseTimer);
    // The first tick's gap counts from just before the timer starts.
    auto last = Clock::now();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto const now = Clock::now();
        // Each gap less the 10 ms period, never below 0: ticks 23 ms apart record 13, ticks 9 ms
        // apart record 0.
        late.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 10.0));
        last = now;
    });
    timer.start(10);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    timer.stop();
    std::sort(late.begin(), late.end());
    Lateness result;
    result.ticks = late.size();
    if (!late.empty()) {
        result.worst = late.back();
        // The index is capped at the last entry: 250 ticks give min(249, 247) = 247; 50 ticks give
        // 49, the worst tick.
        result.p99 = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that atoi cannot read gives 0, raised to 1 photo.
    int const photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    // mkdtemp rewrites the XXXXXX in place, so `scratch` then names the new directory.
    char scratch[] = "/tmp/tervala-bench-window-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return 1;
    // Set before the application object exists, so paths built from these variables later point
    // under the scratch directory.
    setenv("XDG_DATA_HOME", (std::string(scratch) + "/xdg").c_str(), 1);
    setenv("HOME", (std::string(scratch) + "/home").c_str(), 1);
    QApplication application(argc, argv);

    testing_support::FakeSite site(5);
    // Every picture answer is held 20 ms, as the printout says.
    site.delayPictures(std::chrono::milliseconds(20));
    site.addAlbum({"901", "far", testing_support::NumberedPhotos("9", photos, 30720), {}, {}});
    site.addUser({"bench", "bench", {"901"}});
    app::ProgramState::instance().setSite(site.siteConfig());
    // Four photos at once, the -j4 of the printout.
    app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::PhotosAtOnceKey, "4");

    // Every desktop hook does nothing or returns an empty string or false.
    app::qt::MainWindow::Desktop desktop{[](QString const&) {}, [](QString const&) {},
                                         [](QString const&, QString const&) { return QString(); },
                                         [](app::Window&, net::JobControl&) {}, [](QString const&) { return false; },
                                         [](QString const&) {}};
    app::qt::MainWindow window(desktop);
    window.show();
    window.findChild<QLineEdit*>(QString::fromUtf8(app::controls::AddressBox))->setText(QString::fromStdString(site.userAddress("bench")));
    window.findChild<QLineEdit*>(QString::fromUtf8(app::controls::SaveLocationBox))
        ->setText(QString::fromStdString(std::string(scratch) + "/saved"));
    window.tabs()->setCurrentIndex(1);
    window.findChild<QAbstractButton*>(QString::fromUtf8(app::controls::GetAlbumsButton))->click();
    // This measure only runs the event loop until the listing has ended with its one row; its
    // result is dropped.
    measure([&] { return window.isIdle() && window.window().rowCount() == 1; });

    auto const started = Clock::now();
    window.findChild<QAbstractButton*>(QString::fromUtf8(app::controls::StartButton))->click();
    // The busy figures run from the start click until the window reports idle.
    Lateness const busy = measure([&] { return window.isIdle(); });
    auto const took = Clock::now() - started;
    // The baseline ends once twice the job's time has passed since its start: a 12 s job gives
    // about 12 s more of idle ticks.
    Lateness const idle = measure([&] { return Clock::now() - started > took * 2; });

    std::printf("window: a -j4 job of %d photos (20 ms each) through the window, a 10 ms timer\n", photos);
    std::printf("  idle window (baseline)   worst %6.1f ms late, 99th percentile %5.1f ms (%zu ticks)\n", idle.worst,
                idle.p99, idle.ticks);
    std::printf("  during the job           worst %6.1f ms late, 99th percentile %5.1f ms (%zu ticks)  goal < 50 ms\n",
                busy.worst, busy.p99, busy.ticks);
    window.close();
    // The saved photos and the settings directories go with the scratch directory.
    std::filesystem::remove_all(scratch);
    return 0;
}
