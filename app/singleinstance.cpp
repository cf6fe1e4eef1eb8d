#include "singleinstance.h"

#include <QCoreApplication>
#include <QProcess>

#include <unistd.h>

namespace {
const char* const kRestartedFrom = "CAMLINQ_RESTARTED_FROM";
}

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
        if (pid != crashed && pid != self)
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
