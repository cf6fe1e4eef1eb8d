#include "syslogger.h"

#include <QTime>

SysLogger::~SysLogger() = default;

QString SysLogger::formatLine(int module, LogSystem::LogLevel level, const QString& message) const
{
    const QStringList names = logSystem ? logSystem->getRegisteredModules() : QStringList();
    const QString moduleName = (module >= 0 && module < names.size()) ? names.at(module) : QString();
    const QString levelName =
        QString::fromLatin1(level >= 0 && level <= 7 ? logLevelStrArray[level] : "").leftJustified(13, ' ');
    return QString("%1 %2 %3 : %4")
        .arg(levelName, QTime::currentTime().toString("hh:mm:ss.zzz"), moduleName, message);
}
