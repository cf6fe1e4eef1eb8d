#include "log/logretention.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

bool removeOldLogFiles(const QString& folder, const QString& namePart)
{
    QDir dir(folder);
    if (!dir.exists())
        QDir(QDir::rootPath()).mkpath(QFileInfo(folder).absoluteFilePath());
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& file : files) {
        if (file.lastModified().daysTo(now) >= 31 && file.fileName().contains(namePart))
            QFile::remove(file.absoluteFilePath());
    }
    return true;
}
