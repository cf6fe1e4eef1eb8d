#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>

class CliOperations;

// camlinq-cli export: one search, written for the site's monitoring.
namespace CliExport
{

// Resolves --adapter / --any to the search's host address, as every search
// command of the tool does (false: *exitCode set).
using SearchAddress = std::function<bool(const QCommandLineParser&, CliOperations&, QString*, int*)>;

// The tool's exit code: 0 written, 1 the search or the write failed (FILE
// left as it was), 2 bad usage (nothing sent).
int runExport(const QStringList& args, const SearchAddress& searchAddress);

// Where the tool keeps what it must remember between runs:
// $XDG_STATE_HOME/camlinq/, else ~/.local/state/camlinq/.
QString stateFolder();

} // namespace CliExport
