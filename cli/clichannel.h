#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// camlinq-cli show / quit: commands for the running Camlinq of this user
// through its command channel (a local socket in the user's runtime folder).
namespace CliChannel
{

// Sends "Show_Normal_UI" or "Close_Program" and waits until Camlinq has
// taken it. False, with `error` set, when nobody took it within `timeoutMs`;
// the command is then gone, no later start finds it.
bool sendCommand(const QByteArray& command, int timeoutMs, QString* error);

// The subcommands; `args` is "camlinq-cli <options...>". Exit status 0 when
// the app took the command, 1 when not, 2 for bad usage.
int cmdShow(const QStringList& args);
int cmdQuit(const QStringList& args);

} // namespace CliChannel
