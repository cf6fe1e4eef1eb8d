/*
 * Gives the commands one way to parse options, print and fail. parse and seconds return false when
 * the command has to end, with the exit code already set and any message already printed, so the
 * caller just returns that code.
 */
#include "clicommand.h"

#include "cliargs.h"

#include <QRegularExpression>

#include <cstdio>

namespace CliCommand
{

int usageError(const QString& text)
{
    fprintf(stderr, "camlinq-cli: %s\n", text.toLocal8Bit().constData());
    return ExitUsage;
}

void print(const QByteArray& text)
{
    // Writes by size, so a zero byte in the text does not cut it short.
    fwrite(text.constData(), 1, size_t(text.size()), stdout);
    fflush(stdout);
}

bool parse(QCommandLineParser& parser, const QStringList& args, const QString& description, int* exitCode,
           int positionals)
{
    parser.setApplicationDescription(description);
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    // parse() hands errors back, where QCommandLineParser::process() would end the program itself.
    // The command's own options must be added before this call, or they count as unknown.
    if (!parser.parse(args)) {
        *exitCode = usageError(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        // The usage line names the command ("camlinq-cli set"), not just the tool.
        QString text = parser.helpText();
        if (!args.isEmpty())
            text.replace(QRegularExpression("^Usage: \\S+"), "Usage: " + args.first());
        print(text.toUtf8());
        *exitCode = ExitOk;
        return false;
    }
    // With positionals = 1 and two plain arguments, value(1) names the second, the first one too
    // many.
    if (parser.positionalArguments().size() > positionals) {
        *exitCode = usageError("unexpected argument: " + parser.positionalArguments().value(positionals));
        return false;
    }
    return true;
}

bool seconds(const QCommandLineParser& parser, const QCommandLineOption& option, double* out, int* exitCode)
{
    // *out is set to 0 on failure, so it holds a defined value even then.
    const std::optional<double> value = CliArgs::seconds(parser.value(option), 600);
    *out = value.value_or(0);
    if (!value) {
        *exitCode = usageError("--" + option.names().first() + ": seconds between 0 and 600 expected, got " +
                               parser.value(option));
        return false;
    }
    return true;
}

} // namespace CliCommand
