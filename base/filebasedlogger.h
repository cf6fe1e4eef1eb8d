#pragma once

#include "clock.h"
#include "orlubase_export.h"
#include "syslogger.h"

#include <QByteArray>
#include <QFile>
#include <QVector>

// Writes one Latin-1 line per message into a file, flushed at once so the
// lines survive a crash.
class ORLUBASE_EXPORT FileBasedLogger : public SysLogger
{
public:
    // The clock dates the header line of each file.
    explicit FileBasedLogger(bool append, const Clock& clock = Clock::system());
    ~FileBasedLogger() override;

    void moduleRegistered(QString name, int id) override;
    void start() override;
    void stop() override;
    void log(int module, LogSystem::LogLevel level, QString message) override;
    bool takesLatin1() const override { return true; }
    void logLatin1(int module, LogSystem::LogLevel level, const char* message, int length) override;
    QString getLogPath() override;
    QString getCrashRecordFile() override;

    virtual QString getFileName() = 0;

protected:
    const Clock& clock;
    bool append;
    bool started = false;
    QFile* file = nullptr;

private:
    // Latin-1 module names by id; an id's name never changes once registered.
    QVector<QByteArray> moduleNames;
    const QByteArray& moduleName(int module);
    void writeAll(const char* bytes, int length);
    void writeLine(int module, LogSystem::LogLevel level, const char* message, int length);
    void writeRepeatCount();

    // A line said over and over (a page repeating a request, a flood of one
    // datagram) is written repeatsWritten times in a row, then counted; the
    // count is written before the next other line, or when the file closes.
    static constexpr int repeatsWritten = 3;
    QByteArray lastMessage;
    int lastModule = -1;
    int lastLevel = -1;
    int repeats = 0;
};
