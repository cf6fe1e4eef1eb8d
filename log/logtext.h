#pragma once

#include <QByteArray>
#include <QString>

// Values that came from outside (the network, the web page, a server) are
// logged through these, so a CR, LF or ESC in them cannot start a forged line
// or drive the terminal that shows the log. Control characters become \r, \n,
// \t, \e or \xNN (\u{NNNN} beyond Latin-1), a backslash becomes "\\"; the
// result is UTF-8 for a "%s" argument.
//
// A value longer than maxShown characters (bytes) is cut there and ends in
// "...(N more)": a page or a datagram cannot make one line grow the log.
namespace LogText
{
constexpr int maxShown = 256;
QByteArray escaped(const QString& value);
// Bytes of unknown encoding: printable ASCII as is, everything else as \xNN.
QByteArray escapedBytes(const QByteArray& value);
} // namespace LogText
