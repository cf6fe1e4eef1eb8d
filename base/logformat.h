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

// Bytes of one message: on the stack up to a size nearly every line stays
// under, on the heap beyond it. One per call, so a logger that logs from
// inside a line cannot overwrite the line it is writing.
class Latin1Buffer
{
public:
    Latin1Buffer() = default;
    Latin1Buffer(const Latin1Buffer&) = delete;
    Latin1Buffer& operator=(const Latin1Buffer&) = delete;

    void append(const char* chars, int n);
    void append(char c)
    {
        if (used == capacity)
            grow(1);
        out[used++] = c;
    }
    // text as Latin-1, characters outside it as "?".
    void appendLatin1(const QString& text);
    const char* data() const { return out; }
    int size() const { return used; }

private:
    void grow(int n);

    char storage[512];
    QByteArray heap;
    char* out = storage;
    int used = 0;
    int capacity = int(sizeof storage);
};

// vasprintf(format, args) as Latin-1, characters outside it as "?", appended
// to out: the same bytes as appendLatin1 of vasprintf, without the QString
// in between for the formats vasprintf expands itself.
void appendFormatted(Latin1Buffer& out, const char* format, va_list args);

} // namespace LogFormat
