/*
 * Declares a log sink with no state of its own that writes to Qt's debug output instead of a file.
 */
#pragma once

#include "orlubase_export.h"
#include "syslogger.h"

class ORLUBASE_EXPORT QDebugLogger : public SysLogger
{
public:
    QDebugLogger() = default;
    void moduleRegistered(QString name, int id) override;
    void start() override;
    void stop() override;
    void log(int module, LogSystem::LogLevel level, QString message) override;
    QString getLogPath() override;
    QString getCrashRecordFile() override;
};
