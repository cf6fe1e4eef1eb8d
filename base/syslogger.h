#pragma once

#include "logsystem.h"
#include "orlubase_export.h"

#include <QString>

// Sink behind the log system: adds time, level and module name to a message
// and writes the line somewhere.
class ORLUBASE_EXPORT SysLogger
{
public:
    virtual ~SysLogger();
    virtual void moduleRegistered(QString name, int id) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void log(int module, LogSystem::LogLevel level, QString message) = 0;
    virtual QString getLogPath() = 0;
    virtual QString getCrashRecordFile() = 0;

    // A logger that writes Latin-1 anyway may take the message as Latin-1
    // bytes ("?" for what Latin-1 cannot hold): then the log system hands
    // it lines through logLatin1 and never builds a QString for them.
    virtual bool takesLatin1() const { return false; }
    virtual void logLatin1(int module, LogSystem::LogLevel level, const char* message, int length);

    LogSystem* logSystem = nullptr;

protected:
    // "%1 %2 %3 : %4": padded level name, hh:mm:ss.zzz, module name, message.
    QString formatLine(int module, LogSystem::LogLevel level, const QString& message) const;
};
