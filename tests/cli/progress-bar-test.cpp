// The live progress bar of tervala-cli: drawn on a terminal, never in a pipe.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/progress-line.h"
#include "tests/cli/cli-process.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

namespace {

using testing_support::FakeSite;
using testing_support::NumberedPhotos;

// A carriage return followed by the erase-to-end-of-line escape. Each redraw of the bar starts
// with it.
constexpr char Redraw[] = "\r\033[K";

class ProgressBar : public ::testing::Test {
protected:
    ProgressBar()
    {
        site.addAlbum({"501", "夏天的旅行照片合集", NumberedPhotos("90", 12), {}, {}});
        site.addAlbum({"502", "美食", NumberedPhotos("80", 3), {}, {}});
        site.addUser({"xiaoming", "小明", {"501", "502"}});
    }

    // Every run saves into the sandbox and downloads xiaoming's two albums. The first album's
    // title is long, so the cutting of the title is exercised.
    std::vector<std::string> arguments() const
    {
        return {"--site-root", site.root(), "--site-domain", site.host(), "--api-root", site.root(),
                "-d",          (sandbox.root() / "saved").string(), site.userAddress("xiaoming")};
    }

    // The lines drawn: what follows each redraw up to the next carriage
    // return, unless that ends a printed line (a log entry after the erase).
    static std::vector<std::string> drawnLines(std::string const& screen)
    {
        std::vector<std::string> lines;
        // The next search starts at at + 1, so each redraw is visited once, including redraws that
        // come right after one another.
        for (auto at = screen.find(Redraw); at != std::string::npos; at = screen.find(Redraw, at + 1)) {
            // sizeof includes the terminating NUL, hence the -1: the four bytes of Redraw are
            // skipped.
            auto const start = at + sizeof Redraw - 1;
            auto const end = screen.find('\r', start);
            // For example, "\r\033[Kbar A\r\033[Kentry\r\n" gives only "bar A". The entry is
            // dropped because it ends in "\r\n". Text that no "\r" follows is dropped as well.
            if (end != std::string::npos && screen.compare(end, 2, "\r\n") != 0)
                lines.push_back(screen.substr(start, end - start));
        }
        return lines;
    }

    testing_support::Sandbox sandbox;
    FakeSite site;
};

TEST_F(ProgressBar, ATerminalGetsTheBarWithinItsWidthAndIsLeftClean)
{
    constexpr int Columns = 70;
    // 70 columns leaves each drawn line at most 67 columns wide.
    console_test::CliResult const run = console_test::RunCliOnTerminal(arguments(), Columns);
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> const lines = drawnLines(run.out);
    bool sawFirst = false;
    bool sawSecondDone = false;
    for (std::string const& line : lines) {
        // Room after the bar for the "^C" a Ctrl-C echoes, without a wrap.
        EXPECT_LE(app::console::DisplayWidth(line), Columns - 3) << line;
        // sawFirst needs one drawn line of the first album that shows a rate field.
        sawFirst = sawFirst || (line.starts_with("相册 1/2 夏天的旅行照片合集 [") && line.find("张/秒") != std::string::npos);
        // sawSecondDone needs the second album drawn at 3/3 and 100%.
        sawSecondDone = sawSecondDone || (line.starts_with("相册 2/2 美食 [") && line.find("] 3/3 100% ") != std::string::npos);
    }
    EXPECT_TRUE(sawFirst) << run.out;
    EXPECT_TRUE(sawSecondDone) << run.out;
    // Entries come above the bar, and nothing of it is left at the end.
    EXPECT_NE(run.out.find("-------全部下载完毕--------"), std::string::npos) << run.out;
    // A Redraw after the last drawing of the bar means the bar was erased before the final
    // message.
    auto const lastBar = run.out.rfind("相册 2/2");
    ASSERT_NE(lastBar, std::string::npos);
    EXPECT_NE(run.out.find(Redraw, lastBar), std::string::npos) << run.out;
    // The output ends with the completion line and nothing after it, so no bar is left on the
    // terminal.
    EXPECT_TRUE(run.out.ends_with("全部下载完毕\r\n")) << run.out;
}

TEST_F(ProgressBar, CtrlCLeavesTheTerminalWithoutTheBar)
{
    std::string const held = "/view/photo/photo/public/p903.jpg";
    site.hold(held);
    // The callback receives the running child's pid. It sends Ctrl-C only once the run is waiting
    // on the held picture, so the bar is showing the first album at that moment.
    console_test::CliResult const run = console_test::RunCliOnTerminal(arguments(), 80, [&](pid_t pid) {
        EXPECT_TRUE(site.waitForHeld(held));
        kill(pid, SIGINT);
    });
    site.release(held);
    // 130 is 128 plus SIGINT (2): the interrupted run ends with the signal's status.
    EXPECT_EQ(run.status, 130) << run.out;
    auto const lastBar = run.out.rfind("相册 1/2");
    ASSERT_NE(lastBar, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(Redraw, lastBar), std::string::npos) << run.out;
    // An interrupted run does not print the completion line. It ends instead with the notice that
    // the job was saved for --resume.
    EXPECT_EQ(run.out.find("全部下载完毕"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("tervala-cli: 已中断，下载任务已保存，用 tervala-cli --resume 继续\r\n")) << run.out;
}

TEST_F(ProgressBar, APipeGetsNoBarNoCarriageReturnAndNoEscape)
{
    // With both streams piped, the program must leave out all the live-bar output.
    console_test::CliResult const run = console_test::RunCliPiped(arguments(), sandbox.root().string());
    ASSERT_EQ(run.status, 0) << run.err;
    for (std::string const* text : {&run.out, &run.err}) {
        EXPECT_EQ(text->find('\r'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\033'), std::string::npos) << *text;
        EXPECT_EQ(text->find("张/秒"), std::string::npos) << *text;
    }
    // stderr holds nothing but the completion line, which ends with a plain "\n".
    EXPECT_EQ(run.err, "全部下载完毕\n");
}

}  // namespace
