#pragma once

#include "orlubase_export.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdarg>
#include <cstdint>

class SysLogger;
class ErrorHandleDialog;

// Process-wide log facility: module registry, threshold, per-module mask and
// one pluggable logger. Safe to call from any thread once created.
class ORLUBASE_EXPORT LogSystem
{
public:
    // A fixed type: the range checks read levels outside the enumerators.
    enum LogLevel : int {
        FATAL = 0,
        CRITICAL = 1,
        ERROR = 2,
        MAJOR_WARNING = 3,
        MAJOR_MSG = 4,
        MINOR_WARNING = 5,
        MINOR_MSG = 6,
        DETAIL_MSG = 7,
    };

    static constexpr int MaxModules = 256;

    static LogSystem* getSysLogSystem();

    int registerLoggedModule(QString name);
    void enableModuleLog(int id);
    void disableModuleLog(int id);
    void enableAllLog();
    void disableAllLog();
    void setLogLevel(LogSystem::LogLevel level);
    LogSystem::LogLevel getLogLevel();
    void setLogger(SysLogger* logger);
    void startLog();
    void stopLog();
    bool isStarted();
    QStringList getRegisteredModules();

    void log(int module, LogSystem::LogLevel level, QString format, ...);
    void log(int module, LogSystem::LogLevel level, QString format, va_list args);
    // The same with the format as 8-bit text (Latin-1), as callers with a
    // literal format have it: no QString is built for the format, nor, for a
    // logger that takes Latin-1, for the message.
    void vlog(int module, LogSystem::LogLevel level, const char* format, va_list args);

    void setWindowTitle(QString title);
    void setAutoRestart(bool on);
    static void showCrashHandleDialog(bool modal);
    void addFolderToZip(QString name, QString path);
    bool handlerCrash();

    QString getCrashRecordFilePath();
    static ErrorHandleDialog* crashDialog();

    static LogSystem* globalLogSystem;

private:
    // Takes over and restores the settings below under stateMutex.
    friend class LogDiagnoseEntity;

    LogSystem();
    LogSystem(const LogSystem&) = delete;
    LogSystem& operator=(const LogSystem&) = delete;

    // The logger to write a line to, or null when the line is dropped.
    SysLogger* loggerFor(int module, LogSystem::LogLevel level);
    void handOver(int module, LogSystem::LogLevel level, SysLogger* target, const QString& message);
    void handOver(int module, LogSystem::LogLevel level, SysLogger* target, const char* message, int length);
    __attribute__((noinline)) void handOverLatin1(int module, LogSystem::LogLevel level, SysLogger* target,
                                                  const char* format, va_list args);

    friend class StateLock;
    QMutex stateMutex;
    // The thread inside stateMutex: a fatal signal on that thread must not
    // wait for the lock it interrupted.
    std::atomic<Qt::HANDLE> stateHolder{nullptr};
    QRecursiveMutex loggerMutex;
    QStringList modules;
    int32_t lastModuleIndex = -1;
    SysLogger* logger = nullptr;
    LogLevel logLevel = MAJOR_WARNING;
    bool started = false;
    uint32_t moduleMask[MaxModules / 32];
    bool inLogger = false;
};

ORLUBASE_EXPORT extern const char* const logLevelStrArray[8];
