#include "syslogger.h"

#include "logformat.h"

SysLogger::~SysLogger() = default;

void SysLogger::logLatin1(int module, LogSystem::LogLevel level, const char* message, int length)
{
    log(module, level, QString::fromLatin1(message, length));
}

namespace
{
// Local time as "hh:mm:ss.zzz". QTime::currentTime().toString() costs about
// half of a logged line, so the clock is read and printed directly.
QString currentTimeText()
{
    char text[12];
    LogFormat::currentTime(text);
    return QString::fromLatin1(text, 12);
}
} // namespace

QString SysLogger::formatLine(int module, LogSystem::LogLevel level, const QString& message) const
{
    const QStringList names = logSystem ? logSystem->getRegisteredModules() : QStringList();
    const QString moduleName = (module >= 0 && module < names.size()) ? names.at(module) : QString();
    const QString levelName =
        QString::fromLatin1(level >= 0 && level <= 7 ? logLevelStrArray[level] : "").leftJustified(13, ' ');
    return QString("%1 %2 %3 : %4").arg(levelName, currentTimeText(), moduleName, message);
}
