/*
 * Sweeps one folder by name and age, against a reference time that a pending crash record can move
 * back.
 */
#include "log/logretention.h"

#include "orlusystem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

bool removeOldLogFiles(const QString& folder, const QString& namePart, const QString& pendingCrashRecord,
                       const Clock& clock)
{
    QDir dir(folder);
    if (!dir.exists())
        OrluSystem::makePrivateFolder(QFileInfo(folder).absoluteFilePath());
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    QDateTime now = clock.now();
    if (!pendingCrashRecord.isEmpty()) {
        const QFileInfo record(pendingCrashRecord);
        // A record dated after the clock's now is ignored, so the reference time never moves
        // forward.
        if (record.exists() && record.lastModified() < now)
            now = record.lastModified();
    }
    for (const QFileInfo& file : files) {
        // daysTo counts date changes, not full 24 hours: 1 March 23:59 to 1 April 00:01 is 31.
        if (file.lastModified().daysTo(now) >= 31 && file.fileName().contains(namePart))
            QFile::remove(file.absoluteFilePath());
    }
    return true;
}
