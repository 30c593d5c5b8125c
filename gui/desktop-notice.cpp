#include "gui/desktop-notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace app::qt {

namespace {
QString const Service = QStringLiteral("org.freedesktop.Notifications");
QString const Path = QStringLiteral("/org/freedesktop/Notifications");
QString const Interface = QStringLiteral("org.freedesktop.Notifications");
QString const DefaultAction = QStringLiteral("default");
}  // namespace

FreedesktopNotices::FreedesktopNotices(QObject* parent) : QObject(parent) {}

void FreedesktopNotices::show(QString const& title, QString const& body, std::function<void()> onClick)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The bus is first touched here, so a window that never sends a notice
    // never needs one.
    if (!m_listening) {
        m_listening = bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                                  SLOT(onActionInvoked(uint, QString)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // A click on the notice itself is the "default" action.
    call << QStringLiteral("Tervala") << uint(0) << QStringLiteral("tervala") << title << body
         << QStringList{DefaultAction, QStringLiteral("打开")} << QVariantMap{} << int(-1);
    m_onClick = std::move(onClick);
    m_shownId = 0;
    // Never waits: a missing service answers with an error, which is dropped.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<uint> const reply = *finished;
        if (!reply.isError())
            m_shownId = reply.value();
        finished->deleteLater();
    });
}

void FreedesktopNotices::onActionInvoked(uint id, QString const& action)
{
    if (id != 0 && id == m_shownId && action == DefaultAction && m_onClick)
        m_onClick();
}

}  // namespace app::qt
