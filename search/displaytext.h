#pragma once

#include <QString>

// Texts that come from cameras, as the table, the CSV and the JSON output
// show them. A bidirectional override or isolate (U+202A to U+202E, U+2066
// to U+2069) in a name would reorder what follows it on screen, so that a
// row or a terminal line reads other than it is: each becomes U+FFFD.
namespace DisplayText
{
bool isBidiControl(QChar c);
QString defused(QString text);
} // namespace DisplayText
