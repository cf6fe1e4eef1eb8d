#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Literal text search used on SSDP headers, device descriptions and box
// requests: no XML or HTTP parser, as the devices' own firmware does it.
namespace SsdpText
{

// Text after the first `open`, up to the next `close` or a second `open`,
// whichever comes first; with an empty `close` only the second `open` ends it.
// Empty optional when `open` does not occur.
std::optional<QString> after(const QString& text, const QString& open, const QString& close,
                             Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Value of an element: taken only when both tags occur somewhere in the text.
std::optional<QString> element(const QString& text, const QString& openTag, const QString& closeTag);

// Bytes up to the first zero byte, as Latin-1 text.
QString latin1UpToZero(const QByteArray& packet);

// Strict dotted-decimal IPv4 in host byte order; empty optional otherwise.
std::optional<quint32> ipv4(const QString& text);

} // namespace SsdpText
