#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads a zip archive's central directory, the list unzip extracts from,
// and refuses entries that could land outside the extraction folder:
// absolute names, ".." components, symbolic links. Archives it cannot read
// completely are refused as well.
class ArchiveCheck
{
public:
    // True when every entry is safe; otherwise reason names the first problem.
    static bool check(const QByteArray& zip, QString* reason = nullptr, QStringList* names = nullptr);
    static bool checkFile(const QString& path, QString* reason = nullptr);

    // The rule for one stored name.
    static bool isSafeName(const QByteArray& name);
};
