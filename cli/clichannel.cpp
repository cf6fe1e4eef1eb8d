#include "clichannel.h"

#include "clicommand.h"

#include "host/usersegment.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QSharedMemory>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace
{
const char* const kKey = "Camlinq";
const int kSegmentSize = 64;
const int kPollMs = 50;
const int kWaitMs = 3000;

bool firstByteIsZero(QSharedMemory& segment)
{
    segment.lock();
    const bool empty = static_cast<const char*>(segment.constData())[0] == '\0';
    segment.unlock();
    return empty;
}

int run(const QStringList& args, const QByteArray& command, const QString& description)
{
    QCommandLineParser parser;
    int code = CliCommand::ExitOk;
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

bool CliChannel::sendCommand(const QByteArray& command, int timeoutMs, QString* error)
{
    QSharedMemory segment(kKey);
    if (!segment.create(kSegmentSize)) {
        // A segment left empty by an earlier run is taken over; one that holds a
        // command, or is not ours, is not.
        if (segment.error() != QSharedMemory::AlreadyExists || !segment.attach(QSharedMemory::ReadWrite)) {
            *error = "cannot create the command segment: " + segment.errorString();
            return false;
        }
        if (!segmentBelongsToUser(segment) || !firstByteIsZero(segment)) {
            *error = "another command for Camlinq is waiting in the command segment";
            return false;
        }
    }
    segment.lock();
    char* data = static_cast<char*>(segment.data());
    memset(data, 0, size_t(segment.size()));
    memcpy(data, command.constData(), size_t(std::min(int(command.size()), segment.size() - 1)));
    segment.unlock();

    // Camlinq reads the segment once a second and empties it.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(kPollMs);
        if (firstByteIsZero(segment))
            return true;
    }
    // A last look under the lock, then the command goes with the segment.
    if (firstByteIsZero(segment))
        return true;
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
