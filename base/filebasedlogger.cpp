#include "filebasedlogger.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtDebug>

FileBasedLogger::FileBasedLogger(bool append) : append(append) {}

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
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    mode |= append ? QIODevice::Append : QIODevice::Truncate;
    if (!file->open(mode)) {
        qWarning() << "Unable to open log file \"" << name << "\"!";
        delete file;
        file = nullptr;
        return;
    }
    const QByteArray header = "------------------- Log file started at " +
                              QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
                              " -------------------\n";
    file->write(header);
    file->flush();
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

void FileBasedLogger::log(int module, LogSystem::LogLevel level, QString message)
{
    if (!started)
        return;
    file->write(formatLine(module, level, message).toLatin1());
    file->write("\n");
    file->flush();
}

QString FileBasedLogger::getLogPath()
{
    return QFileInfo(getFileName()).absolutePath();
}

QString FileBasedLogger::getCrashRecordFile()
{
    return getLogPath() + "/crash";
}
