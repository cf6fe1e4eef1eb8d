#include "log/camlinqlog.h"

#include <mutex>

namespace
{

// No line of the module is longer than this: what came from outside is cut
// where it was logged already; this holds for whatever was not.
constexpr int maxLineLength = 4096;

void logFormatted(int id, LogSystem::LogLevel level, QString text)
{
    if (text.size() > maxLineLength)
        text = text.left(maxLineLength) + QString("...(%1 more)").arg(text.size() - maxLineLength);
    LogSystem::getSysLogSystem()->log(id, level, QString("%s"), text.toUtf8().constData());
}

} // namespace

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
    if (id == -1)
        return;
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format.toLatin1().constData(), args);
    va_end(args);
    logFormatted(id, level, text);
}

void _CamlinqLog::log(LogSystem::LogLevel level, const char* format, ...)
{
    const int id = moduleId();
    if (id == -1)
        return;
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    logFormatted(id, level, text);
}
