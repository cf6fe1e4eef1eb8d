/*
 * Sends each log line, formatted by the base class, to Qt's debug output; the paths it reports are
 * only computed, not created.
 */
#include "qdebuglogger.h"

#include <QDir>
#include <QStandardPaths>
#include <QtDebug>

void QDebugLogger::moduleRegistered(QString, int) {}
void QDebugLogger::start() {}
void QDebugLogger::stop() {}

void QDebugLogger::log(int module, LogSystem::LogLevel level, QString message)
{
    // noquote() keeps qDebug() from wrapping the line in quotes and escaping characters in it.
    qDebug().noquote() << formatLine(module, level, message);
}

QString QDebugLogger::getLogPath()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(QString("%1/Orlu/Log/Quill_Suite").arg(docs)).absolutePath() + "/";
}

QString QDebugLogger::getCrashRecordFile()
{
    return getLogPath() + "crash";
}
