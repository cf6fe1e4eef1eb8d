#pragma once

#include "logsystem.h"

#include <QString>

// The application's module log function: every class logs through it.
// The format is printf-style; pass texts as "%s" arguments, never as the format.
class _CamlinqLog
{
public:
    static void log(LogSystem::LogLevel level, QString format, ...);
    // Same, for literal formats: the compiler checks the arguments against them.
    static void log(LogSystem::LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    static int moduleId();
};
