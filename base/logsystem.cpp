#include "logsystem.h"

#include "orlusystem.h"

#include "errorhandledialog.h"
#include "logformat.h"
#include "statelock.h"
#include "syslogger.h"

#include <QApplication>
#include <QFile>
#include <QThread>

// Indexed by LogLevel, from most to least severe, so the order must match the enum.
const char* const logLevelStrArray[8] = {
    "FATAL", "CRITICAL", "ERROR", "MAJOR WARNING", "MAJOR MSG", "MINOR WARNING", "MINOR MSG", "DETAIL MSG",
};

LogSystem* LogSystem::globalLogSystem = nullptr;

namespace
{
// Stays null without a QApplication, so each use checks it first.
ErrorHandleDialog* errorHandleDialog = nullptr;
QString crashRecordFilePath;
} // namespace

LogSystem::LogSystem()
{
    for (uint32_t& word : moduleMask)
        word = 0xFFFFFFFFu;
    registerLoggedModule("LogSystem");
    moduleMask[0] |= 1u;
}

LogSystem* LogSystem::getSysLogSystem()
{
    // The dialog is made only along with the log system, so the first call must come after the
    // QApplication exists for there to be one.
    if (globalLogSystem)
        return globalLogSystem;
    globalLogSystem = new LogSystem();
    // A widget needs a widget application; tools built on QCoreApplication
    // simply run without the crash dialog.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        errorHandleDialog = new ErrorHandleDialog(nullptr);
    return globalLogSystem;
}

ErrorHandleDialog* LogSystem::crashDialog()
{
    return errorHandleDialog;
}

int LogSystem::registerLoggedModule(QString name)
{
    StateLock lock(this);
    // A name registered twice gets its first id back, and the logger isn't told again.
    const int existing = modules.indexOf(name);
    if (existing >= 0)
        return existing;
    if (lastModuleIndex < MaxModules - 1) {
        modules.append(name);
        const int id = ++lastModuleIndex;
        // Copied so that the logger is called without the lock and may itself call into the log
        // system.
        SysLogger* current = logger;
        lock.unlock();
        if (current)
            current->moduleRegistered(name, id);
        return id;
    }
    lock.unlock();
    // The name is data, not format: a "%" in it must not be expanded.
    log(0, ERROR, "%s",
        ("Too many modules in the log system, \"" + name + "\" cannot be registered successfully!")
            .toUtf8()
            .constData());
    return -1;
}

void LogSystem::enableModuleLog(int id)
{
    if (id < 0 || id >= MaxModules)
        return;
    StateLock lock(this);
    // There are 32 modules to a word: id 37 is bit 5 of word 1.
    moduleMask[id / 32] |= 1u << (id % 32);
}

void LogSystem::disableModuleLog(int id)
{
    if (id < 0 || id >= MaxModules)
        return;
    StateLock lock(this);
    moduleMask[id / 32] &= ~(1u << (id % 32));
}

void LogSystem::enableAllLog()
{
    StateLock lock(this);
    for (uint32_t& word : moduleMask)
        word = 0xFFFFFFFFu;
}

void LogSystem::disableAllLog()
{
    StateLock lock(this);
    for (uint32_t& word : moduleMask)
        word = 0;
}

void LogSystem::setLogLevel(LogSystem::LogLevel level)
{
    if (level < FATAL || level > DETAIL_MSG)
        return;
    StateLock lock(this);
    logLevel = level;
}

LogSystem::LogLevel LogSystem::getLogLevel()
{
    StateLock lock(this);
    return logLevel;
}

bool LogSystem::isStarted()
{
    StateLock lock(this);
    return started;
}

void LogSystem::setLogger(SysLogger* newLogger)
{
    StateLock lock(this);
    // A running logger can't be swapped here; stopLog() must come first.
    if (started || newLogger == logger)
        return;
    logger = newLogger;
    if (!logger)
        return;
    // Set before the logger is asked for anything, since it may look up module names through this
    // pointer.
    logger->logSystem = this;
    if (errorHandleDialog)
        errorHandleDialog->addFolderToZip("Log", logger->getLogPath());
    crashRecordFilePath = logger->getCrashRecordFile();
    // The previous run crashed and restarted us: offer to save its logs.
    if (QFile::exists(crashRecordFilePath) && errorHandleDialog)
        errorHandleDialog->show();
}

void LogSystem::startLog()
{
    StateLock lock(this);
    if (started || !logger)
        return;
    // Set under the lock, so of two callers only one starts the logger.
    started = true;
    SysLogger* current = logger;
    lock.unlock();
    current->start();
}

void LogSystem::stopLog()
{
    StateLock lock(this);
    if (!started)
        return;
    // Cleared before the logger is stopped, so loggerFor() turns new lines away first.
    started = false;
    SysLogger* current = logger;
    const QString record = crashRecordFilePath;
    lock.unlock();
    // If the marker stayed after an orderly stop, the next run would take this one for a crash.
    if (!record.isEmpty() && QFile::exists(record))
        QFile::remove(record);
    if (current)
        current->stop();
}

QStringList LogSystem::getRegisteredModules()
{
    // Unlocked by design: loggers call this from inside setLogger's lock.
    // The list only grows and QStringList copies are implicitly shared.
    return modules;
}

QString LogSystem::getCrashRecordFilePath()
{
    StateLock lock(this);
    return crashRecordFilePath;
}

void LogSystem::log(int module, LogSystem::LogLevel level, QString format, ...)
{
    va_list args;
    va_start(args, format);
    log(module, level, format, args);
    va_end(args);
}

SysLogger* LogSystem::loggerFor(int module, LogSystem::LogLevel level)
{
    // A line logged from a signal handler that interrupted a locked section is dropped.
    StateLock lock(this, StateLock::SkipIfHeld);
    // The range checks come before the mask lookup, which they keep inside the array. Lower levels
    // are more severe: with logLevel at ERROR, FATAL passes and DETAIL_MSG is dropped.
    if (!lock.owns() || !started || module < 0 || module > lastModuleIndex || level < 0 ||
        !(moduleMask[module / 32] & (1u << (module % 32))) || level > logLevel)
        return nullptr;
    return logger;
}

void LogSystem::log(int module, LogSystem::LogLevel level, QString format, va_list args)
{
    // Tested here only to spare dropped lines the conversion; vlog() tests again and picks the
    // logger.
    if (!loggerFor(module, level))
        return;
    // The format as Latin-1; a short one on the stack, as nearly all are.
    char shortFormat[256];
    QByteArray longFormat;
    const char* cformat = shortFormat;
    // Strictly less, to leave room for the terminator: 255 characters fit, 256 take the other
    // branch.
    if (format.size() < int(sizeof shortFormat)) {
        const QChar* c = format.constData();
        for (int i = 0; i < format.size(); ++i)
            shortFormat[i] = c[i].unicode() < 0x100 ? char(c[i].unicode()) : '?';
        shortFormat[format.size()] = '\0';
    } else {
        longFormat = format.toLatin1();
        cformat = longFormat.constData();
    }
    vlog(module, level, cformat, args);
}

void LogSystem::vlog(int module, LogSystem::LogLevel level, const char* format, va_list args)
{
    SysLogger* current = loggerFor(module, level);
    if (!current)
        return;
    if (current->takesLatin1()) {
        handOverLatin1(module, level, current, format, args);
    } else {
        handOver(module, level, current, LogFormat::vasprintf(format, args));
    }
}

// Apart from vlog, so that the lines dropped there never set up the buffer's frame.
void LogSystem::handOverLatin1(int module, LogSystem::LogLevel level, SysLogger* target, const char* format,
                               va_list args)
{
    LogFormat::Latin1Buffer message;
    LogFormat::appendFormatted(message, format, args);
    handOver(module, level, target, message.data(), message.size());
}

void LogSystem::handOver(int module, LogSystem::LogLevel level, SysLogger* target, const QString& message)
{
    // One line at a time reaches the logger, whichever thread logs; the mutex also guards
    // inLogger.
    QMutexLocker lock(&loggerMutex);
    if (inLogger)
        return; // a logger logging from inside its own log call
    inLogger = true;
    target->log(module, level, message);
    inLogger = false;
}

void LogSystem::handOver(int module, LogSystem::LogLevel level, SysLogger* target, const char* message,
                         int length)
{
    QMutexLocker lock(&loggerMutex);
    // The same flag as in the QString overload, so a nested line is dropped through either route.
    if (inLogger)
        return;
    inLogger = true;
    target->logLatin1(module, level, message, length);
    inLogger = false;
}

void LogSystem::setWindowTitle(QString title)
{
    if (errorHandleDialog)
        errorHandleDialog->setWindowTitle(title);
}

void LogSystem::setAutoRestart(bool on)
{
    if (errorHandleDialog)
        errorHandleDialog->setAutoRestart(on);
}

void LogSystem::showCrashHandleDialog(bool modal)
{
    if (!errorHandleDialog)
        return;
    // exec() blocks until the dialog is closed, show() returns at once.
    if (modal)
        errorHandleDialog->exec();
    else
        errorHandleDialog->show();
}

void LogSystem::addFolderToZip(QString name, QString path)
{
    if (errorHandleDialog)
        errorHandleDialog->addFolderToZip(name, path);
}

bool LogSystem::handlerCrash()
{
    // Runs in a fatal-signal handler: the path is set once per logger, so
    // reading it without the lock beats waiting forever for it.
    QString path;
    {
        StateLock lock(this, StateLock::CrashPath);
        path = crashRecordFilePath;
    }
    QFile record(path);
    const bool autoRestart = errorHandleDialog ? errorHandleDialog->getAutoRestart() : true;
    if (!autoRestart) {
        showCrashHandleDialog(true);
        return false;
    }
    if (record.exists()) {
        // A restarted copy crashed again: end the loop here.
        record.remove();
        showCrashHandleDialog(true);
        return false;
    }
    // Made 0600 without following a link planted in its place.
    QString error;
    const int fd = OrluSystem::openPrivateFile(path, false, &error);
    if (fd >= 0 && record.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        record.close();
    else if (fd >= 0)
        OrluSystem::closeDescriptor(fd);
    return true;
}
