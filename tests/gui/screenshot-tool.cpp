// tervala-screenshot PAGE FILE: renders one page of the main window
// (login, albums or settings) at its design size into a PNG, with a scratch
// program folder and no network.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include "gui/login-browser.h"
#include "gui/main-window.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "shell/window.h"

namespace controls = app::controls;

namespace {

// Self-contained markup with only inline styles and no outside resources, so the browser can draw
// it with no network at all.
char const* const LoginPagePicture = R"(<html><body style="font-family:'WenQuanYi Micro Hei',sans-serif;background:#f4f6f5">
<div style="width:320px;margin:80px auto;padding:28px;background:white;border:1px solid #dde2df;border-radius:8px">
<h2 style="margin:0 0 18px;color:#2f7f58;font-weight:normal">登录</h2>
<div style="border:1px solid #cfd6d2;border-radius:4px;padding:9px;color:#9aa39e;margin-bottom:12px">手机号 / 邮箱</div>
<div style="border:1px solid #cfd6d2;border-radius:4px;padding:9px;color:#9aa39e;margin-bottom:18px">密码</div>
<div style="background:#2f7f58;color:white;text-align:center;padding:10px;border-radius:4px">登录</div>
</div></body></html>)";

// Fills the album page on the window thread with three sample rows, a status line, two log entries
// and a progress state. The rows differ so one shot shows a mix: the third row's cover is given
// empty bytes and the second row is left unticked.
void FillSampleAlbums(app::Window& window)
{
    char const* const titles[] = {"春天的公园", "旅行 · 海边", "老照片"};
    char const* const counts[] = {"41（新5）", "12（已全）", "7"};
    QImage cover(160, 120, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        // The hue steps by 90 from 40, so the three covers get hues 40, 130 and 220 at the same
        // soft saturation and brightness.
        cover.fill(QColor::fromHsv(40 + i * 90, 90, 210));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "PNG");
        // The returned index is what setCellImage takes; it is kept per row rather than assumed to
        // equal i.
        int const image = window.addCoverImage(i == 2 ? std::string() : bytes.toStdString());
        int const row = window.appendRow();
        window.setCellText(row, 1, std::to_string(row + 1));
        window.setCellText(row, 2, titles[i]);
        window.setCellImage(row, 3, image);
        // The photo-count cell goes by its named column, while the number, title and cover cells
        // use columns 1, 2 and 3.
        window.setCellText(row, controls::PhotoCountColumn, counts[i]);
        // Only row 1 is unticked; rows 0 and 2 are ticked.
        window.setRowCheckState(row, i == 1 ? 0 : 1);
    }
    window.setText(controls::AddressBox, "https://www.douban.com/people/tervala***/");
    window.setText(controls::StatusLabel, "温馨提示：相册列表获取完毕");
    window.appendLog("正努力获取相册列表，耐心等待哈！\r\n\r\n");
    window.appendLog("当前被选择相册编号:1、3、\r\n\r\n");
    // Maximum 100 and position 37 agree with the 37% shown beside the bar.
    window.setProgressMaximum(controls::ProgressBar, 100);
    window.setProgressPosition(controls::ProgressBar, 37);
    window.setText(controls::PercentLabel, "37%");
    window.setText(controls::AlbumCountLabel, "总共需下载[2]个相册");
    window.setText(controls::CurrentAlbumLabel, "下载到第[1]个相册");
    window.setText(controls::PhotoCounterLabel, "100/37");
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly two arguments, page and output file; anything else exits with 2 before any Qt object
    // exists.
    if (argc != 3) {
        std::fprintf(stderr, "usage: tervala-screenshot login|albums|settings FILE.png\n");
        return 2;
    }
    // The folder is removed when main returns, and XDG_DATA_HOME is set before the application is
    // built so Qt's data locations resolve inside it.
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", scratch.path().toLocal8Bit());
    // No name is looked up and nothing is fetched: every host is this
    // machine's discard port.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --host-resolver-rules=\"MAP * 127.0.0.1:9\"");
    // The embedded browser needs shared GL contexts, and Qt takes this attribute only before
    // QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QString const page = QString::fromLocal8Bit(argv[1]);
    QString const file = QString::fromLocal8Bit(argv[2]);
    // The index is the tab's position: login 0, albums 1, settings 2; so "albums" selects tab 1
    // and any other word gives -1.
    int const index = page == "login" ? 0 : page == "albums" ? 1 : page == "settings" ? 2 : -1;
    if (index < 0) {
        std::fprintf(stderr, "unknown page: %s\n", argv[1]);
        return 2;
    }

    app::SiteConfig site;
    site.siteWebRoot = "https://www.douban.com";  // shown as text only
    site.updatePageUrl = "http://127.0.0.1:9/update.txt";
    // Set before the window is built, since the window reads the site from the program state.
    app::ProgramState::instance().setSite(site);
    // Nothing leaves the machine: the browser opens nothing, the update
    // check goes nowhere.
    app::qt::MainWindow::Desktop desktop{[](QString const&) {}, [](QString const&) {},
                                         [](QString const&, QString const&) { return QString(); },
                                         [](app::Window& window, net::JobControl&) {
                                             // The update check never fetches anything; it writes
                                             // a fixed version straight into the label.
                                             window.setText(controls::LatestVersionLabel, "1.0");
                                         },
                                         [](QString const&) { return false; }, [](QString const&) {}, nullptr};
    // No owner; WA_DeleteOnClose makes the close at the end delete the window.
    auto* window = new app::qt::MainWindow(desktop);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->tabs()->setCurrentIndex(index);
    // Only the albums page gets sample rows; the settings page is shot as it comes up.
    if (index == 1) FillSampleAlbums(window->window());
    if (index == 0) {
        // Stands in for the site's login page, which is not fetched here.
        QTimer::singleShot(1200, window, [window] {
            // The literal is UTF-8 source text, so it is decoded as UTF-8 to keep the Chinese text
            // intact.
            window->browser()->view()->setHtml(QString::fromUtf8(LoginPagePicture));
            QTimer::singleShot(600, window, [window] {
                // Runs at about 1800 ms, still well before the grab at 3000 ms.
                window->window().setText(controls::UrlBox, "https://www.douban.com/login");
            });
        });
    }
    // Stays 1 unless the grab runs and the PNG is written.
    int status = 1;
    // Capturing status by reference holds because exec below blocks until this timer has closed
    // the window.
    QTimer::singleShot(3000, window, [&] {
        status = window->grab().save(file, "PNG") ? 0 : 1;
        // Closing deletes the window, and with the last window gone the event loop ends and exec
        // returns.
        window->close();
    });
    QApplication::exec();
    return status;
}
