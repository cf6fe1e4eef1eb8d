/*
 * Takes over as the system logger for as long as it lives and keeps each message text, so a test
 * creates it before the code it watches.
 */
#pragma once

#include "logsystem.h"
#include "syslogger.h"

#include <QMutex>
#include <QStringList>

// Collects the module log messages of one test, so tests can assert the texts.
class CaptureLogger : public SysLogger
{
public:
    CaptureLogger()
    {
        LogSystem* ls = LogSystem::getSysLogSystem();
        // Logging is halted while the logger and level change.
        ls->stopLog();
        ls->setLogger(this);
        ls->enableAllLog();
        ls->setLogLevel(LogSystem::MAJOR_MSG);
        ls->startLog();
    }
    ~CaptureLogger() override
    {
        LogSystem::getSysLogSystem()->stopLog();
        // Leaves the log system no pointer to a destroyed object.
        LogSystem::getSysLogSystem()->setLogger(nullptr);
    }
    void moduleRegistered(QString, int) override {}
    void start() override {}
    void stop() override {}
    void log(int, LogSystem::LogLevel, QString message) override
    {
        QMutexLocker lock(&mutex);
        lines << message;
    }
    QString getLogPath() override { return QString(); }
    QString getCrashRecordFile() override { return QString(); }

    QStringList messages()
    {
        QMutexLocker lock(&mutex);
        // Returns a copy, so callers can loop over it while logging continues.
        return lines;
    }
    int count(const QString& message) { return messages().count(message); }

private:
    QMutex mutex;
    QStringList lines;
};
