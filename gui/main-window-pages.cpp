// The controls of the main window, with the places, sizes and texts of the
// window design.
#include <string_view>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>

#include "gui/album-list-view.h"
#include "gui/design-geometry.h"
#include "gui/login-browser.h"
#include "gui/main-window.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "shell/settings-controls.h"

namespace app::qt {

namespace {

// Converts a UTF-8 literal to a QString; all the Chinese captions, names and tooltips in this file
// go through it.
QString U(char const* text)
{
    return QString::fromUtf8(text);
}

// Creates a widget owned by its container, so Qt deletes it with the page or group. It sets the
// object name that main-window.cpp later looks up with findChild, so each name from controls must
// be unique. It places the widget in design coordinates rather than calling setGeometry directly.
template <typename Widget>
Widget* Make(QWidget* container, char const* name, int left, int top, int width, int height)
{
    auto* widget = new Widget(container);
    widget->setObjectName(U(name));
    SetDesignGeometry(widget, left, top, width, height);
    return widget;
}

// Same as Make for widgets that have setText. The text is set after placement, so a widget made
// with an empty text still has its name and design geometry.
template <typename Widget>
Widget* MakeText(QWidget* container, char const* name, int left, int top, int width, int height, char const* text)
{
    auto* widget = Make<Widget>(container, name, left, top, width, height);
    widget->setText(U(text));
    return widget;
}

// The default title is empty, which sets the hasTitle property to false. A titled group gets true,
// so other code can tell the two kinds apart without reading the title.
QGroupBox* MakeGroup(QWidget* container, char const* name, int left, int top, int width, int height,
                     char const* title = "")
{
    auto* group = Make<QGroupBox>(container, name, left, top, width, height);
    group->setTitle(U(title));
    // Reads only the first character: an empty title ends at once at the terminator.
    group->setProperty("hasTitle", *title != '\0');
    return group;
}

// Builds a column of 21 bars, then a blank line, then one more bar: 23 lines in all. A narrow
// label shows this as a vertical divider.
QString VerticalRule()
{
    QStringList lines;
    for (int i = 0; i < 21; ++i) lines << QStringLiteral("|");
    lines << QString() << QStringLiteral("|");
    return lines.join(QLatin1Char('\n'));
}

QString UsageNotes(QString const& siteWebRoot)
{
    QStringList const lines{
        U("1：支持输入用户主页地址："),
        U("格式例如：") + siteWebRoot + U("/people/tervala***/"),
        U("2：支持输入用户单个相册下载："),
        U("格式例如：") + siteWebRoot + U("/photos/album/1690****/"),
        U("豆瓣网下载相册不要太频繁，如果出现了403错误 通常是太频繁了，清理cookie 换Ip一般就能解决！"),
    };
    return lines.join(QStringLiteral("\n\n"));
}

}  // namespace

// Order matters here. Every page is added to m_pages before the build calls index it as 0, 1 and
// 2.
void MainWindow::buildControls()
{
    m_toolbar = Make<QToolBar>(this, "工具条1", 0, -1, 934, 57);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setMovable(false);
    struct Item {
        char const* caption;
        char const* image;
    };
    // Null entries become separators. They still use up an index, so the four buttons get indexes
    // 0, 2, 4 and 6, and onToolbarClick maps those to tab 0, tab 1, the settings tab and the
    // feedback page.
    Item const items[] = {{"一：登录", ":/tervala/toolbar-login.png"},
                          {nullptr, nullptr},
                          {"二：获取相册", ":/tervala/toolbar-albums.png"},
                          {nullptr, nullptr},
                          {"三：软件设置", ":/tervala/toolbar-settings.png"},
                          {nullptr, nullptr},
                          {"问题反馈", ":/tervala/toolbar-feedback.png"}};
    int index = 0;
    for (Item const& item : items) {
        // A separator action is also connected, but its odd index falls into onToolbarClick's
        // default case and does nothing.
        QAction* action = item.caption ? m_toolbar->addAction(QIcon(U(item.image)), U(item.caption))
                                       : m_toolbar->addSeparator();
        connect(action, &QAction::triggered, this, [this, index] { onToolbarClick(index); });
        ++index;
    }

    // A line of 434 underscores, much wider than the window, drawn across the toolbar's lower
    // edge. Because it ignores the mouse, clicks reach the toolbar and tabs beneath it.
    auto* rule = MakeText<QLabel>(this, "标签12", -16, 43, 1500, 24, "");
    rule->setText(QString(434, QLatin1Char('_')));
    rule->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_tabs = Make<QTabWidget>(this, controls::Tabs, 2, 57, 924, 575);
    char const* const captions[] = {"  第一步：登录   ", "    第二步：获取相册   ", "  第三步：软件设置   "};
    for (char const* caption : captions) {
        // The page has no parent until addTab puts it into the tab control's stack.
        auto* page = new QWidget;
        page->setAutoFillBackground(true);
        // Lets eventFilter see this page's Move, Resize and Show events. On each one,
        // placePageChildren resets the page's design origin relative to the tab control.
        page->installEventFilter(this);
        m_tabs->addTab(page, U(caption));
        m_pages.push_back(page);
    }
    // The pages sit in the tab control's stack; when it moves, they move.
    if (auto* stack = m_tabs->findChild<QStackedWidget*>()) stack->installEventFilter(this);
    buildLoginPage(m_pages[0]);
    buildAlbumPage(m_pages[1]);
    buildSettingsPage(m_pages[2]);
}

void MainWindow::buildLoginPage(QWidget* page)
{
    // The site root fills the address box with the login page, for example root + "/login".
    QString const siteWebRoot = QString::fromStdString(ProgramState::instance().site().siteWebRoot);
    MakeText<QPushButton>(page, controls::AlbumPageButton, 684, 25, 96, 32, "[查看用户专辑]")->setVisible(false);
    Make<QLineEdit>(page, controls::UrlBox, 12, 28, 560, 28)->setText(siteWebRoot + U("/login"));
    MakeText<QPushButton>(page, controls::OpenUrlButton, 575, 26, 93, 32, "打开");
    // Kept in m_browser because connectHandlers connects its navigated signal and the open button
    // calls navigate on it.
    m_browser = Make<LoginBrowser>(page, controls::LoginBrowser, 12, 69, 896, 521);
}

void MainWindow::buildAlbumPage(QWidget* page)
{
    QGroupBox* address = MakeGroup(page, controls::AddressGroup, 6, 21, 902, 59);
    MakeText<QLabel>(address, "标签1", 9, 23, 69, 24, "1:用户主页：");
    Make<QLineEdit>(address, controls::AddressBox, 82, 18, 402, 32)->setPlaceholderText(U("用户主页或单个相册的地址"));
    MakeText<QPushButton>(address, controls::GetAlbumsButton, 519, 16, 91, 32, "2：获取相册");
    MakeText<QPushButton>(address, controls::StartButton, 640, 16, 85, 32, "3：下载选中");
    // Pause, continue and stop start hidden, and each overlaps its neighbour's design place. Only
    // the start button is shown at first.
    MakeText<QPushButton>(address, controls::PauseButton, 694, 16, 67, 32, "暂停下载")->setVisible(false);
    MakeText<QPushButton>(address, controls::ContinueButton, 754, 16, 67, 32, "继续下载")->setVisible(false);
    MakeText<QPushButton>(address, controls::StopButton, 828, 16, 64, 32, "结束下载")->setVisible(false);

    QGroupBox* location = MakeGroup(page, controls::LocationGroup, 6, 81, 902, 50);
    MakeText<QLabel>(location, "标签_保存路径", 8, 12, 112, 32, "保存位置：")->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Make<QLineEdit>(location, controls::SaveLocationBox, 84, 12, 403, 27);
    MakeText<QPushButton>(location, controls::ChooseLocationButton, 524, 12, 91, 32, "选择存放位置");
    MakeText<QPushButton>(location, controls::OpenFolderButton, 645, 11, 79, 32, "打开目录");

    QGroupBox* list = MakeGroup(page, controls::ListGroup, 6, 141, 902, 426);
    MakeText<QCheckBox>(list, controls::TickAllBox, 16, 22, 46, 16, "全选");
    MakeText<QCheckBox>(list, controls::InvertBox, 76, 22, 46, 16, "反选");
    MakeText<QCheckBox>(list, controls::OnlyNewBox, 136, 22, 112, 16, "只选有新照片的");
    MakeText<QCheckBox>(list, controls::CoversBox, 262, 21, 134, 16, "有封面图(影响速度)");
    MakeText<QLabel>(list, controls::StatusLabel, 410, 13, 379, 24, "");
    // Beside the status, over the log's right edge (it follows the log when
    // the window is resized); shown while the site asks for a verification.
    MakeText<QPushButton>(list, controls::VerificationButton, 795, 9, 100, 26, "打开验证页面")->setVisible(false);
    // Kept so that connectHandlers can pass row check changes to the catalogue.
    m_albumList = Make<AlbumListView>(list, controls::AlbumList, 6, 41, 638, 339);
    // A hidden cover preview that sits over the album list's area.
    Make<QLabel>(list, controls::CoverCanvas, 455, 107, 112, 88)->setVisible(false);
    QGroupBox* log = MakeGroup(list, controls::LogGroup, 656, 36, 236, 345);
    MakeText<QLabel>(log, "标签3", 8, 12, 88, 19, "执行操作日志：");
    auto* logBox = Make<QPlainTextEdit>(log, controls::LogBox, 12, 45, 208, 292);
    // Read-only, so only the program writes to the log. It wraps at the box width, so a long line
    // never needs a horizontal scroll.
    logBox->setReadOnly(true);
    logBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MakeText<QLabel>(list, "标签_进度", 7, 384, 56, 35, "下载进度：");
    auto* progress = Make<QProgressBar>(list, controls::ProgressBar, 74, 389, 280, 24);
    // A range of 0 to 1 with value 0 shows an empty bar. The job's own position and maximum are
    // kept apart as the two dynamic properties, both starting at zero.
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setProperty("tervalaPosition", 0);
    progress->setProperty("tervalaMaximum", 0);
    MakeText<QLabel>(list, controls::PercentLabel, 359, 390, 41, 23, "");
    MakeText<QLabel>(list, controls::AlbumCountLabel, 404, 390, 144, 23, "");
    MakeText<QLabel>(list, controls::CurrentAlbumLabel, 554, 390, 110, 23, "");
    MakeText<QLabel>(list, controls::PhotoCounterLabel, 666, 390, 95, 23, "");
}

void MainWindow::buildSettingsPage(QWidget* page)
{
    // A copy of the site settings, read once, supplies both the tools link and the root in the
    // usage notes.
    SiteConfig const site = ProgramState::instance().site();
    QGroupBox* outer = MakeGroup(page, "分组框7", 14, 24, 876, 544);

    QGroupBox* common = MakeGroup(outer, "分组框2", 9, 18, 347, 241, "常用设置：");
    MakeText<QLabel>(common, "标签11", 9, 20, 56, 32, "下载模式：");
    // The mode boxes, size radios, record, captions and date window boxes are all in
    // SettingsControls, so a click on any of them writes its setting.
    MakeText<QCheckBox>(common, controls::BrowseModeBox, 83, 25, 52, 24, "默认");
    MakeText<QCheckBox>(common, controls::ApiModeBox, 166, 25, 161, 24, "备用(默认不可用时选)");
    MakeText<QLabel>(common, "标签8", 10, 61, 56, 24, "图片大小：");
    MakeText<QRadioButton>(common, controls::MediumSizeRadio, 80, 63, 75, 24, "中图[快]");
    MakeText<QRadioButton>(common, controls::FullSizeRadio, 164, 62, 92, 24, "原图[慢]");
    MakeText<QCheckBox>(common, controls::RecordBox, 12, 98, 240, 20, "开启下载记录（已经下载过的不再下载）");
    // Under the record box, over the never-shown date window controls.
    MakeText<QLabel>(common, "标签_请求间隔", 10, 127, 56, 24, "请求间隔：");
    // Zero means no wait between requests. The upper bound comes from LongestPoliteDelaySeconds,
    // and a value change is saved only after the settle timer in connectHandlers runs out.
    auto* delay = Make<QSpinBox>(common, controls::PoliteDelayBox, 83, 127, 90, 24);
    delay->setRange(0, LongestPoliteDelaySeconds);
    delay->setSuffix(U(" 秒"));
    delay->setToolTip(U("两次请求之间至少等待的秒数，0 为不等待。网站限制访问时可调大"));
    MakeText<QLabel>(common, "标签_同时下载", 185, 127, 62, 24, "同时下载：");
    auto* atOnce = Make<QSpinBox>(common, controls::PhotosAtOnceBox, 255, 127, 80, 24);
    // At least one photo at a time. A value of zero would start no download.
    atOnce->setRange(1, MostPhotosAtOnce);
    atOnce->setSuffix(U(" 张"));
    atOnce->setToolTip(U("同时下载的照片张数。网络较慢时调大可以快几倍，网站限制访问时请调回 1"));
    auto* captions = MakeText<QCheckBox>(common, controls::CaptionsBox, 12, 162, 240, 20, "保存照片说明");
    captions->setToolTip(U("每个相册文件夹里写一个 album.json：相册的说明和每张照片的说明、地址"));
    // The date window controls are built hidden because connectHandlers and the settings loaders
    // find them by name. They share their place with the visible delay and captions controls.
    MakeText<QCheckBox>(common, controls::DateWindowBox, 12, 134, 240, 16, "开启后，只采集下面时间段上传的图片")->setVisible(false);
    MakeText<QLabel>(common, "标签2", 33, 159, 56, 32, "开始时间：")->setVisible(false);
    auto* from = Make<QDateTimeEdit>(common, controls::WindowStartPicker, 105, 163, 144, 24);
    // Both pickers start at the current time.
    from->setDateTime(QDateTime::currentDateTime());
    from->setVisible(false);
    MakeText<QLabel>(common, "标签4", 33, 198, 56, 32, "结束时间：")->setVisible(false);
    auto* to = Make<QDateTimeEdit>(common, controls::WindowEndPicker, 105, 202, 144, 24);
    to->setDateTime(QDateTime::currentDateTime());
    to->setVisible(false);

    QGroupBox* support = MakeGroup(outer, "分组框1", 364, 18, 496, 241, "客服：");
    MakeText<QLabel>(support, "标签6", 11, 25, 64, 26, "在线客服：");
    MakeText<QPushButton>(support, controls::ContactButton, 89, 25, 84, 24, "!");
    MakeText<QLabel>(support, "标签9", 11, 80, 159, 24, "其他相册下载工具：");
    // The text is the link's address. The event filter opens that address on a left press, and the
    // hand cursor marks the label as clickable.
    auto* tools = Make<QLabel>(support, controls::OtherToolsLink, 12, 128, 165, 20);
    tools->setText(QString::fromStdString(site.otherToolsUrl));
    tools->setCursor(Qt::PointingHandCursor);
    tools->installEventFilter(this);
    MakeText<QLabel>(support, "标签15", 196, 24, 56, 24, "微信：");
    auto* picture = Make<QLabel>(support, "图片框1", 248, 21, 150, 150);
    picture->setPixmap(QPixmap(U(":/tervala/contact-picture.png")));
    // The picture is scaled to fill the 150 by 150 label, whatever the image's own size.
    picture->setScaledContents(true);
    auto* offer = MakeText<QLabel>(support, "标签16", 20, 173, 376, 48,
                                   "提供网络文件下载 视频提取  音乐提取等网络服务，欢迎联系");
    offer->setWordWrap(true);

    QGroupBox* version = MakeGroup(outer, "分组框4", 7, 284, 853, 241, "软件版本");
    auto* notes = Make<QLabel>(version, "标签10", 9, 19, 364, 215);
    notes->setText(UsageNotes(QString::fromStdString(site.siteWebRoot)));
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two dividers: 标签14 at x 381 with width 10, and 标签13 at x 650 with width 6. The names are
    // compared through string_view, so the test is on content, not pointer equality.
    for (char const* name : {"标签14", "标签13"}) {
        auto* rule = Make<QLabel>(version, name, name == std::string_view("标签14") ? 381 : 650, 11,
                                  name == std::string_view("标签14") ? 10 : 6, 224);
        rule->setText(VerticalRule());
        rule->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Left empty here. startUp fills the version label, and the other labels are set through the
    // window by name.
    MakeText<QLabel>(version, controls::UpdateVerdictLabel, 666, 25, 160, 24, "");
    MakeText<QLabel>(version, "标签5", 665, 66, 72, 40, "当前版本：");
    MakeText<QLabel>(version, controls::VersionLabel, 736, 66, 95, 40, "");
    MakeText<QLabel>(version, "标签_xinbanben", 666, 114, 72, 40, "最新版本：");
    MakeText<QLabel>(version, controls::LatestVersionLabel, 737, 114, 95, 40, "");
    MakeText<QPushButton>(version, controls::UpdateCheckButton, 667, 161, 165, 40, "检测程序是否有更新");
}

}  // namespace app::qt
