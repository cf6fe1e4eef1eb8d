#include "filebasedlogger.h"

#include "orlusystem.h"

#include "logformat.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtDebug>

FileBasedLogger::FileBasedLogger(bool append) : append(append)
{
    // A reserved buffer keeps its storage when emptied for the next line.
    lineBuffer.reserve(512);
}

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
    file = new QFile(name);
    // Unbuffered: each write goes straight to the file, so a line is on disk
    // after the single write that carries it.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
    mode |= append ? QIODevice::Append : QIODevice::Truncate;
    if (!file->open(mode)) {
        qWarning() << "Unable to open log file \"" << name << "\"!";
        delete file;
        file = nullptr;
        return;
    }
    OrluSystem::makePrivateFile(name); // the log lists the user's cameras
    const QByteArray header = "------------------- Log file started at " +
                              QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
                              " -------------------\n";
    file->write(header);
    started = true;
}

void FileBasedLogger::stop()
{
    if (!started)
        return;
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
    // The line of formatLine(), built as Latin-1 bytes in one reused buffer
    // and written with one call.
    static const char padding[] = "             "; // 13 blanks
    const char* levelName = level >= 0 && level <= 7 ? logLevelStrArray[level] : "";
    const int levelLength = int(qstrlen(levelName));
    const QByteArray& name = moduleName(module);
    lineBuffer.resize(0);
    lineBuffer.append(levelName, levelLength);
    if (levelLength < 13)
        lineBuffer.append(padding, 13 - levelLength);
    char time[13];
    LogFormat::currentTime(time);
    time[12] = ' ';
    lineBuffer.append(' ');
    lineBuffer.append(time, 13);
    lineBuffer.append(name);
    lineBuffer.append(" : ", 3);
    LogFormat::appendLatin1(lineBuffer, message);
    lineBuffer.append('\n');
    file->write(lineBuffer);
}

QString FileBasedLogger::getLogPath()
{
    return QFileInfo(getFileName()).absolutePath();
}

QString FileBasedLogger::getCrashRecordFile()
{
    return getLogPath() + "/crash";
}
