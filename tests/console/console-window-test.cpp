// The console window's one line on stderr when the job starts waiting for
// the site, where no live progress line can count down.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/console/console-window.h"
#include "app/memory-window.h"
#include "tests/support/progress-contract.h"

namespace {

// Flushes pending writes, rewinds, and reads every byte to the end of the temporary file.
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
    // With the third argument false there is no live line. The fourth decides whether a countdown
    // gets a line of its own on stderr; when it is off, nothing reaches stderr.
    for (bool const lines : {true, false}) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        {
            app::console::ConsoleWindow window(out, err, false, lines);
            // The expected output has one line per run of countdown texts, taken from its first
            // tick (3 s, then 6 s). The later ticks print nothing, and the non-countdown "3/1"
            // between the two runs lets the second one print again.
            window.setText("标签_动态", "3/1");
            window.setText("标签_动态", "网站限制访问，3秒后自动继续");
            window.setText("标签_动态", "网站限制访问，2秒后自动继续");
            window.setText("标签_动态", "网站限制访问，1秒后自动继续");
            window.setText("标签_动态", "3/1");
            window.setText("标签_动态", "网站限制访问，6秒后自动继续");
        }
        EXPECT_EQ(contents(err), lines ? "tervala-cli: 网站限制访问，3秒后自动继续\n"
                                         "tervala-cli: 网站限制访问，6秒后自动继续\n"
                                       : "");
        EXPECT_EQ(contents(out), "");
        std::fclose(out);
        std::fclose(err);
    }
}

// With the live line on, the countdown joins the album progress on that line instead of being
// printed as a line of its own.
TEST(ConsoleWindowTest, TheLiveLineShowsTheCountdownWhilePhotosComeIn)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    {
        app::console::ConsoleWindow window(out, err, true);
        window.setText("标签_动态", "温馨提示：相册列表获取完毕");
        window.setText("标签_正在下载相册", "下载到第[1]个相册");
        window.setText("标签_动态", "网站限制访问，2秒后自动继续");
        window.setText("标签_动态", "温馨提示：相册列表获取完毕");
    }
    std::string const lines = contents(err);
    // The line starts with \r\033[K, which returns and clears it. Status and album progress are
    // separated by two spaces, and a closing \r brings the cursor back.
    EXPECT_NE(lines.find("\r\033[K网站限制访问，2秒后自动继续  下载到第[1]个相册\r"), std::string::npos) << lines;
    // Otherwise the old status stays off the line while downloading.
    EXPECT_EQ(lines.find("温馨提示：相册列表获取完毕  下载到第"), std::string::npos) << lines;
    // No "tervala-cli:" line appears while the live line can show the countdown.
    EXPECT_EQ(lines.find("tervala-cli:"), std::string::npos);
    std::fclose(out);
    std::fclose(err);
}

// Page text goes through three paths: the log to stdout, a label on the live line, and a message
// box to stderr.
TEST(ConsoleWindowTest, PageTextInEntriesLabelsAndBoxesCannotDriveTheTerminal)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    {
        app::console::ConsoleWindow window(out, err, true);
        window.appendLog("开始下载相册：\x1b[2J伪\r造\r\n\r\n");
        window.setText("标签_正在下载相册", "下载到第[1]个相册\x1b[1A\n");
        window.messageBox("坏\x1b]0;title\a标题");
    }
    // In the log, escape bytes are dropped, a lone \r becomes a space, and \r\n becomes \n.
    EXPECT_EQ(contents(out), "开始下载相册：[2J伪 造\n\n");
    std::string const lines = contents(err);
    // On the live line, the label's trailing newline becomes a space.
    EXPECT_NE(lines.find("\r\033[K下载到第[1]个相册[1A \r"), std::string::npos) << lines;
    EXPECT_NE(lines.find("坏]0;title标题\n"), std::string::npos) << lines;
    // The only escapes left are the live line's own.
    std::string rest = lines;
    // Strips each of the live line's own clear sequences, so any ESC left over could only come
    // from page text.
    for (std::size_t at = rest.find("\r\033[K"); at != std::string::npos; at = rest.find("\r\033[K"))
        rest.erase(at, 4);
    EXPECT_EQ(rest.find('\033'), std::string::npos) << lines;
    std::fclose(out);
    std::fclose(err);
}

TEST(ProgressContractTest, MemoryAndConsoleWindowsReadBackTheHeldPosition)
{
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    app::MemoryWindow memory;
    // One file serves as both streams, since only the read-back values are checked here.
    app::console::ConsoleWindow console(err, err, false);
    // Both kinds of app::Window go through the same shared steps. After each step, each must
    // report the position and maximum the contract expects.
    for (app::Window* window : {static_cast<app::Window*>(&memory), static_cast<app::Window*>(&console)}) {
        auto const steps = testing_support::ProgressContractSteps();
        for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
            auto const& step = steps[static_cast<size_t>(i)];
            if (step.setsMaximum)
                window->setProgressMaximum("进度条1", step.value);
            else
                window->setProgressPosition("进度条1", step.value);
            EXPECT_EQ(window->progressPosition("进度条1"), step.position) << testing_support::Describe(step, i);
            EXPECT_EQ(window->progressMaximum("进度条1"), step.maximum) << testing_support::Describe(step, i);
        }
    }
    std::fclose(err);
}

}  // namespace
