#pragma once

#include "logsystem.h"
#include "syslogger.h"

#include <QList>
#include <QMutex>
#include <QStringList>

// Keeps what the log system hands over, so tests can assert the exact texts.
class CollectingLogger : public SysLogger
{
public:
    void moduleRegistered(QString, int) override {}
    void start() override {}
    void stop() override {}
    void log(int module, LogSystem::LogLevel level, QString message) override
    {
        QMutexLocker lock(&mutex);
        lines << message;
        levels << level;
        formatted << formatLine(module, level, message);
    }
    QString getLogPath() override { return QString(); }
    QString getCrashRecordFile() override { return QString(); }

    void clear()
    {
        QMutexLocker lock(&mutex);
        lines.clear();
        levels.clear();
        formatted.clear();
    }
    QStringList messages()
    {
        QMutexLocker lock(&mutex);
        return lines;
    }
    int count(const QString& message) { return messages().count(message); }
    int countStartingWith(const QString& start)
    {
        int n = 0;
        for (const QString& line : messages())
            n += line.startsWith(start);
        return n;
    }

    QStringList lines;                 // the messages
    QList<LogSystem::LogLevel> levels; // their levels
    QStringList formatted;             // the finished lines a file logger writes

private:
    QMutex mutex;
};

// Installed at MAJOR MSG for the lifetime of the object.
class CaptureLogger : public CollectingLogger
{
public:
    CaptureLogger()
    {
        LogSystem* ls = LogSystem::getSysLogSystem();
        ls->stopLog();
        ls->setLogger(this);
        ls->enableAllLog();
        ls->setLogLevel(LogSystem::MAJOR_MSG);
        ls->startLog();
    }
    ~CaptureLogger() override
    {
        LogSystem::getSysLogSystem()->stopLog();
        LogSystem::getSysLogSystem()->setLogger(nullptr);
    }
};
