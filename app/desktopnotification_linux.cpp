#include "desktopnotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace
{
const char* const service = "org.freedesktop.Notifications";
const char* const path = "/org/freedesktop/Notifications";
const char* const interface = "org.freedesktop.Notifications";
const char* const openKey = "default";

// Takes the server's ActionInvoked and NotificationClosed signals for the
// messages this process sent; lives as long as the application.
class ActionListener : public QObject
{
    Q_OBJECT
public:
    explicit ActionListener(QObject* parent) : QObject(parent)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(service, path, interface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
        bus.connect(service, path, interface, "NotificationClosed", this, SLOT(closed(uint, uint)));
    }
    QHash<uint, std::function<void()>> pending;

public slots:
    void actionInvoked(uint id, const QString& action)
    {
        // Signals from the server reach every client: only our own ids count.
        if (action != openKey || !pending.contains(id))
            return;
        const std::function<void()> open = pending.take(id);
        open();
    }
    void closed(uint id, uint reason)
    {
        Q_UNUSED(reason);
        pending.remove(id);
    }
};

ActionListener* listener()
{
    static ActionListener* instance = new ActionListener(QCoreApplication::instance());
    return instance;
}
} // namespace

bool DesktopNotification::send(const QString& title, const QString& text, const std::function<void()>& onOpen)
{
    // No session bus, no service: do not let the bus library start one (autolaunch).
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
        !(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && QFileInfo(runtimeBus).exists()))
        return false;
    // org.freedesktop.Notifications, as every Linux desktop offers it.
    QDBusInterface server(service, path, interface, QDBusConnection::sessionBus());
    if (!server.isValid())
        return false;
    QStringList actions;
    if (onOpen) {
        const QDBusReply<QStringList> capabilities = server.call("GetCapabilities");
        // "default" is the click on the message itself; the label is what
        // servers that draw buttons show.
        if (capabilities.isValid() && capabilities.value().contains("actions"))
            actions << openKey << QCoreApplication::translate("Camlinq", "Open");
    }
    if (!actions.isEmpty())
        listener(); // listening before the message can be clicked
    QVariantMap hints;
    hints.insert("desktop-entry", "camlinq");
    const QDBusReply<uint> reply = server.call("Notify", QString("Camlinq"), uint(0), QString("camlinq"),
                                               title, text, actions, hints, int(-1));
    if (!reply.isValid())
        return false;
    if (!actions.isEmpty())
        listener()->pending.insert(reply.value(), onOpen);
    return true;
}

#include "desktopnotification_linux.moc"
