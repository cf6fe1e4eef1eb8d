#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// camlinq-cli show / quit: commands for the running Camlinq through its
// command segment (shared memory "Camlinq").
namespace CliChannel
{

// Writes `command` into the segment and keeps it until Camlinq has taken it
// (the app empties it). False, with `error` set, when nobody took it within
// `timeoutMs`; the command then vanishes with the segment.
bool sendCommand(const QByteArray& command, int timeoutMs, QString* error);

// The subcommands; `args` is "camlinq-cli <options...>". Exit status 0 when
// the app took the command, 1 when not, 2 for bad usage.
int cmdShow(const QStringList& args);
int cmdQuit(const QStringList& args);

} // namespace CliChannel
