#include "filebasedlogger.h"

#include "orlusystem.h"

#include "logformat.h"
#include "unbufferedwrite.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtDebug>

#include <cstring>

FileBasedLogger::FileBasedLogger(bool append, const Clock& clock) : clock(clock), append(append) {}

FileBasedLogger::~FileBasedLogger()
{
    // stop() is virtual; call our own so a half-destroyed subclass is not reached.
    FileBasedLogger::stop();
}

void FileBasedLogger::moduleRegistered(QString, int) {}

void FileBasedLogger::start()
{
    if (started)
        return;
    const QString name = getFileName();
    // Made 0600 (the log lists the user's cameras), never through a symbolic
    // link or into a FIFO that another user put in its place.
    QString error;
    const int fd = OrluSystem::openPrivateFile(name, append, &error);
    file = new QFile(name);
    // Unbuffered: each write goes straight to the file, so a line is on disk
    // after the single write that carries it.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
    mode |= append ? QIODevice::Append : QIODevice::NotOpen;
    if (fd < 0 || !file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        qWarning() << "Unable to open log file \"" << name << "\"!";
        if (fd < 0 && QFileInfo(name).isSymLink())
            qWarning("%s", qPrintable(error)); // why: a link in its place
        if (fd >= 0)
            OrluSystem::closeDescriptor(fd); // the QFile did not take it
        delete file;
        file = nullptr;
        return;
    }
    const QByteArray header = "------------------- Log file started at " +
                              clock.now().toString(Qt::ISODate).toLatin1() + " -------------------\n";
    file->write(header);
    started = true;
}

void FileBasedLogger::stop()
{
    if (!started)
        return;
    writeRepeatCount();
    lastMessage.clear();
    lastModule = lastLevel = -1;
    repeats = 0;
    file->close();
    delete file;
    file = nullptr;
    started = false;
}

const QByteArray& FileBasedLogger::moduleName(int module)
{
    static const QByteArray none;
    if (module < 0)
        return none;
    if (module < moduleNames.size() && !moduleNames.at(module).isNull())
        return moduleNames.at(module);
    const QStringList names = logSystem ? logSystem->getRegisteredModules() : QStringList();
    if (module >= names.size())
        return none; // not registered (yet): printed empty, looked up again next time
    if (moduleNames.size() <= module)
        moduleNames.resize(module + 1);
    moduleNames[module] = names.at(module).toLatin1();
    return moduleNames.at(module);
}

void FileBasedLogger::log(int module, LogSystem::LogLevel level, QString message)
{
    if (!started)
        return;
    LogFormat::Latin1Buffer bytes;
    bytes.appendLatin1(message);
    logLatin1(module, level, bytes.data(), bytes.size());
}

void FileBasedLogger::logLatin1(int module, LogSystem::LogLevel level, const char* message, int length)
{
    if (!started)
        return;
    if (module == lastModule && int(level) == lastLevel && lastMessage.size() == length &&
        std::memcmp(lastMessage.constData(), message, size_t(length)) == 0) {
        if (++repeats <= repeatsWritten)
            writeLine(module, level, message, length);
        return;
    }
    writeRepeatCount();
    lastMessage = QByteArray(message, length);
    lastModule = module;
    lastLevel = int(level);
    repeats = 1;
    writeLine(module, level, message, length);
}

void FileBasedLogger::writeRepeatCount()
{
    if (repeats <= repeatsWritten)
        return;
    const QByteArray count =
        "The last line was repeated " + QByteArray::number(repeats - repeatsWritten) + " more times.";
    repeats = 0;
    writeLine(lastModule, LogSystem::LogLevel(lastLevel), count.constData(), count.size());
}

void FileBasedLogger::writeLine(int module, LogSystem::LogLevel level, const char* message, int length)
{
    // The line of formatLine() as Latin-1: "%1 %2 %3 : %4", the level name
    // padded to 13 characters, then a newline.
    const char* levelName = level >= 0 && level <= 7 ? logLevelStrArray[level] : "";
    const int levelLength = int(qstrlen(levelName));
    const int padded = qMax(levelLength, 13);
    char head[32];
    std::memcpy(head, levelName, size_t(levelLength));
    std::memset(head + levelLength, ' ', size_t(padded - levelLength + 1));
    LogFormat::currentTime(head + padded + 1);
    head[padded + 13] = ' ';
    const QByteArray& name = moduleName(module);
    // One write(2) for the whole line: the file is unbuffered, so the line
    // is on disk when this returns.
    LogFormat::Latin1Buffer line;
    line.append(head, padded + 14);
    line.append(name.constData(), name.size());
    line.append(" : ", 3);
    line.append(message, length);
    line.append('\n');
    writeAll(line.data(), line.size());
}

void FileBasedLogger::writeAll(const char* bytes, int length)
{
    // A full disk or a removed medium: the line is lost, the program goes on.
    UnbufferedWrite::writeAll(file->handle(), bytes, length);
}

QString FileBasedLogger::getLogPath()
{
    return QFileInfo(getFileName()).absolutePath();
}

QString FileBasedLogger::getCrashRecordFile()
{
    return getLogPath() + "/crash";
}
