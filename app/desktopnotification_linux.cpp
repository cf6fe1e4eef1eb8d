/*
 * Sends one notification through the session bus and waits for the reply. It first makes sure that
 * a bus is already there and that the service can be reached; a failed check or an error reply
 * returns false.
 */
#include "desktopnotification.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

bool DesktopNotification::send(const QString& title, const QString& text)
{
    // No session bus, no service: do not let the bus library start one (autolaunch).
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
        !(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && QFileInfo(runtimeBus).exists()))
        return false;
    // org.freedesktop.Notifications, as every Linux desktop offers it.
    QDBusInterface service("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", QDBusConnection::sessionBus());
    if (!service.isValid())
        return false;
    QVariantMap hints;
    hints.insert("desktop-entry", "camlinq");
    // The id 0 asks for a new notification instead of replacing one, and -1 leaves the display
    // time to the service.
    const QDBusReply<uint> reply = service.call("Notify", QString("Camlinq"), uint(0), QString("camlinq"),
                                                title, text, QStringList(), hints, int(-1));
    return reply.isValid();
}
