#include "singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {
const char* const kRestartedFrom = "CAMLINQ_RESTARTED_FROM";

// A copy that has ended but is not yet reaped (a zombie) still matches pgrep;
// it is no running copy and must not refuse the start.
bool isRunning(const QString& pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')'); // the name may hold blanks and parentheses
    const char state = end >= 0 && end + 2 < text.size() ? text.at(end + 2) : '?';
    return state != 'Z' && state != 'X';
}
} // namespace

bool anotherInstanceRunning()
{
    QProcess probe;
    probe.start("pgrep", {"-x", "-u", QString::number(getuid()), QCoreApplication::applicationName()});
    probe.waitForFinished(30000);
    const QString output = QString::fromLatin1(probe.readAllStandardOutput());

    const QString crashed = qEnvironmentVariable(kRestartedFrom);
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const QString pid = line.trimmed();
        if (pid != crashed && pid != self && isRunning(pid))
            return true;
    }
    return false;
}

QProcessEnvironment restartEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRestartedFrom, QString::number(QCoreApplication::applicationPid()));
    return env;
}
