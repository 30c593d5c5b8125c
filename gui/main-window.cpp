#include "gui/main-window.h"

#include <algorithm>
#include <chrono>
#include <map>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "catalogue/catalogue.h"
#include "download/download-job.h"
#include "download/download-record.h"
#include "download/job-events.h"
#include "download/owner-lock.h"
#include "download/window-request.h"
#include "gui/album-list-view.h"
#include "gui/arrange-controls.h"
#include "gui/design-geometry.h"
#include "gui/desktop-notice.h"
#include "gui/login-browser.h"
#include "gui/qt-window.h"
#include "gui/theme.h"
#include "shell/control-names.h"
#include "shell/job-file.h"
#include "shell/program-folder.h"
#include "shell/program-state.h"
#include "shell/resume-job.h"
#include "shell/settings-controls.h"
#include "shell/settings-file.h"
#include "shell/settings-keys.h"
#include "shell/update-check.h"

namespace app::qt {

namespace {

constexpr int SkinNumber = 13;
constexpr int SettingsPage = 2;
constexpr int UrlBoxStartWidth = 624;
// How often a standing verification offer looks whether its job has ended.
constexpr auto VerificationWatchInterval = std::chrono::milliseconds(200);
// How long the polite-delay box must stay unchanged before its value is
// written: arrow steps and typed digits make one write, not one each.
constexpr auto PoliteDelaySettleTime = std::chrono::milliseconds(500);

char const* const SettingsControls[] = {controls::RecordBox,     controls::DateWindowBox,   controls::CaptionsBox,
                                        controls::BrowseModeBox, controls::ApiModeBox,      controls::MediumSizeRadio,
                                        controls::FullSizeRadio};

QString U(char const* text)
{
    return QString::fromUtf8(text);
}

// Half-width and ideographic spaces off both ends.
QString TrimSpaces(QString text)
{
    auto isSpace = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0x3000); };
    while (!text.isEmpty() && isSpace(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && isSpace(text.back())) text.chop(1);
    return text;
}

// Photos go where a file manager shows them: the user's pictures folder
// (xdg-user-dir PICTURES, ~/Pictures when unset), not the hidden data folder.
// The folder is made when the first photo is saved.
std::string DefaultSaveLocation()
{
    QString const pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return ProgramFolder();
    return (pictures + QStringLiteral("/Tervala")).toStdString();
}

// The folder itself, or its nearest parent that exists: a folder that is
// not there yet (no photo saved so far) still opens somewhere useful.
QString NearestExistingFolder(QString const& folder)
{
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir()) {
        QString const parent = QFileInfo(path).path();
        if (parent == path) return folder;
        path = parent;
    }
    return path;
}

// A job of the owner runs in another window or program: this one does not
// start, and says why in the log and in a box.
void TellOwnerBusy(Window& window, std::string const& ownerName)
{
    std::string const text = download::OwnerBusyText(ownerName);
    window.appendLog(text + "\r\n\r\n");
    window.messageBox(text);
}

// The job's last word, handed from its worker to the window thread. Posted,
// not waited for: the worker goes on to its final box at once. The window
// outlives the job's workers, and a post it has not handled goes with it.
class JobEndingToWindow : public download::JobEvents {
public:
    JobEndingToWindow(QObject* window, std::function<void(QString const&)> onWindowThread)
        : m_window(window), m_onWindowThread(std::move(onWindowThread))
    {
    }

    void jobEnding(download::JobEndingEvent const& event) override
    {
        QMetaObject::invokeMethod(
            m_window, [handler = m_onWindowThread, summary = QString::fromStdString(event.summary)] { handler(summary); },
            Qt::QueuedConnection);
    }

private:
    QObject* m_window;
    std::function<void(QString const&)> m_onWindowThread;
};

MainWindow::Desktop SystemDesktop(QWidget* owner)
{
    return {
        [](QString const& address) { QDesktopServices::openUrl(QUrl(address)); },
        [](QString const& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); },
        [owner](QString const& title, QString const& initial) {
            return QFileDialog::getExistingDirectory(owner, title, initial);
        },
        [](Window& window, net::JobControl& closing) { UpdateCheck(window, &closing); },
        [owner](QString const& question) {
            QMessageBox box(QMessageBox::Question, U("信息："), question, QMessageBox::NoButton, owner);
            auto* goOn = box.addButton(U("继续"), QMessageBox::AcceptRole);
            box.addButton(U("放弃"), QMessageBox::RejectRole);
            box.setDefaultButton(goOn);
            box.exec();
            return box.clickedButton() == goOn;
        },
        [owner](QString const& text) {
            QMessageBox box(QMessageBox::NoIcon, U("信息："), text, QMessageBox::Ok, owner);
            box.exec();
        },
        std::make_shared<FreedesktopNotices>(),
    };
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(SystemDesktop(this), parent) {}

MainWindow::MainWindow(Desktop desktop, QWidget* parent) : QWidget(parent), m_desktop(std::move(desktop))
{
    LoadResources();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tervala"));
    setAttribute(Qt::WA_StyledBackground);
    buildControls();
    m_window = std::make_shared<QtWindow>(this);
    m_catalogue = std::make_unique<catalogue::Catalogue>(*m_window);
    // The list shows what is new while the record is on.
    m_catalogue->setRecordReader([](std::string const& ownerKey) {
        if (ProgramSettings().Read(keys::GlobalSection, keys::RecordKey, "0") != "1")
            return std::map<std::string, long long>{};
        return download::RecordedPhotosPerAlbum(ProgramFolder(), ownerKey);
    });
    m_jobChoices = std::make_unique<download::WindowChoices>(*m_window);
    m_jobEvents = std::make_unique<JobEndingToWindow>(this, [this](QString const& summary) { noticeJobEnding(summary); });
    m_job = std::make_unique<download::DownloadJob>(*m_window);
    m_job->setChoices(m_jobChoices.get());
    m_job->setEvents(m_jobEvents.get());
    connectHandlers();
    move(50, 50);
    resize(940, 667);
    startUp();
}

MainWindow::~MainWindow()
{
    shutDown();
}

Window& MainWindow::window()
{
    return *m_window;
}

void MainWindow::connectHandlers()
{
    auto button = [this](char const* name) { return findChild<QAbstractButton*>(U(name)); };
    // Once closing has begun no handler starts new work.
    auto onClick = [&](char const* name, auto handler) {
        connect(button(name), &QAbstractButton::clicked, this, [this, handler] {
            if (!m_shutDown) handler();
        });
    };

    onClick(controls::OpenUrlButton,
            [this] { m_browser->navigate(findChild<QLineEdit*>(U(controls::UrlBox))->text()); });
    connect(m_browser, &LoginBrowser::navigated, this,
            [this](QString const& address) { m_window->setText(controls::UrlBox, address.toStdString()); });
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::onTabChange);

    onClick(controls::GetAlbumsButton, [this] {
        withdrawVerificationOffer();
        m_catalogue->onGetAlbumsClick();
    });
    onClick(controls::TickAllBox, [this] { m_catalogue->onTickAllClick(); });
    onClick(controls::InvertBox, [this] { m_catalogue->onInvertClick(); });
    onClick(controls::OnlyNewBox, [this] { m_catalogue->onOnlyNewClick(); });
    m_albumList->onRowCheck([this](int row, int state) { m_catalogue->onRowCheck(row, state); });
    onClick(controls::StartButton, [this] {
        withdrawVerificationOffer();
        if (m_job->start(download::RequestFromWindow(*m_window)) == download::StartOutcome::OwnerBusy)
            TellOwnerBusy(*m_window, ProgramState::instance().selection().ownerName);
    });
    onClick(controls::PauseButton, [this] { m_job->pause(); });
    onClick(controls::ContinueButton, [this] { m_job->resume(); });
    onClick(controls::StopButton, [this] { m_job->stop(); });
    onClick(controls::ChooseLocationButton, [this] { chooseLocation(); });
    onClick(controls::OpenFolderButton, [this] { openSaveFolder(); });

    for (char const* name : SettingsControls) {
        onClick(name, [this, name] { OnSettingsControlClick(*m_window, ProgramSettings(), name); });
    }
    auto* delay = findChild<QSpinBox*>(U(controls::PoliteDelayBox));
    m_politeDelaySave = new QTimer(this);
    m_politeDelaySave->setObjectName(U("politeDelaySave"));
    m_politeDelaySave->setSingleShot(true);
    m_politeDelaySave->setInterval(PoliteDelaySettleTime);
    connect(m_politeDelaySave, &QTimer::timeout, this, [this] {
        OnPoliteDelayChange(*m_window, ProgramSettings());
        OnPhotosAtOnceChange(*m_window, ProgramSettings());
    });
    connect(delay, &QSpinBox::valueChanged, m_politeDelaySave, qOverload<>(&QTimer::start));
    connect(delay, &QSpinBox::editingFinished, this, &MainWindow::savePoliteDelay);
    // The photos at once settle the same way.
    auto* atOnce = findChild<QSpinBox*>(U(controls::PhotosAtOnceBox));
    connect(atOnce, &QSpinBox::valueChanged, m_politeDelaySave, qOverload<>(&QTimer::start));
    connect(atOnce, &QSpinBox::editingFinished, this, &MainWindow::savePoliteDelay);
    onClick(controls::ContactButton,
            [this] { m_desktop.openAddress(QString::fromStdString(ProgramState::instance().site().contactUrl)); });
    onClick(controls::UpdateCheckButton, [this] { runUpdateCheckInBackground(); });

    m_verificationWatch = new QTimer(this);
    m_verificationWatch->setObjectName(U("verificationWatch"));
    m_verificationWatch->setInterval(VerificationWatchInterval);
    connect(m_verificationWatch, &QTimer::timeout, this, [this] {
        if (!(m_job && m_job->isRunning()) && !(m_catalogue && m_catalogue->isListing())) withdrawVerificationOffer();
    });
    m_window->onVerificationOffer([this](QString const& address) { showVerificationOffer(address); });
    onClick(controls::VerificationButton, [this] { openVerificationPage(); });
}

void MainWindow::showVerificationOffer(QString const& address)
{
    if (m_shutDown) return;
    m_verificationAddress = address;
    auto* button = findChild<QWidget*>(U(controls::VerificationButton));
    button->setToolTip(U("在登录页打开 ") + address + U("，完成验证后会自动继续"));
    button->setVisible(true);
    m_verificationWatch->start();
}

void MainWindow::withdrawVerificationOffer()
{
    m_verificationWatch->stop();
    m_verificationAddress.clear();
    findChild<QWidget*>(U(controls::VerificationButton))->setVisible(false);
}

void MainWindow::openVerificationPage()
{
    if (m_verificationAddress.isEmpty()) return;
    m_tabs->setCurrentIndex(0);
    m_browser->navigate(m_verificationAddress);
}

void MainWindow::placeVerificationButton()
{
    auto* button = findChild<QWidget*>(U(controls::VerificationButton));
    auto const* status = findChild<QWidget*>(U(controls::StatusLabel));
    auto const* log = findChild<QWidget*>(U(controls::LogGroup));
    if (!button || !status || !log) return;
    // Right-aligned with the log, never over the status label.
    int const besideStatus = DesignLeft(status) + DesignWidth(status) + 6;
    SetDesignLeft(button, std::max(besideStatus, DesignLeft(log) + DesignWidth(log) - DesignWidth(button)));
}

void MainWindow::noticeJobEnding(QString const& summary)
{
    // The final box tells a user who is looking; a notice is for one who is not.
    if (m_shutDown || !m_desktop.notices || isActiveWindow()) return;
    m_desktop.notices->show(QStringLiteral("Tervala"), summary, [window = QPointer<MainWindow>(this)] {
        if (!window || window->m_shutDown) return;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    });
}

void MainWindow::startUp()
{
    AttachSkin(SkinNumber);
    m_updateCheckLatch = 1;
    SetDesignWidth(findChild<QWidget*>(U(controls::UrlBox)), UrlBoxStartWidth);
    m_window->setText(controls::VersionLabel, VersionText);
    LoadSettingsIntoControls(*m_window, ProgramSettings());
    LoadPoliteDelayIntoControl(*m_window, ProgramSettings());
    LoadPhotosAtOnceIntoControl(*m_window, ProgramSettings());
    for (int column : {controls::AddressColumn, controls::QuestionColumn, controls::PasswordColumn})
        m_window->setColumnWidth(column, 0);
    m_window->setText(controls::SaveLocationBox, DefaultSaveLocation());
    // Opening the home page: a short-lived thread whose browser call is
    // carried out on the window thread.
    std::string const home = ProgramState::instance().site().siteWebRoot;
    startBackground([this, window = m_window, home] {
        window->onWindowThread([this, home] { m_browser->navigate(QString::fromStdString(home)); });
        window->processEvents();
    });
    QCoreApplication::processEvents();
    // Once the window is up: an unfinished job of an earlier run.
    QTimer::singleShot(0, this, [this] { offerToResume(); });
}

void MainWindow::offerToResume()
{
    if (m_shutDown) return;
    std::string const path = JobFilePath();
    JobFileRead read = ReadJobFile(path);
    // The job of another window or program that runs now: not ours to offer,
    // to remove or to set aside (its save location may not be made yet).
    if (read.outcome != JobFileRead::Outcome::Missing && !read.job.ownerKey.empty() &&
        download::RunningOwnerJob(read.job.ownerKey))
        return;
    if (read.outcome == JobFileRead::Outcome::Unreadable) {
        // Never acted on, and told once: it is renamed out of the way.
        std::string const aside = SetAsideJobFile(path);
        if (m_desktop.notify) {
            m_desktop.notify(U("上次未完成的下载无法继续（") + QString::fromStdString(read.problem) + U("），它的记录已改名为 ") +
                             QString::fromStdString(aside.empty() ? path : aside));
        }
        return;
    }
    if (read.outcome != JobFileRead::Outcome::Readable || !m_desktop.askResume) return;
    SavedJob const& job = read.job;
    // Held while the question is open, so another program does not start
    // the job the answer is about; let go for the job to take.
    auto asking = download::OwnerLock::take(job.ownerKey, job.ownerName);
    if (asking.outcome == download::OwnerLock::Outcome::Busy) return;
    QString const question = U("上次的下载没有完成（") + QString::fromStdString(job.ownerName) + U("，") +
                             QString::number(job.albumsDone()) + U("/") + QString::number(job.albums.size()) +
                             U("个相册已完成），是否继续？");
    if (!m_desktop.askResume(question)) {
        RemoveJobFile(path);
        return;
    }
    asking.lock.reset();
    if (m_shutDown) return;
    ApplySavedJob(*m_window, job);
    m_tabs->setCurrentIndex(1);
    withdrawVerificationOffer();
    if (m_job->start(download::RequestFromSavedJob(job)) == download::StartOutcome::OwnerBusy)
        TellOwnerBusy(*m_window, job.ownerName);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int const frame = frameGeometry().width() - geometry().width();
    arrangeControls(width() + std::max(0, frame));
}

void MainWindow::arrangeControls(int outerWidth)
{
    for (ControlChange const& change : ArrangeControls(outerWidth)) {
        auto* widget = QString::fromStdString(change.control) == objectName()
                           ? this
                           : findChild<QWidget*>(QString::fromStdString(change.control));
        if (!widget) continue;
        if (change.property == ControlChange::Property::Left) {
            SetDesignLeft(widget, change.value);
        } else {
            SetDesignWidth(widget, change.value);
        }
    }
    placeVerificationButton();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    bool const moved = event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show;
    if (moved && widget && std::find(m_pages.begin(), m_pages.end(), widget) != m_pages.end()) {
        placePageChildren(widget);
    } else if (moved && qobject_cast<QStackedWidget*>(widget)) {
        for (QWidget* page : m_pages) placePageChildren(page);
    }
    if (widget && widget->objectName() == U(controls::OtherToolsLink) && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_desktop.openAddress(QString::fromStdString(ProgramState::instance().site().otherToolsUrl));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::placePageChildren(QWidget* page)
{
    // The design places of a page's controls count from the tab control.
    SetDesignOrigin(page, page->mapTo(m_tabs, QPoint(0, 0)));
}

void MainWindow::onToolbarClick(int index)
{
    switch (index) {
    case 0:
    case 2:
        m_tabs->setCurrentIndex(index / 2);
        break;
    case 4:
        m_tabs->setCurrentIndex(SettingsPage);
        startAutomaticUpdateCheck();
        break;
    case 6:
        m_desktop.openAddress(QString::fromStdString(ProgramState::instance().site().feedbackPageUrl));
        break;
    default:
        break;  // a separator
    }
}

void MainWindow::onTabChange(int index)
{
    if (index == SettingsPage) startAutomaticUpdateCheck();
}

void MainWindow::startAutomaticUpdateCheck()
{
    if (m_updateCheckLatch != 1) return;
    runUpdateCheckInBackground();
    ++m_updateCheckLatch;
}

void MainWindow::runUpdateCheckInBackground()
{
    if (m_shutDown) return;
    ++m_updateChecksStarted;
    // The page request must not freeze the window: the check runs on its own
    // thread and its label changes and box are marshalled.
    startBackground([window = m_window, check = m_desktop.updateCheck, closing = &m_closing] {
        check(*window, *closing);
    });
}

void MainWindow::startBackground(std::function<void()> task)
{
    std::erase_if(m_background, [](Background& finished) {
        if (!finished.done->load()) return false;
        finished.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([task = std::move(task), done] {
        task();
        done->store(true);
    });
    m_background.push_back({std::move(thread), std::move(done)});
}

void MainWindow::chooseLocation()
{
    QString const chosen = TrimSpaces(m_desktop.chooseFolder(U("选择相册的存放位置"), QDir::homePath()));
    m_window->setText(controls::SaveLocationBox, chosen.toStdString());
    if (m_window->text(controls::SaveLocationBox).empty())
        m_window->setText(controls::SaveLocationBox, DefaultSaveLocation());
}

void MainWindow::openSaveFolder()
{
    std::string folder = m_window->text(controls::SaveLocationBox);
    if (folder.empty()) folder = ProgramFolder();
    m_desktop.openFolder(NearestExistingFolder(QString::fromStdString(folder)));
}

bool MainWindow::isIdle() const
{
    bool const backgroundDone = std::all_of(m_background.begin(), m_background.end(),
                                            [](Background const& task) { return task.done->load(); });
    return backgroundDone && !(m_job && m_job->isRunning()) && !(m_catalogue && m_catalogue->isListing());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
}

void MainWindow::savePoliteDelay()
{
    if (!m_politeDelaySave || !m_politeDelaySave->isActive()) return;
    m_politeDelaySave->stop();
    OnPoliteDelayChange(*m_window, ProgramSettings());
    OnPhotosAtOnceChange(*m_window, ProgramSettings());
}

void MainWindow::shutDown()
{
    savePoliteDelay();
    if (m_shutDown) return;
    m_shutDown = true;
    // From here a worker's window call returns at once, so a worker blocked
    // in one is released by the events processed below while we wait.
    m_window->beginClosing();
    // The contract may outlive this window (a task holds it until joined).
    m_window->onVerificationOffer({});
    // The job stays resumable from its job file.
    if (m_job) m_job->abandon();
    // A listing may be counting down a refusal wait of minutes.
    if (m_catalogue) m_catalogue->stop();
    // An update check ends its request at once; opening the home page ends
    // with the window calls handled below.
    m_closing.stop();
    // Wait for the worker threads themselves, not their jobs' state: a
    // stopped worker may still be inside a window call, which the events
    // handled here let return (as a no-op). Joining before that would leave
    // each thread waiting for the other. User input is left queued.
    auto workersRunning = [this] {
        return (m_job && m_job->hasLiveWorker()) || (m_catalogue && m_catalogue->isListing());
    };
    auto backgroundRunning = [this] {
        return std::any_of(m_background.begin(), m_background.end(),
                           [](Background const& task) { return !task.done->load(); });
    };
    while (workersRunning() || backgroundRunning()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_job.reset();
    m_catalogue.reset();
    for (Background& task : m_background) task.thread.join();
    m_background.clear();
}

}  // namespace app::qt
