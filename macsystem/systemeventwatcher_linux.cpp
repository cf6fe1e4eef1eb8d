/*
 * Subscribes to a system bus signal on construction and relays it to one stored callback with its
 * context. A signal that arrives before registerListener, or after it was given a null handler, is
 * dropped in receivePrepareForSleep. When the bus or the subscription fails, an error is logged
 * and the object stays usable but silent.
 */
#include "systemeventwatcher.h"

#include "macsystemlog.h"

#include <QDBusConnection>
#include <QDBusError>

namespace
{
// Giving the service name makes Qt D-Bus accept the signal only from the
// current owner of the login manager's name, not from any client of the bus.
const char* const service = "org.freedesktop.login1";
const char* const path = "/org/freedesktop/login1";
const char* const interface = "org.freedesktop.login1.Manager";
const char* const signalName = "PrepareForSleep";
} // namespace

SystemEventWatcher::SystemEventWatcher()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        _MacSystemLog::log(_MacSystemLog::ERROR, "Mac System::osalRegisterSystemEventListener() - %s",
                           bus.lastError().message().toUtf8().constData());
        return;
    }
    // SLOT is text matched at run time: after renaming the slot or changing its parameter this
    // still compiles, but the call returns false.
    connected = bus.connect(service, path, interface, signalName, this, SLOT(receivePrepareForSleep(bool)));
    if (!connected)
        _MacSystemLog::log(_MacSystemLog::ERROR, "Mac System::osalRegisterSystemEventListener() - %s",
                           bus.lastError().message().toUtf8().constData());
}

SystemEventWatcher::~SystemEventWatcher()
{
    if (connected)
        QDBusConnection::systemBus().disconnect(service, path, interface, signalName, this,
                                                SLOT(receivePrepareForSleep(bool)));
}

void SystemEventWatcher::registerListener(OsalSystemEventHandler handler, void* context)
{
    _handler = handler;
    _context = context;
}

void SystemEventWatcher::receivePrepareForSleep(bool start)
{
    // The signal carries true before sleep and false after waking.
    if (_handler)
        _handler(_context, start ? OSAL_SYSTEM_WILL_SLEEP : OSAL_SYSTEM_DID_WAKE, nullptr);
}
