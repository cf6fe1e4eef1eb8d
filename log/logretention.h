#pragma once

#include <QString>

// Deletes the files of `folder` whose name contains `namePart` and that were
// last modified 31 or more days ago (log files are kept 30 days).
bool removeOldLogFiles(const QString& folder, const QString& namePart);
