#pragma once

#include "orlumacsystem_export.h"

#include <QString>

// The system layer's own log function. It writes to Qt's debug output, not
// through OrluBase, which sits above this library.
class ORLUMACSYSTEM_EXPORT _MacSystemLog
{
public:
    enum LogLevel {
        FATAL = 0,
        CRITICAL = 1,
        ERROR = 2,
        WARNING = 3,
        DETAIL_MSG = 4,
    };

    // printf-style; pass texts as "%s" arguments (UTF-8), never as the format.
    static void log(_MacSystemLog::LogLevel level, QString format, ...);

    // The finished line, "<level padded to 13> hh:mm:ss.zzz system/macOSAL : <message>".
    static QString formatLine(_MacSystemLog::LogLevel level, const QString& message);
};
