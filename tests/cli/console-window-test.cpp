// The console window's live progress line, its one line on stderr when the
// job starts waiting for the site where no live line can count down, and its
// line when the site asks for a verification.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/job-control.h"
#include "cli/console-window.h"
#include "shell/control-names.h"
#include "shell/controlled-window.h"
#include "tests/support/memory-window.h"
#include "tests/support/progress-contract.h"

namespace controls = app::controls;

namespace {

// Flushes first so everything the window has buffered reaches the file, then rewinds and reads
// every byte to EOF. Bytes pass through char unchanged, so UTF-8 text compares equal to the
// literals. Reading to EOF leaves the position at the end, so the window's later writes append
// after what was read, which lets the live-line test read stderr partway through a run.
std::string contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

TEST(ConsoleWindowTest, ACountdownWithoutAProgressLineGetsOneLineEachTime)
{
    // Runs once with the fourth constructor argument true and once false; with false, the expected
    // stderr is empty, so no countdown line is written at all.
    for (bool const lines : {true, false}) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        {
            // The window lives in its own block so that its destructor has run, and written
            // whatever it writes then, before the files are read.
            app::console::ConsoleWindow window(out, err, false, lines);
            // A plain status text between countdown texts ends the wait, so the countdown that
            // follows counts as a new one and gets a line of its own.
            window.setText(controls::StatusLabel, "3/1");
            window.setText(controls::StatusLabel, "网站限制访问，3秒后自动继续");
            window.setText(controls::StatusLabel, "网站限制访问，2秒后自动继续");
            window.setText(controls::StatusLabel, "网站限制访问，1秒后自动继续");
            window.setText(controls::StatusLabel, "3/1");
            window.setText(controls::StatusLabel, "网站限制访问，6秒后自动继续");
        }
        // Only the first text of each wait is told: 3 gets a line, 2 and 1 do not, and 6 comes
        // after the "3/1" text, so it gets one. The expected stderr has no escapes, because the
        // third argument false means no live line.
        EXPECT_EQ(contents(err), lines ? "tervala-cli: 网站限制访问，3秒后自动继续\n"
                                         "tervala-cli: 网站限制访问，6秒后自动继续\n"
                                       : "");
        // Status text never reaches stdout, whichever way the countdown lines are set.
        EXPECT_EQ(contents(out), "");
        std::fclose(out);
        std::fclose(err);
    }
}

// A job's countdown comes by its events; the label it also writes is not
// told a second time.
TEST(ConsoleWindowTest, AJobsCountdownWithoutAProgressLineGetsOneLineEachTime)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    {
        // No fourth argument is given, and the expected stderr still holds countdown lines, so the
        // default behaves like true.
        app::console::ConsoleWindow window(out, err, false);
        window.jobStart({1});
        for (long long const seconds : {3, 2, 1}) {
            // Both the label and the countdown event change every second, yet only one line for 3
            // is expected, so the window does not report the same wait twice.
            window.setText(controls::StatusLabel, "网站限制访问，" + std::to_string(seconds) + "秒后自动继续");
            window.countdown({seconds});
        }
        // The label is emptied before the 6-second countdown, and the 6-second line is still
        // expected, so the line's text comes from the event's seconds and not from the label.
        window.setText(controls::StatusLabel, "");
        window.countdownEnd();
        window.countdown({6});
        window.countdownEnd();
        window.jobEnd({true});
    }
    EXPECT_EQ(contents(err), "tervala-cli: 网站限制访问，3秒后自动继续\n"
                             "tervala-cli: 网站限制访问，6秒后自动继续\n");
    EXPECT_EQ(contents(out), "");
    std::fclose(out);
    std::fclose(err);
}

// Counts matches that do not overlap: each search resumes just past the previous match, so "aa"
// occurs 2 times in "aaaa", not 3.
std::size_t occurrences(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What a job tells the window and its events, in its order, on a clock the
// test steps.
TEST(ConsoleWindowTest, TheLiveLineFollowsTheJobAtMostTenTimesASecond)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    using namespace std::chrono_literals;
    // The window reads only this stepped clock, so every draw and rate below follows the now +=
    // steps. The job starts at 1000 s and the album at 1001 s.
    auto now = app::console::ProgressClock::time_point{} + 1000s;
    std::string afterBurst;
    std::string afterSecond;
    std::string waiting;
    {
        // Third argument true: a live line is drawn on stderr. Each draw begins with "\r\033[K",
        // which returns to the line's start and erases it.
        app::console::ConsoleWindow window(out, err, true);
        window.setClock([&now] { return now; });
        // Before any job, the live line shows the status text itself, as the first expectation
        // below checks.
        window.setText(controls::StatusLabel, "温馨提示：相册列表获取完毕");
        // The listing's own count on the bar, then the job starts.
        window.setProgressMaximum(controls::ProgressBar, 4);
        // The listing's 4/4 on the bar is never drawn ("4/4" must not appear). Before the album's
        // own progress, the line shows 0/0 0% with dashes for the rate and the time left.
        window.setProgressPosition(controls::ProgressBar, 4);
        window.setText(controls::AlbumCountLabel, "总共需下载[2]个相册");
        window.jobStart({2});
        now += 1s;
        window.setText(controls::CurrentAlbumLabel, "下载到第[1]个相册");
        window.albumNumber({1, 2});
        window.setProgressPosition(controls::ProgressBar, 0);
        window.setProgressMaximum(controls::ProgressBar, 37);
        // The album's title and its count of 37 arrive here; from now on the line reads "相册 1/2 夏天
        // [...".
        window.albumBegin({"夏天", 37});
        window.appendLog("准备下载相册《夏天》\r\n\r\n");
        // A burst of photos within a tenth of a second: one draw, not two a photo.
        for (int photo = 1; photo <= 10; ++photo) {
            // Ten steps of 9 ms make 90 ms, inside one tenth of a second, so at most three draws
            // of the album's line are allowed: the album's start plus the throttled updates.
            now += 9ms;
            window.setProgressPosition(controls::ProgressBar, photo);
            window.setText(controls::PercentLabel, std::to_string(photo * 100 / 37) + "%");
            // These labels are set as a window would set them, but the line is built from the
            // events: "37/20" is never expected to appear on stderr.
            window.setText(controls::PhotoCounterLabel, "37/" + std::to_string(photo));
            window.progress({photo, 37});
        }
        afterBurst = contents(err);
        now += 1s;
        // Twenty photos done at 1002.09 s, 1.09 s after the album began at 1001 s: 20 / 1.09 ≈
        // 18.3 photos a second. Integer 2000/37 gives 54%. The 17 photos left take about 0.93 s,
        // which is shown as 00:01.
        window.progress({20, 37});
        afterSecond = contents(err);
        now += 1s;
        window.setText(controls::StatusLabel, "网站限制访问，30秒后自动继续");
        // While waiting, the rate and the time left give way to "等待 00:30": the line keeps 20/37
        // 54% and drops "张/秒".
        window.countdown({30});
        waiting = contents(err);
        now += 1s;
        window.setText(controls::StatusLabel, "");
        window.countdownEnd();
        // The album's last photo and its end in the same instant: drawn.
        window.progress({37, 37});
        window.albumEnd({"夏天", {}, true});
        window.appendLog("---完成相册《夏天》下载\r\n\r\n");
        // The next album: not under the last one's title.
        now += 1s;
        window.setText(controls::CurrentAlbumLabel, "下载到第[2]个相册");
        // The next album's number arrives before its title, so the line shows "相册 2/2 [" and must
        // not keep the last album's title.
        window.albumNumber({2, 2});
    }
    std::string const lines = contents(err);
    // Listing: its status; then the album's own line.
    EXPECT_TRUE(lines.starts_with("\r\033[K温馨提示：相册列表获取完毕\r\033[K")) << lines;
    EXPECT_NE(lines.find("] 0/0 0% -- 张/秒 剩余 --:--\r"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("4/4"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\r\033[K相册 1/2 夏天 ["), std::string::npos) << lines;
    EXPECT_LE(occurrences(afterBurst, "\r\033[K相册 1/2 夏天 ["), 3u) << afterBurst;
    std::string const rated = afterSecond.substr(afterSecond.rfind("\r\033[K"));
    EXPECT_TRUE(rated.starts_with("\r\033[K相册 1/2 夏天 [")) << rated;
    EXPECT_TRUE(rated.ends_with("] 20/37 54% 18.3 张/秒 剩余 00:01")) << rated;
    std::string const counting = waiting.substr(waiting.rfind("\r\033[K"));
    EXPECT_TRUE(counting.ends_with("] 20/37 54% 等待 00:30")) << counting;
    EXPECT_EQ(counting.find("张/秒"), std::string::npos) << counting;
    EXPECT_NE(lines.find("] 37/37 100% "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("37/20"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\r\033[K相册 2/2 ["), std::string::npos) << lines;
    EXPECT_EQ(lines.find("相册 2/2 夏天"), std::string::npos) << lines;
    EXPECT_TRUE(lines.ends_with("\r\033[K")) << lines;  // erased at the end
    // Only the log reaches stdout, and each "\r\n" in it becomes "\n".
    EXPECT_EQ(contents(out), "准备下载相册《夏天》\n\n---完成相册《夏天》下载\n\n");
    std::fclose(out);
    std::fclose(err);
}

TEST(ConsoleWindowTest, PageTextInEntriesLabelsAndBoxesCannotDriveTheTerminal)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    {
        app::console::ConsoleWindow window(out, err, true);
        // The log keeps its line ends as "\n", drops the ESC byte so that "[2J" stays as plain
        // text, and turns the lone CR into a space ("伪 造").
        window.appendLog("开始下载相册：\x1b[2J伪\r造\r\n\r\n");
        // On the live line the status drops its ESC and its newline becomes a space, giving "列表[1A
        // ".
        window.setText(controls::StatusLabel, "列表\x1b[1A\n");
        window.albumNumber({1, 1});
        // In the album title on the live line, the ESC, the BEL and the CR each become a space, so
        // the expected text is "坏 ]0;x 标 题".
        window.albumBegin({"坏\x1b]0;x\a标\r题", 0});
        window.appendLog("准备下载相册《坏\x1b]0;x\a标\r题》\r\n\r\n");
        // A message box goes to stderr as one line ending in "\n", with its ESC and BEL dropped.
        window.messageBox("坏\x1b]0;title\a标题");
    }
    EXPECT_NE(contents(out).find("开始下载相册：[2J伪 造\n\n"), std::string::npos);
    std::string const lines = contents(err);
    EXPECT_NE(lines.find("\r\033[K列表[1A \r"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\r\033[K相册 1/1 坏 ]0;x 标 题 ["), std::string::npos) << lines;
    EXPECT_NE(lines.find("坏]0;title标题\n"), std::string::npos) << lines;
    // The only escapes left are the live line's own.
    std::string rest = lines;
    // Removes every 4-byte "\r\033[K" that the live line draws itself; any ESC or BEL left after
    // that would have come from page text.
    for (std::size_t at = rest.find("\r\033[K"); at != std::string::npos; at = rest.find("\r\033[K"))
        rest.erase(at, 4);
    EXPECT_EQ(rest.find('\033'), std::string::npos) << lines;
    EXPECT_EQ(rest.find('\a'), std::string::npos) << lines;
    std::fclose(out);
    std::fclose(err);
}

// The site asks for a verification: the user must act, so the line comes
// even without a live line or countdown lines (-q), once per address, made
// safe for the terminal; the hook (the --json event) follows each line.
TEST(ConsoleWindowTest, AVerificationOfferIsOneLinePerAddressEvenWhenQuiet)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    std::vector<std::string> hooked;
    {
        // No live line (false) and no countdown lines (false), yet each verification line is still
        // expected.
        app::console::ConsoleWindow window(out, err, false, false);
        window.onVerificationOffer([&hooked](std::string const& address) { hooked.push_back(address); });
        // The same address offered twice yields one line and one hook call.
        window.offerVerification("http://site.test/misc/sorry?original-url=a");
        window.offerVerification("http://site.test/misc/sorry?original-url=a");
        // The stderr line drops the ESC, while the hook receives the address byte for byte, ESC
        // included.
        window.offerVerification("https://sec.site.test/c?r=\x1b[2Jb");
    }
    EXPECT_EQ(contents(err), "tervala-cli: 网站要求验证：请在 tervala 窗口的“一：登录”页或浏览器中打开 "
                             "http://site.test/misc/sorry?original-url=a 完成验证（浏览器的 cookies 用 --cookies 读入）\n"
                             "tervala-cli: 网站要求验证：请在 tervala 窗口的“一：登录”页或浏览器中打开 "
                             "https://sec.site.test/c?r=[2Jb 完成验证（浏览器的 cookies 用 --cookies 读入）\n");
    EXPECT_EQ(contents(out), "");
    EXPECT_EQ(hooked, (std::vector<std::string>{"http://site.test/misc/sorry?original-url=a",
                                                "https://sec.site.test/c?r=\x1b[2Jb"}));
    std::fclose(out);
    std::fclose(err);
}

// A worker's offer reaches the window like its other writes: not after a stop.
TEST(ControlledWindowTest, AVerificationOfferIsDroppedAfterAStop)
{
    app::MemoryWindow memory;
    net::JobControl control;
    // Writes made through the worker reach the memory window only while the control has not been
    // stopped.
    app::ControlledWindow worker(memory, control);
    worker.offerVerification("http://site.test/misc/sorry");
    control.stop();
    worker.offerVerification("http://site.test/misc/sorry?again");
    EXPECT_EQ(memory.offeredVerifications(), std::vector<std::string>{"http://site.test/misc/sorry"});
}

TEST(ProgressContractTest, MemoryAndConsoleWindowsReadBackTheHeldPosition)
{
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    app::MemoryWindow memory;
    // stdout and stderr share one file here, since only the read-back values are checked.
    app::console::ConsoleWindow console(err, err, false);
    // Both windows run the same table of steps, so they must agree on which position and maximum
    // they hold after each setter.
    for (app::Window* window : {static_cast<app::Window*>(&memory), static_cast<app::Window*>(&console)}) {
        auto const steps = testing_support::ProgressContractSteps();
        for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
            auto const& step = steps[static_cast<size_t>(i)];
            if (step.setsMaximum)
                window->setProgressMaximum(controls::ProgressBar, step.value);
            else
                window->setProgressPosition(controls::ProgressBar, step.value);
            // After each step, both the position and the maximum are read back and compared with
            // the step's expected values. Describe names the failing step and its index.
            EXPECT_EQ(window->progressPosition(controls::ProgressBar), step.position) << testing_support::Describe(step, i);
            EXPECT_EQ(window->progressMaximum(controls::ProgressBar), step.maximum) << testing_support::Describe(step, i);
        }
    }
    std::fclose(err);
}

}  // namespace

// The bytes the job's photo events tell give the line its MB/s.
TEST(ConsoleWindowTest, SavedBytesGiveTheLiveLineItsMegabytesPerSecond)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    using namespace std::chrono_literals;
    // Each photo lands 100 ms after the last, starting from the album's beginning at 1000 s.
    auto now = app::console::ProgressClock::time_point{} + 1000s;
    std::string drawn;
    {
        app::console::ConsoleWindow window(out, err, true);
        window.setClock([&now] { return now; });
        window.jobStart({1});
        window.albumNumber({1, 1});
        window.albumBegin({"秋天", 40});
        window.appendLog("准备下载相册《秋天》\r\n\r\n");
        for (int photo = 1; photo <= 20; ++photo) {
            now += 100ms;
            download::PhotoEvent saved;
            // After 20 photos: 2.0 s gone, 20 / 2.0 = 10.0 photos a second. The bytes are 20 ×
            // 524288 = 10485760 over 2.0 s, which is 5242880 B/s, shown as 5.24 MB/s with MB as
            // 10^6 bytes.
            saved.bytes = 512 * 1024;
            window.photo(saved);
            window.progress({photo, 40});
        }
        drawn = contents(err);
    }
    // Takes the last drawn album line, from its final erase onward.
    std::string const last = drawn.substr(drawn.rfind("\r\033[K相册 1/1"));
    EXPECT_NE(last.find("张/秒"), std::string::npos) << last;
    EXPECT_NE(last.find("10.0 张/秒 5.24 MB/s"), std::string::npos) << last;  // 10 photos of 512 KiB a second
    std::fclose(out);
    std::fclose(err);
}
