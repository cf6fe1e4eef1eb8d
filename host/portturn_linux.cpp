/*
 * Builds one lock file name per port and network namespace and tries the lock on it. A lock that
 * cannot be made does not stop the search.
 */
#include "host/portturn.h"

#include "host/runtimefolder.h"
#include "log/camlinqlog.h"

#include <QFile>

QString PortTurn::path() const
{
    QString error;
    const QString folder = RuntimeFolder::path(&error);
    if (folder.isEmpty())
        return QString();
    // "net:[4026531992]": the network namespace whose port this is.
    QString space = QFile::symLinkTarget("/proc/self/ns/net");
    // "net:[4026531992]" leaves 4026531992, so port 8000 gives "udp8000-net4026531992.turn".
    space = space.section('[', 1).section(']', 0, 0);
    if (space.isEmpty())
        space = "0";
    return QString("%1/udp%2-net%3.turn").arg(folder).arg(port).arg(space);
}

bool PortTurn::take()
{
    if (lock.isLocked())
        return true;
    const QString file = path();
    QString error;
    // Without a path the lock is not tried and error stays empty, which selects the "no runtime
    // folder" text below.
    const InstanceLock::Result result = file.isEmpty() ? InstanceLock::Failed : lock.tryLock(file, 0, &error);
    if (result == InstanceLock::Held)
        return false;
    if (result == InstanceLock::Failed && !unusableLogged) {
        unusableLogged = true;
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "UDP port %d: no turn among this user's programs (%s)",
                         int(port), error.isEmpty() ? "no runtime folder" : error.toUtf8().constData());
    }
    return true;
}
