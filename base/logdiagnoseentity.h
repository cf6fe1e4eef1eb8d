#pragma once

#include "logsystem.h"
#include "orlubase_export.h"

#include <QStringList>

class SysLogger;

// Lets one diagnostic client at a time take over the log system's threshold,
// module mask and logger, and gives all three back as they were on release.
// An entity's identity is its address; it holds no data of its own.
class ORLUBASE_EXPORT LogDiagnoseEntity
{
public:
    static constexpr int MaskWords = LogSystem::MaxModules / 32;

    LogDiagnoseEntity() = default;
    LogDiagnoseEntity(const LogDiagnoseEntity&) = delete;
    LogDiagnoseEntity& operator=(const LogDiagnoseEntity&) = delete;
    ~LogDiagnoseEntity();

    // 0 when granted or already held by this entity, -1 while another holds it.
    int requestLogControl();
    void releaseLogControl();

    QStringList getRegisteredModules() const;
    LogSystem::LogLevel getLogLevel() const;
    void getLogModuleMask(unsigned* mask) const;

    // These need control: -1 and nothing changed otherwise.
    int setLogLevel(LogSystem::LogLevel level);
    int setLogModuleMask(const unsigned* mask);
    int enableModuleLog(int id);
    int disableModuleLog(int id);
    int redirectLogger(SysLogger* logger);
    int restoreLogger();

private:
    bool holdsControl() const;
};
