#pragma once

#include <QFile>
#include <QRegularExpression>

// The process's peak resident memory so far (VmHWM of /proc/self/status), in
// bytes; -1 where the system does not tell.
inline qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression("^VmHWM:\\s*(\\d+) kB$", QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}
