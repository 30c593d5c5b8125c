// The main window: its controls as designed, the layout rules on real
// widgets, the start-up state, the settings clicks and what the file holds,
// the toolbar and tab latch, and the folder commands.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "gui/album-list-view.h"
#include "gui/login-browser.h"
#include "gui/main-window.h"
#include "shell/control-names.h"
#include "shell/program-folder.h"
#include "shell/settings-file.h"
#include "tests/gui/test-main.h"
#include "tests/gui/window-test-support.h"
#include "tests/support/sandbox.h"

using namespace window_test;
using app::qt::MainWindow;
namespace controls = app::controls;

// Qt runs every slot on this one object, so members such as m_desktop live across tests; init and
// cleanup rebuild the per-test parts around each slot.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init and released in cleanup after the window, so each test gets empty settings,
    // config and home folders under a fresh root.
    std::unique_ptr<testing_support::Sandbox> m_sandbox;
    // Its desktop() is handed to each window; tests then read back the addresses, folders and
    // update checks it recorded, and preset folderToChoose to script the folder picker.
    RecordingDesktop m_desktop;
    // Made only by open(); tests that reset it and call open() again see what a new window reads
    // back from the settings file.
    std::unique_ptr<MainWindow> m_window;

    MainWindow* open()
    {
        m_window = std::make_unique<MainWindow>(m_desktop.desktop());
        m_window->show();
        // A window that never gets exposed only logs a warning here; the test itself goes on and
        // fails later if it depends on it.
        if (!QTest::qWaitForWindowExposed(m_window.get())) qWarning("window not exposed");
        return m_window.get();
    }

    // Looks the control up by object name under the current window; the design table tests the
    // result for null before using it.
    QWidget* control(char const* name) { return Control<QWidget>(m_window.get(), name); }
    // Joins a relative path onto the sandbox root, e.g. "相册" gives root/相册, matching the absolute
    // texts the window shows.
    QString sandboxed(char const* path) { return QString::fromStdString((m_sandbox->root() / path).string()); }
    bool checked(char const* name) { return Control<QAbstractButton>(m_window.get(), name)->isChecked(); }
    void click(char const* name) { Control<QAbstractButton>(m_window.get(), name)->click(); }
    std::string setting(char const* section, char const* key)
    {
        // "(none)" is returned for a missing key, so a setting never written can't compare equal
        // to any value the window writes, such as "1".
        return app::ProgramSettings().Read(section, key, "(none)");
    }
    // Place relative to the design container: a tab page's controls count
    // from the tab control.
    QPoint designPlace(char const* name)
    {
        QWidget* widget = control(name);
        QWidget* parent = widget->parentWidget();
        // A control whose parent's grandparent is the tab widget sits directly on a page inside
        // the tab widget's stack; its place is then mapped into tab widget coordinates, otherwise
        // it is the position within its own parent.
        bool const onPage = parent && parent->parentWidget() && parent->parentWidget()->parentWidget() == m_window->tabs();
        return onPage ? widget->mapTo(m_window->tabs(), QPoint(0, 0)) : widget->pos();
    }

private slots:
    // m_desktop is not rebuilt per test, so its recorded lists and the update-check counter are
    // cleared by hand here.
    void init()
    {
        m_sandbox = std::make_unique<testing_support::Sandbox>();
        // NowhereSite is set before any window exists, so the addresses the window builds (login,
        // tools, feedback) come from it.
        app::ProgramState::instance().setSite(NowhereSite());
        m_desktop.openedAddresses.clear();
        m_desktop.openedFolders.clear();
        m_desktop.updateChecks = 0;
    }

    void cleanup()
    {
        // The window goes before the sandbox whose settings and save paths it was built over.
        m_window.reset();
        m_sandbox.reset();
    }

    void controlsAreBuiltAsDesigned()
    {
        open();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Tervala"));
        // 940 by 667 is the design size that the layout rules and the design places below are
        // checked against.
        QCOMPARE(m_window->size(), QSize(940, 667));

        struct Expected {
            char const* name;
            char const* container;
            QRect place;  // before any layout rule: rules change lefts and widths only
            bool visible;
        };
        // Controls the layout rules leave alone keep their design place exactly.
        Expected const table[] = {
            {"工具条1", "MainWindow", {0, -1, 934, 57}, true},
            {"标签12", "MainWindow", {-16, 43, 1500, 24}, true},
            {"分组框_liebiao", "", {6, 141, 900, 426}, true},
            {"选择框_全选", "分组框_liebiao", {16, 22, 46, 16}, true},
            {"选择框_反选", "分组框_liebiao", {76, 22, 46, 16}, true},
            {"选择框_只选新", "分组框_liebiao", {136, 22, 112, 16}, true},
            {"选择框_有图", "分组框_liebiao", {262, 21, 134, 16}, true},
            {"标签_动态", "分组框_liebiao", {410, 13, 379, 24}, true},
            {"进度条1", "分组框_liebiao", {74, 389, 280, 24}, true},
            {"编辑框_操作记录", "分组框_日志", {12, 45, 208, 292}, true},
            {"按钮_暂停线程", "分组框_zhuye", {735, 16, 67, 32}, false},
            {"按钮_结束下载", "分组框_zhuye", {830, 16, 64, 32}, false},
            {"标签_保存路径", "分组框_weizhi", {8, 12, 112, 32}, true},
            {"按钮_checknew", "分组框4", {667, 161, 165, 40}, true},
            {"选择框_时间段", "分组框2", {12, 134, 240, 16}, false},
            {"选择框_保存说明", "分组框2", {12, 162, 240, 20}, true},
            {"日期框_开始时间", "分组框2", {105, 163, 144, 24}, false},
            {"日期框_结束时间", "分组框2", {105, 202, 144, 24}, false},
            {"标签2", "分组框2", {33, 159, 56, 32}, false},
            {"标签4", "分组框2", {33, 198, 56, 32}, false},
            {"图片框1", "分组框1", {248, 21, 150, 150}, true},
            {"按钮_专辑页面", "", {804, 25, 96, 32}, false},
            {"画板1", "分组框_liebiao", {455, 107, 112, 88}, false},
        };
        // Each entry must exist, sit in the named container when one is given (an empty container
        // skips that check), keep its exact design rectangle, and have the listed visibility.
        for (Expected const& want : table) {
            QWidget* widget = control(want.name);
            QVERIFY2(widget, want.name);
            if (*want.container) QCOMPARE(widget->parentWidget()->objectName(), U(want.container));
            // Position comes from designPlace and size from the widget, so a control on a tab page
            // is checked against tab-widget coordinates.
            QCOMPARE(QRect(designPlace(want.name), widget->size()), want.place);
            // isHidden reads the widget's own flag, so controls on tab pages not currently shown
            // still count as visible here.
            QCOMPARE(!widget->isHidden(), want.visible);
        }

        QCOMPARE(Control<QPushButton>(m_window.get(), "按钮_下载选中")->text(), U("3：下载选中"));
        QCOMPARE(Control<QCheckBox>(m_window.get(), "选择框_api模式")->text(), U("备用(默认不可用时选)"));
        QCOMPARE(Control<QCheckBox>(m_window.get(), "选择框_只选新")->text(), U("只选有新照片的"));
        QCOMPARE(Control<QCheckBox>(m_window.get(), "选择框_保存说明")->text(), U("保存照片说明"));
        // The separator label is 434 underscores, wider than the window, which is why its design
        // rectangle runs from x -16 to 1500 wide.
        QCOMPARE(Control<QLabel>(m_window.get(), "标签12")->text(), QString(434, QLatin1Char('_')));
        QCOMPARE(Control<QLabel>(m_window.get(), "标签7")->text(), QStringLiteral("http://127.0.0.1:9/tools"));
        // The tools link shows the site's tools address and a pointing-hand cursor, marking it as
        // clickable.
        QCOMPARE(Control<QLabel>(m_window.get(), "标签7")->cursor().shape(), Qt::PointingHandCursor);
        // Only the start, one middle stretch and the end of the long help text are pinned, so the
        // rest may change without breaking this test.
        QString const notes = Control<QLabel>(m_window.get(), "标签10")->text();
        QVERIFY(notes.startsWith(U("1：支持输入用户主页地址：\n\n格式例如：http://127.0.0.1:9/people/")));
        QVERIFY(notes.contains(U("***/\n\n2：支持输入用户单个相册下载：\n\n格式例如：http://127.0.0.1:9/photos/album/")));
        QVERIFY(notes.endsWith(U("换Ip一般就能解决！")));

        // Three tabs, but only the first two captions are checked.
        QCOMPARE(m_window->tabs()->count(), 3);
        QCOMPARE(m_window->tabs()->tabText(0), U("  第一步：登录   "));
        QCOMPARE(m_window->tabs()->tabText(1), U("    第二步：获取相册   "));

        QStringList items;
        // Separators are recorded as "|", so the toolbar's action indexes are 0 login, 2 albums, 4
        // settings, 6 feedback, with 1, 3 and 5 separators; onToolbarClick uses these same
        // indexes.
        for (QAction* action : m_window->toolbar()->actions()) items << (action->isSeparator() ? "|" : action->text());
        QCOMPARE(items, (QStringList{U("一：登录"), "|", U("二：获取相册"), "|", U("三：软件设置"), "|", U("问题反馈")}));

        auto* list = m_window->albumList();
        QStringList captions;
        for (int i = 0; i < list->columnCount(); ++i) captions << list->headerItem()->text(i);
        // Eight columns in this order; the last three (album ID, question, password) are hidden at
        // start-up.
        QCOMPARE(captions, (QStringList{U("选择"), U("序号"), U("相册名称"), U("封面"), U("图片数量"), U("相册ID"),
                                        U("相册问题"), U("相册密码")}));
    }

    void startUpShowsTheDefaultsAndWritesNothing()
    {
        open();
        QVERIFY(!checked(controls::RecordBox));
        QVERIFY(!checked(controls::DateWindowBox));
        QVERIFY(!checked(controls::CaptionsBox));
        QVERIFY(checked(controls::BrowseModeBox));
        QVERIFY(!checked(controls::ApiModeBox));
        QVERIFY(checked(controls::MediumSizeRadio));
        QVERIFY(!checked(controls::FullSizeRadio));
        // Opening the window reads settings but must not create the settings file.
        QVERIFY(!std::filesystem::exists(app::ProgramSettings().path()));
        QCOMPARE(Control<QLabel>(m_window.get(), controls::VersionLabel)->text(), QStringLiteral("1.0"));
        // With no user-dirs file the save location defaults to home/Pictures/Tervala under the
        // sandbox.
        QCOMPARE(Control<QLineEdit>(m_window.get(), controls::SaveLocationBox)->text(), sandboxed("home/Pictures/Tervala"));
        QCOMPARE(Control<QLineEdit>(m_window.get(), controls::UrlBox)->text(), QStringLiteral("http://127.0.0.1:9/login"));
        auto* list = m_window->albumList();
        // Visible columns 0 to 4 keep their design widths 60, 40, 120, 100 and 70.
        int const designWidths[] = {60, 40, 120, 100, 70};
        for (int column = 0; column < 5; ++column) {
            QVERIFY(!list->isColumnHidden(column));
            QCOMPARE(list->header()->sectionSize(column), designWidths[column]);
        }
        for (int column : {5, 6, 7}) {
            QVERIFY(list->isColumnHidden(column));
            // Hidden columns report a design width of 0.
            QCOMPARE(list->designColumnWidth(column), 0);
        }
    }

    void layoutRulesFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("numberBox");
        QTest::addColumn<int>("startLeft");
        QTest::addColumn<int>("urlBox");
        // Every column follows width less a constant: tabs width-20, list width-296, number box
        // width-416, start buttons' left width-205, address box width-269; at 940 that gives 920,
        // 644, 524, 735, 671.
        QTest::newRow("design") << 940 << 920 << 644 << 524 << 735 << 671;
        QTest::newRow("wide") << 1240 << 1220 << 944 << 824 << 1035 << 971;
        // 编辑框_号码 comes out at -16: shown as 0.
        QTest::newRow("narrow") << 400 << 380 << 104 << 0 << 195 << 131;
    }

    void layoutRulesFollowTheWidth()
    {
        QFETCH(int, width);
        open();
        m_window->resize(width, 667);
        // resize is asynchronous under some platforms, so the width is polled until it lands.
        QTRY_COMPARE(m_window->width(), width);
        int const frame = m_window->frameGeometry().width() - m_window->width();
        // The rules are computed from the frame width; with a window-manager frame the expected
        // numbers no longer apply, so the test is skipped.
        if (frame != 0) QSKIP("a window manager adds a frame; the rules use the outer width");
        QTEST(m_window->tabs()->width(), "tabs");
        QTEST(control("超级列表框1")->width(), "list");
        QTEST(control("编辑框_号码")->width(), "numberBox");
        // The save-location box follows the same rule as the number box, so both share one
        // expected column.
        QTEST(control("编辑框_保存位置")->width(), "numberBox");
        QTEST(control("按钮_下载选中")->x(), "startLeft");
        QTEST(control("按钮_暂停线程")->x(), "startLeft");
        QTEST(control("按钮_继续下载")->x(), "startLeft");
        QTEST(control("按钮_打开目录")->x(), "startLeft");
        QFETCH(int, startLeft);
        // The end button sits 95 right of the start column, e.g. 735 + 95 = 830 at the design
        // width, matching its design place.
        QCOMPARE(control("按钮_结束下载")->x(), startLeft + 85 + 10);
        QTEST(control("编辑框_url")->width(), "urlBox");
        QCOMPARE(control("超文本浏览框1")->width(), width - 40);
        // The log group's left is width-281, e.g. 659 at 940; the verification button below takes
        // the larger of 795 (status right 410+379 plus 6) and width-145, which are equal at 940
        // and stay 795 at 400.
        QCOMPARE(control("分组框_日志")->x(), width - 20 - 20 - 236 - 5);
        // The verification button keeps to the log's right edge, never over the status.
        QCOMPARE(control("按钮_打开验证页面")->x(), std::max(410 + 379 + 6, width - 20 - 20 - 5 - 100));
        // Heights never follow.
        QCOMPARE(control("超级列表框1")->height(), 339);
        // Heights stay fixed at every width: list 339, tabs 575.
        QCOMPARE(m_window->tabs()->height(), 575);
    }

    void settingsClicksWriteAtOnce()
    {
        open();
        // Browse and API boxes behave as a pair: after every click exactly one is ticked, and the
        // stored mode is 1 for browse, 2 for API.
        click(controls::BrowseModeBox);  // unticks browse mode: API mode on
        QVERIFY(!checked(controls::BrowseModeBox));
        QVERIFY(checked(controls::ApiModeBox));
        QCOMPARE(setting("下载模式", "模式"), "2");
        click(controls::BrowseModeBox);
        QVERIFY(checked(controls::BrowseModeBox));
        QVERIFY(!checked(controls::ApiModeBox));
        QCOMPARE(setting("下载模式", "模式"), "1");
        click(controls::ApiModeBox);
        QVERIFY(checked(controls::ApiModeBox));
        QVERIFY(!checked(controls::BrowseModeBox));
        QCOMPARE(setting("下载模式", "模式"), "2");

        // The record and captions boxes store "1" when ticked and "0" when unticked, each write
        // happening on the click itself.
        click(controls::RecordBox);
        QCOMPARE(setting("全局设置", "下载记录"), "1");
        click(controls::RecordBox);
        QCOMPARE(setting("全局设置", "下载记录"), "0");

        click(controls::CaptionsBox);
        QCOMPARE(setting("全局设置", "保存说明"), "1");
        click(controls::CaptionsBox);
        QCOMPARE(setting("全局设置", "保存说明"), "0");

        // The size radios store 2 for full size and 1 for medium.
        click(controls::FullSizeRadio);
        QVERIFY(checked(controls::FullSizeRadio));
        QVERIFY(!checked(controls::MediumSizeRadio));
        QCOMPARE(setting("图片大小", "大小"), "2");
        click(controls::FullSizeRadio);  // already selected: written again
        QCOMPARE(setting("图片大小", "大小"), "2");
        click(controls::MediumSizeRadio);
        QCOMPARE(setting("图片大小", "大小"), "1");
    }

    void politeDelayBoxShowsTheSettingAndWritesItOnceSettled()
    {
        open();
        auto* box = Control<QSpinBox>(m_window.get(), controls::PoliteDelayBox);
        QVERIFY(box);
        QCOMPARE(box->parentWidget()->objectName(), U("分组框2"));
        QVERIFY(!box->isHidden());
        QCOMPARE(Control<QLabel>(m_window.get(), "标签_请求间隔")->text(), U("请求间隔："));
        // The delay box shows 0 to 600 seconds, defaulting to 0 with no settings file yet.
        QCOMPARE(box->value(), 0);
        QCOMPARE(box->minimum(), 0);
        QCOMPARE(box->maximum(), 600);
        QCOMPARE(box->suffix(), U(" 秒"));
        QVERIFY(!std::filesystem::exists(app::ProgramSettings().path()));

        // Typed by the user: written once the value has settled, and the
        // contract reads the value.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("15"));
        QCOMPARE(box->value(), 15);
        // Typed input is written only after the settle timer fires, so the check polls.
        QTRY_COMPARE(setting("全局设置", "请求间隔"), "15");
        // The window's control contract reads the box's value back as text.
        QCOMPARE(m_window->window().text(controls::PoliteDelayBox), "15");

        // Arrow steps write nothing while they go on (the quiet time made
        // long here); the end of editing writes the value reached, once.
        auto* settle = m_window->findChild<QTimer*>(U("politeDelaySave"));
        QVERIFY(settle);
        // The settle delay is at most a second; stretching it to ten minutes makes sure only the
        // end of editing can write during the steps below.
        QVERIFY(settle->interval() > 0 && settle->interval() <= 1000);
        settle->setInterval(std::chrono::minutes(10));
        for (int step = 0; step < 5; ++step)
            QTest::keyClick(box, Qt::Key_Up);
        // Five up-arrow steps take 15 to 20 while the file still holds 15; Return then writes 20
        // straight away.
        QCOMPARE(box->value(), 20);
        QCOMPARE(setting("全局设置", "请求间隔"), "15");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(setting("全局设置", "请求间隔"), "20");
        // A change still waiting is written when the window closes.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(setting("全局设置", "请求间隔"), "20");
        m_window->close();
        QCOMPARE(setting("全局设置", "请求间隔"), "19");
        m_window.reset();
        open();
        box = Control<QSpinBox>(m_window.get(), controls::PoliteDelayBox);
        // A new window reads the 19 written on close.
        QCOMPARE(box->value(), 19);
        // Written by the program: no handler, nothing written.
        m_window->window().setText(controls::PoliteDelayBox, "30");
        QCOMPARE(box->value(), 30);
        QVERIFY(!m_window->findChild<QTimer*>(U("politeDelaySave"))->isActive());
        QCOMPARE(setting("全局设置", "请求间隔"), "19");

        m_window.reset();
        // A value written with no window open is shown by the next window and not rewritten, so
        // the file still reads 42.
        QVERIFY(app::ProgramSettings().Write("全局设置", "请求间隔", "42"));
        open();
        QCOMPARE(Control<QSpinBox>(m_window.get(), controls::PoliteDelayBox)->value(), 42);
        QCOMPARE(setting("全局设置", "请求间隔"), "42");
    }

    void theVisibleSettingsControlsDoNotOverlap()
    {
        open();
        // The settings page is made current so isVisible reflects what a user would see there.
        m_window->tabs()->setCurrentIndex(2);
        auto* group = control("分组框2");
        QList<QWidget*> shown;
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) shown << child;
        // At least eight direct children must show; each must fit in the group and no pair may
        // intersect.
        QVERIFY(shown.size() >= 8);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QVERIFY2(group->rect().contains(shown[i]->geometry()), qPrintable(shown[i]->objectName()));
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(shown[i]->objectName() + U(" / ") + shown[j]->objectName()));
        }
    }

    // The row over the album list: each box shows its whole text, and none
    // runs into the next or into the status.
    void theControlsOverTheListKeepApart()
    {
        open();
        // The album page is made current so style metrics and geometry come from shown widgets.
        m_window->tabs()->setCurrentIndex(1);
        char const* const row[] = {controls::TickAllBox, controls::InvertBox, controls::OnlyNewBox, controls::CoversBox,
                                   controls::StatusLabel};
        // Four checks: each tick box in turn against the next entry, with the status label used
        // only as the last right-hand neighbour.
        for (std::size_t i = 0; i + 1 < std::size(row); ++i) {
            auto* box = Control<QCheckBox>(m_window.get(), row[i]);
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            // The style's contents rectangle is the room left for the caption beside the tick
            // mark; the caption's advance must fit in it.
            QRect const room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room.width(), row[i]);
            QVERIFY2(box->geometry().right() < control(row[i + 1])->geometry().left(), row[i]);
        }
    }

    void aModeOfThreeShowsApiModeAndTheNextClickStoresBrowse()
    {
        // Settings are written before the window opens, so these are what start-up reads: mode 3,
        // size 0, record on.
        QVERIFY(app::ProgramSettings().Write("下载模式", "模式", "3"));
        QVERIFY(app::ProgramSettings().Write("图片大小", "大小", "0"));
        QVERIFY(app::ProgramSettings().Write("全局设置", "下载记录", "1"));
        open();
        QVERIFY(checked(controls::ApiModeBox));
        QVERIFY(!checked(controls::BrowseModeBox));
        // A stored size of 0 shows the full-size radio.
        QVERIFY(checked(controls::FullSizeRadio));
        QVERIFY(checked(controls::RecordBox));
        // Clicking the ticked API box with mode 3 switches to browse and stores 1, not 3.
        click(controls::ApiModeBox);
        QVERIFY(checked(controls::BrowseModeBox));
        QVERIFY(!checked(controls::ApiModeBox));
        QCOMPARE(setting("下载模式", "模式"), "1");
        QCOMPARE(setting("图片大小", "大小"), "0");  // untouched by the mode click
    }

    void theSettingsPageStartsOneUpdateCheckInAll()
    {
        open();
        // The latch reads 1 before the settings page has been opened.
        QCOMPARE(m_window->updateCheckLatch(), 1);
        // Index 2 opens the albums tab (1) and index 0 the login tab; neither starts an update
        // check.
        m_window->onToolbarClick(2);
        QCOMPARE(m_window->tabs()->currentIndex(), 1);
        m_window->onToolbarClick(0);
        QCOMPARE(m_window->tabs()->currentIndex(), 0);
        QCOMPARE(m_window->updateChecksStarted(), 0);
        // Separator indexes 1, 3, 5 and 7 (the last past the final action) leave the current tab
        // alone.
        for (int separator : {1, 3, 5, 7}) m_window->onToolbarClick(separator);
        QCOMPARE(m_window->tabs()->currentIndex(), 0);

        m_window->onToolbarClick(4);  // first opening, through the toolbar
        QCOMPARE(m_window->tabs()->currentIndex(), 2);
        m_window->onToolbarClick(4);  // already open: no page change
        m_window->tabs()->setCurrentIndex(1);
        m_window->tabs()->setCurrentIndex(2);  // by its tab
        // Opening the settings page by toolbar, by toolbar again and by its tab starts one check
        // in all.
        QCOMPARE(m_window->updateChecksStarted(), 1);
        // The desktop's counter is read atomically and polled, as the check reaches it later.
        QTRY_COMPARE(m_desktop.updateChecks.load(), 1);

        click(controls::UpdateCheckButton);  // the button does not look at the latch
        QTRY_COMPARE(m_desktop.updateChecks.load(), 2);
        // After the button's check the latch reads 2.
        QCOMPARE(m_window->updateCheckLatch(), 2);
    }

    void theTabStartsTheCheckToo()
    {
        open();
        m_window->tabs()->setCurrentIndex(2);
        // Reaching the page by its tab first still counts: the later toolbar click and tab change
        // start no second check.
        m_window->onToolbarClick(4);
        m_window->tabs()->setCurrentIndex(0);
        m_window->tabs()->setCurrentIndex(2);
        QCOMPARE(m_window->updateChecksStarted(), 1);
    }

    void linksAndFoldersGoToTheDesktop()
    {
        open();
        // Toolbar index 6 is the feedback action; the three links reach the desktop in click
        // order.
        m_window->onToolbarClick(6);
        click(controls::ContactButton);
        QTest::mouseClick(control(controls::OtherToolsLink), Qt::LeftButton);
        QCOMPARE(m_desktop.openedAddresses,
                 (QStringList{"http://127.0.0.1:9/feedback", "http://127.0.0.1:9/contact", "http://127.0.0.1:9/tools"}));

        auto* box = Control<QLineEdit>(m_window.get(), controls::SaveLocationBox);
        std::filesystem::create_directories(m_sandbox->root() / "相册");
        // The picker returns the folder wrapped in a full-width space and plain spaces; the box
        // shows it trimmed.
        m_desktop.folderToChoose = U("　 ") + sandboxed("相册") + U(" ");
        click(controls::ChooseLocationButton);
        QCOMPARE(m_desktop.pickerTitle, U("选择相册的存放位置"));
        // The picker is titled for the album location and starts from the home folder.
        QCOMPARE(m_desktop.pickerInitial, QDir::homePath());
        QCOMPARE(box->text(), sandboxed("相册"));
        click(controls::OpenFolderButton);
        // An empty choice counts as cancelled, and the box goes back to the default save location
        // rather than keeping 相册.
        m_desktop.folderToChoose.clear();  // cancelled
        click(controls::ChooseLocationButton);
        QCOMPARE(box->text(), sandboxed("home/Pictures/Tervala"));
        box->clear();
        // With the box empty, the open-folder command opens the program folder instead.
        click(controls::OpenFolderButton);
        QCOMPARE(m_desktop.openedFolders, (QStringList{sandboxed("相册"), QString::fromStdString(app::ProgramFolder())}));
    }

    // The site asks for a verification: the button beside the status opens
    // the page in the login browser (whose cookies are the job's), and goes
    // once no job or listing runs.
    void aVerificationOfferOpensItsPageInTheLoginBrowser()
    {
        open();
        // The window asks for its start-up page at once, so the test waits for idle before
        // offering a verification.
        QTRY_VERIFY(m_window->isIdle());  // the start-up page has been asked for
        m_window->tabs()->setCurrentIndex(1);
        auto* button = Control<QPushButton>(m_window.get(), controls::VerificationButton);
        QVERIFY(button);
        QCOMPARE(button->text(), U("打开验证页面"));
        QVERIFY(button->isHidden());

        // A verification page address with the album address carried in its query.
        QString const address = QStringLiteral("http://127.0.0.1:9/misc/sorry?original-url=http://127.0.0.1:9/photos/album/7/");
        m_window->window().offerVerification(address.toStdString());
        QVERIFY(!button->isHidden());
        QCOMPARE(button->parentWidget()->objectName(), U(controls::ListGroup));
        // The button shares the log group's right edge, sits at top 9 and is 100 by 26, clear of
        // the status, log, list and two boxes.
        QCOMPARE(button->geometry().right(), control(controls::LogGroup)->geometry().right());
        QCOMPARE(button->geometry().top(), 9);
        QCOMPARE(button->size(), QSize(100, 26));
        for (char const* other :
             {controls::StatusLabel, controls::LogGroup, controls::AlbumList, controls::CoversBox, controls::OnlyNewBox})
            QVERIFY2(!button->geometry().intersects(control(other)->geometry()), other);

        button->click();
        // Clicking moves to the login tab and loads the page in the built-in browser, so it uses
        // the job's cookies; nothing reaches the desktop.
        QCOMPARE(m_window->tabs()->currentIndex(), 0);
        QTRY_COMPARE(m_window->browser()->url(), QUrl(address).toString());
        QCOMPARE(m_desktop.openedAddresses, QStringList());  // not the system browser
        // The button hides again once the window is idle.
        QTRY_VERIFY(button->isHidden());
    }

    // The save location starts in the pictures folder that the desktop's
    // user-dirs file names, and is not made before a photo needs it.
    void saveLocationStartsInThePicturesFolder_data()
    {
        QTest::addColumn<QByteArray>("userDirs");  // $ROOT stands for the sandbox
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("opened");  // the nearest folder that exists
        // Without a user-dirs file the default is home/Pictures; a $HOME entry is followed, even
        // with a localised name.
        QTest::newRow("no user-dirs file") << QByteArray() << "home/Pictures/Tervala" << "home";
        QTest::newRow("localised pictures folder")
            << QByteArray("XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_PICTURES_DIR=\"$HOME/图片\"\n") << U("home/图片/Tervala")
            << "home";
        QTest::newRow("absolute pictures folder")
            << QByteArray("XDG_PICTURES_DIR=\"$ROOT/home/photos\"\n") << "home/photos/Tervala" << "home/photos";
    }

    void saveLocationStartsInThePicturesFolder()
    {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, expected);
        QFETCH(QString, opened);
        // $ROOT is swapped for the sandbox root so the absolute row points into this test's
        // folders.
        userDirs.replace("$ROOT", QByteArray::fromStdString(m_sandbox->root().string()));
        // An empty row writes no user-dirs file, leaving the default.
        if (!userDirs.isEmpty()) {
            testing_support::WriteFile(m_sandbox->configFolder() / "user-dirs.dirs", userDirs.toStdString());
        }
        // Made for every row; only the absolute row names it, so only there is it the folder
        // opened.
        std::filesystem::create_directories(m_sandbox->root() / "home/photos");
        open();
        auto* box = Control<QLineEdit>(m_window.get(), controls::SaveLocationBox);
        QCOMPARE(box->text(), sandboxed(expected.toUtf8().constData()));
        // Opening the window never creates the save location.
        QVERIFY(!QFileInfo::exists(box->text()));

        click(controls::OpenFolderButton);
        // Opening a save location that does not exist yet opens its nearest existing ancestor:
        // home, or home/photos in the absolute row.
        QCOMPARE(m_desktop.openedFolders, QStringList{sandboxed(opened.toUtf8().constData())});

        box->setText(QDir::tempPath());
        m_desktop.folderToChoose.clear();
        click(controls::ChooseLocationButton);  // cancelled
        // A cancelled picker resets the box to the start-up location, even after the box was set
        // to the temp folder.
        QCOMPARE(box->text(), sandboxed(expected.toUtf8().constData()));
    }
};

TERVALA_QTEST_MAIN(MainWindowTest)
#include "main-window-test.moc"
