#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// What every camlinq-cli command shares: exit codes, usage errors, output and
// the parsing of its options.
namespace CliCommand
{

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2; // nothing was sent

// "camlinq-cli: <text>" on standard error; returns ExitUsage.
int usageError(const QString& text);
// Writes to standard output and flushes.
void print(const QByteArray& text);
// Parses one command's options with --help added; help and errors end the
// command (false, with *exitCode set). At most `positionals` plain arguments.
bool parse(QCommandLineParser& parser, const QStringList& args, const QString& description, int* exitCode,
           int positionals = 0);
// A --timeout style option: seconds in (0, 600].
bool seconds(const QCommandLineParser& parser, const QCommandLineOption& option, double* out, int* exitCode);

} // namespace CliCommand
