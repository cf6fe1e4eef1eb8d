#pragma once

#include <QString>

// Launch at login. One interface; the platform part lives in autostart_<os>.cpp.
// Linux: the user's XDG autostart entry "camlinq.desktop".
class AutoStart
{
public:
    // Writes the user's entry that starts `program` hidden at login. Disabling
    // writes the same entry with Hidden=true: the file stays, and it masks an
    // entry installed for all users. False, with `error` set, when the entry
    // cannot be written.
    static bool setEnabled(bool enable, const QString& program, QString* error = nullptr);

    // What the desktop will do at the next login. The user's entry overrides
    // the machine's; with no entry anywhere, false.
    static bool isEnabled();

    // Where setEnabled() writes.
    static QString userEntryPath();

    // The Exec= value: `program` quoted for the Desktop Entry format, then "-hide".
    static QString execLine(const QString& program);
};
