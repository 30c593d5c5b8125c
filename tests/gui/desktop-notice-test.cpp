// The session's notification service, played by a stand-in on a private
// session bus: what a notice asks of the service, and which of its clicks
// reach the window.
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>
#include <QVariantMap>

#include "gui/desktop-notice.h"

namespace {

QString const Service = QStringLiteral("org.freedesktop.Notifications");
QString const Path = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

// Takes every notice and answers with its own id, as a desktop's service does.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName;
        QString title;
        QString body;
        QStringList actions;
    };
    QList<Notice> notices;
    uint nextId = 41;

public slots:
    uint Notify(QString const& appName, uint /*replacesId*/, QString const& /*icon*/, QString const& title,
                QString const& body, QStringList const& actions, QVariantMap const& /*hints*/, int /*timeout*/)
    {
        notices << Notice{appName, title, body, actions};
        return ++nextId;
    }
};

class DesktopNoticeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryFile m_config;
    QProcess m_bus;
    std::unique_ptr<StandInNotifications> m_service;

    // The service says the user clicked `action` of notice `id`.
    void invoke(uint id, QString const& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
        signal << id << action;
        QVERIFY(serviceConnection().send(signal));
    }
    static QDBusConnection serviceConnection()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in service"));
    }

private slots:
    void initTestCase()
    {
        QString const daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) QSKIP("no dbus-daemon to run a private session bus");
        // A bus of this test's own: the user's desktop never sees a notice,
        // and no notification daemon installed on the machine is started
        // for it (the bus knows no service files).
        QVERIFY(m_config.open());
        m_config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        m_config.flush();
        m_bus.start(daemon, {QStringLiteral("--config-file=") + m_config.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        while (!m_bus.canReadLine()) QVERIFY(m_bus.waitForReadyRead(10000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in service"));
        m_service.reset();
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished();
        }
    }

    // No service on the bus: the notice is dropped, nothing waits for it and
    // no click can come of it.
    void withoutAServiceNothingIsShown()
    {
        app::qt::FreedesktopNotices notices;
        int clicks = 0;
        notices.show(QStringLiteral("Tervala"), QStringLiteral("全部下载完毕"), [&] { ++clicks; });
        QCOMPARE(clicks, 0);
    }

    void aNoticeGoesToTheServiceAndItsClickComesBack()
    {
        m_service = std::make_unique<StandInNotifications>();
        QDBusConnection service = serviceConnection();
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(Path, m_service.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(Service));

        app::qt::FreedesktopNotices notices;
        int firstClicks = 0;
        int clicks = 0;
        notices.show(QStringLiteral("Tervala"), QStringLiteral("全部下载完毕"), [&] { ++firstClicks; });
        QTRY_COMPARE_WITH_TIMEOUT(m_service->notices.size(), 1, 10000);
        // A later notice takes the place of the first: its click is the one that counts.
        notices.show(QStringLiteral("Tervala"), QString::fromUtf8("下载结束，但有未能下载的相册或照片，详见操作记录"),
                     [&] { ++clicks; });
        QTRY_COMPARE_WITH_TIMEOUT(m_service->notices.size(), 2, 10000);
        auto const notice = m_service->notices.back();
        QCOMPARE(notice.appName, QStringLiteral("Tervala"));
        QCOMPARE(notice.title, QStringLiteral("Tervala"));
        QCOMPARE(notice.body, QString::fromUtf8("下载结束，但有未能下载的相册或照片，详见操作记录"));
        QVERIFY(notice.actions.size() % 2 == 0);
        QVERIFY(notice.actions.contains(QStringLiteral("default")));
        uint const shown = m_service->nextId;
        // Another window's notice: its click, sent last, shows when every
        // click before it has been handled.
        app::qt::FreedesktopNotices otherWindow;
        int otherClicks = 0;
        otherWindow.show(QStringLiteral("Tervala"), QStringLiteral("全部下载完毕"), [&] { ++otherClicks; });
        QTRY_COMPARE_WITH_TIMEOUT(m_service->notices.size(), 3, 10000);
        uint const otherShown = m_service->nextId;

        invoke(shown - 1, QStringLiteral("default"));       // the first notice, replaced
        invoke(otherShown + 1, QStringLiteral("default"));  // another program's notice
        invoke(shown, QStringLiteral("another action"));
        invoke(shown, QStringLiteral("default"));
        invoke(otherShown, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(otherClicks, 1, 10000);
        QCOMPARE(clicks, 1);
        QCOMPARE(firstClicks, 0);
    }
};

QTEST_GUILESS_MAIN(DesktopNoticeTest)
#include "desktop-notice-test.moc"
