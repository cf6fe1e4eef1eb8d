/*
 * Formats one printf-style message, puts level, time and a fixed origin before it, and prints it
 * through qDebug.
 */
#include "macsystemlog.h"

#include <QTime>
#include <QtDebug>

#include <cstdarg>

namespace
{
// Indexed by LogLevel, so the order must follow the enum; formatLine gives a value outside it a
// blank name.
const char* const levelNames[] = {"FATAL", "CRITICAL", "ERROR", "WARNING", "DETAIL MSG"};
}

QString _MacSystemLog::formatLine(_MacSystemLog::LogLevel level, const QString& message)
{
    const QString name = QString::fromLatin1(level >= FATAL && level <= DETAIL_MSG ? levelNames[level] : "");
    // A single arg call fills all places in one pass, so a %1 inside message is left alone.
    return QString("%1 %2 %3 : %4")
        .arg(name.leftJustified(13, ' '), QTime::currentTime().toString("hh:mm:ss.zzz"),
             QStringLiteral("system/macOSAL"), message);
}

void _MacSystemLog::log(_MacSystemLog::LogLevel level, QString format, ...)
{
    const QByteArray cformat = format.toLatin1();
    va_list args;
    va_start(args, format);
    const QString message = QString::vasprintf(cformat.constData(), args);
    va_end(args);
    qDebug().noquote() << formatLine(level, message);
}
