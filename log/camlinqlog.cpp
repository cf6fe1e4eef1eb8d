/*
 * Logs printf-style messages under one module id. Both overloads get the id from moduleId, which
 * registers with the system log on first use, then pass their arguments on as a va_list.
 */
#include "log/camlinqlog.h"

#include <mutex>

int _CamlinqLog::moduleId()
{
    // Registered once, even when the first two calls race on two threads.
    static int id = -2;
    static std::once_flag once;
    std::call_once(once, [] { id = LogSystem::getSysLogSystem()->registerLoggedModule("Camlinq/Camlinq"); });
    return id;
}

void _CamlinqLog::log(LogSystem::LogLevel level, QString format, ...)
{
    const int id = moduleId();
    // The id is kept after the first call, so an id of -1 drops every message for the rest of the
    // run.
    if (id == -1)
        return;
    va_list args;
    va_start(args, format);
    LogSystem::getSysLogSystem()->log(id, level, format, args);
    va_end(args);
}

void _CamlinqLog::log(LogSystem::LogLevel level, const char* format, ...)
{
    const int id = moduleId();
    if (id == -1)
        return;
    va_list args;
    va_start(args, format);
    LogSystem::getSysLogSystem()->vlog(id, level, format, args);
    va_end(args);
}
