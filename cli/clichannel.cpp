/*
 * Sends one of two fixed commands to the running Camlinq and turns the outcome into an exit code
 * and a message. cmdShow and cmdQuit differ only in the command and help text they hand to run(),
 * which parses the arguments before sendCommand() contacts the program.
 */
#include "clichannel.h"

#include "clicommand.h"

#include "host/channelclient.h"
#include "host/channelrequest.h"

#include <QCommandLineParser>

#include <cstdio>

namespace
{
const int kWaitMs = 3000;

int run(const QStringList& args, const QByteArray& command, const QString& description)
{
    QCommandLineParser parser;
    int code = CliCommand::ExitOk;
    // When parse returns false the command ends here without sending, with the exit code parse
    // left in code.
    if (!CliCommand::parse(parser, args, description, &code))
        return code;
    QString error;
    if (!CliChannel::sendCommand(command, kWaitMs, &error)) {
        fprintf(stderr, "camlinq-cli: %s\n", error.toLocal8Bit().constData());
        return CliCommand::ExitFailed;
    }
    return CliCommand::ExitOk;
}
} // namespace

// Returns true only when the command was taken. Each failure writes through error, so it must not
// be null. What goes out is the parsed request encoded again, not the caller's bytes.
bool CliChannel::sendCommand(const QByteArray& command, int timeoutMs, QString* error)
{
    const ChannelRequest request = ChannelRequest::parse(command);
    if (request.kind != ChannelRequest::ShowNormalUi && request.kind != ChannelRequest::CloseProgram) {
        *error = "not a command of the command channel: " + QString::fromLatin1(command);
        return false;
    }
    QString reason;
    switch (ChannelClient::send(request.encode(), timeoutMs, &reason)) {
    case ChannelClient::Taken:
        return true;
    case ChannelClient::Unusable:
        *error = "cannot reach Camlinq: " + reason;
        return false;
    case ChannelClient::Unconfirmed:
        // Not a failure to send: a stopped or busy copy carries it out once it runs on.
        *error = QString("sent %1 to Camlinq, but it did not confirm it within %2 s (a stopped or busy copy "
                         "takes it once it runs on)")
                     .arg(QString::fromLatin1(command))
                     .arg(timeoutMs / 1000.0);
        // False here does not mean undelivered: the command may still be carried out later.
        return false;
    case ChannelClient::NoAnswer:
        break;
    }
    *error = QString("Camlinq did not take the command within %1 s; is it running?").arg(timeoutMs / 1000.0);
    return false;
}

int CliChannel::cmdShow(const QStringList& args)
{
    return run(args, "Show_Normal_UI", "camlinq-cli show: bring up the window of the running Camlinq.");
}

int CliChannel::cmdQuit(const QStringList& args)
{
    return run(args, "Close_Program", "camlinq-cli quit: end the running Camlinq.");
}
