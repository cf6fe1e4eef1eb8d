#pragma once

#include <QString>

// The folder of this user's local sockets and lock files. $XDG_RUNTIME_DIR
// when it is a directory of the user's own with mode 0700; when the variable
// is unset, "camlinq-runtime" of that kind under the user's cache folder
// (~/.cache), made on first use and said once in the log.
// Anything else is refused: another user who could reach that folder could
// take our commands or keep us from starting.
namespace RuntimeFolder
{

// The folder's path; empty, with `error` set, when there is no safe one.
QString path(QString* error);

// True when `dir` is a real directory (no symbolic link) owned by this
// user with mode 0700; otherwise false with `error` set.
bool isPrivate(const QString& dir, QString* error);

// The fallback's line, when it was found before the log ran.
void logPendingNotice();

} // namespace RuntimeFolder
