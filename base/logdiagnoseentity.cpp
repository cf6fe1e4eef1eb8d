/*
 * Lends the global log system's level, module mask and logger to one entity at a time. Taking
 * control saves the three values in file-wide variables, the setters work only for the holder, and
 * release or destruction puts the saved values back. The class mutex guards the holder pointer and
 * those copies; the log system's state lock is taken inside it where its fields are touched
 * directly.
 */
#include "logdiagnoseentity.h"

#include "statelock.h"

#include <QMutexLocker>
#include <QRecursiveMutex>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Lock order: _classMutex, then the log system's state lock.
QRecursiveMutex _classMutex;
// Null while nobody has control; the saved values below count only while this is set.
LogDiagnoseEntity* _activeLogDiagnoseEntity = nullptr;
SysLogger* _originalSysLogger = nullptr;
LogSystem::LogLevel _originallogLevel = LogSystem::MAJOR_WARNING;
uint32_t _backupModuleMask[LogDiagnoseEntity::MaskWords] = {};

LogSystem* logSystem()
{
    return LogSystem::getSysLogSystem();
}
} // namespace

LogDiagnoseEntity::~LogDiagnoseEntity()
{
    // Without this, a holder destroyed early would leave its address behind and block the others.
    releaseLogControl();
}

// Call with _classMutex held, or the holder may change right after the check.
bool LogDiagnoseEntity::holdsControl() const
{
    return _activeLogDiagnoseEntity == this;
}

int LogDiagnoseEntity::requestLogControl()
{
    QMutexLocker classLock(&_classMutex);
    if (_activeLogDiagnoseEntity)
        return holdsControl() ? 0 : -1;
    _activeLogDiagnoseEntity = this;
    LogSystem* ls = logSystem();
    {
        // Scoped so that the lock is gone before log(), which takes the state lock itself.
        StateLock stateLock(ls);
        _originalSysLogger = ls->logger;
        _originallogLevel = ls->logLevel;
        std::memcpy(_backupModuleMask, ls->moduleMask, sizeof _backupModuleMask);
    }
    ls->log(0, LogSystem::MAJOR_MSG, "Global log system diagnose control is granted!");
    return 0;
}

void LogDiagnoseEntity::releaseLogControl()
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return;
    LogSystem* ls = logSystem();
    {
        StateLock stateLock(ls);
        ls->logger = _originalSysLogger;
        ls->logLevel = _originallogLevel;
        std::memcpy(ls->moduleMask, _backupModuleMask, sizeof _backupModuleMask);
    }
    _activeLogDiagnoseEntity = nullptr;
    // Logged after the values are back, so the original logger, level and mask decide about this
    // line.
    ls->log(0, LogSystem::MAJOR_MSG, "Global log system diagnose control is released!");
}

QStringList LogDiagnoseEntity::getRegisteredModules() const
{
    QMutexLocker classLock(&_classMutex);
    return logSystem()->getRegisteredModules();
}

LogSystem::LogLevel LogDiagnoseEntity::getLogLevel() const
{
    QMutexLocker classLock(&_classMutex);
    return logSystem()->getLogLevel();
}

void LogDiagnoseEntity::getLogModuleMask(unsigned* mask) const
{
    QMutexLocker classLock(&_classMutex);
    if (!mask)
        return;
    LogSystem* ls = logSystem();
    StateLock stateLock(ls);
    std::copy(std::begin(ls->moduleMask), std::end(ls->moduleMask), mask);
}

int LogDiagnoseEntity::setLogLevel(LogSystem::LogLevel level)
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return -1;
    // Out-of-range levels are ignored by the log system itself.
    logSystem()->setLogLevel(level);
    return 0;
}

int LogDiagnoseEntity::setLogModuleMask(const unsigned* mask)
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return -1;
    if (!mask)
        return 0;
    LogSystem* ls = logSystem();
    StateLock stateLock(ls);
    // Replaces the whole mask, so the caller's array must have as many words as moduleMask.
    std::copy(mask, mask + std::size(ls->moduleMask), ls->moduleMask);
    return 0;
}

int LogDiagnoseEntity::enableModuleLog(int id)
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return -1;
    // An id out of range changes nothing there, yet the result is still 0: it reports control, not
    // effect.
    logSystem()->enableModuleLog(id);
    return 0;
}

int LogDiagnoseEntity::disableModuleLog(int id)
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return -1;
    logSystem()->disableModuleLog(id);
    return 0;
}

int LogDiagnoseEntity::redirectLogger(SysLogger* logger)
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return -1;
    LogSystem* ls = logSystem();
    // Logged first, so the line still reaches the logger being replaced.
    ls->log(0, LogSystem::MAJOR_MSG, "System Logger is redirected!");
    // Taken as it is: neither started nor given its back-pointer here.
    StateLock stateLock(ls);
    // A null logger is accepted and drops lines until another is set.
    ls->logger = logger;
    return 0;
}

int LogDiagnoseEntity::restoreLogger()
{
    QMutexLocker classLock(&_classMutex);
    if (!holdsControl())
        return -1;
    LogSystem* ls = logSystem();
    {
        StateLock stateLock(ls);
        // The logger saved when control was granted, however many redirects came since; level and
        // mask stay as they are.
        ls->logger = _originalSysLogger;
    }
    ls->log(0, LogSystem::MAJOR_MSG, "System Logger is restored!");
    return 0;
}
