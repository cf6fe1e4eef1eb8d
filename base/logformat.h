#pragma once

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <ctime>

// Pieces of the log path that run for every line, kept lean: a log line
// costs little more than the one write(2) that puts it on disk.
namespace LogFormat
{

// QString::vasprintf(format, args). Formats made of plain ASCII text with
// %s, %d, %i, %u, %x, %X (optionally l or ll), %c and %% are expanded here
// without Qt's general formatter; any other format goes to QString::vasprintf
// untouched, so the text is the same either way.
QString vasprintf(const char* format, va_list args);

// The current local time as "hh:mm:ss.zzz" (12 characters) into out; the
// broken-down time is worked out once per second.
void currentTime(char out[12]);

// text as Latin-1, characters outside it as "?", appended to out.
void appendLatin1(QByteArray& out, const QString& text);

} // namespace LogFormat
