#pragma once

#include <QString>

#include <optional>

// Strict checks of what the user typed, done before anything is sent.
namespace CliArgs
{

// "a.b.c.d" with four decimal octets 0..255; normalised text, or nothing.
std::optional<QString> ipv4(const QString& text);
// Six two-digit hex parts separated by ":" or "-"; lower-case colon form, or nothing.
std::optional<QString> mac(const QString& text);
// A subnet mask: contiguous ones from the top.
std::optional<QString> mask(const QString& text);
// A number of seconds, more than 0 and at most max; "nan" and "inf" are no numbers of seconds.
std::optional<double> seconds(const QString& text, double max);

} // namespace CliArgs
