#include "syslogger.h"

#include <ctime>
#include <sys/time.h>

SysLogger::~SysLogger() = default;

namespace {
// Local time as "hh:mm:ss.zzz". QTime::currentTime().toString() costs about
// half of a logged line, so the clock is read and printed directly.
QString currentTimeText()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
             int(now.tv_usec / 1000));
    return QString::fromLatin1(text);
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
