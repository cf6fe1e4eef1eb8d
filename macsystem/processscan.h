#pragma once

#include <QString>

#include <functional>

// The running processes of the effective user, as the system layer looks
// for a program. One implementation per platform (/proc on Linux).
class ProcessScan
{
public:
    // One process while it is visited; what it tells is read when asked.
    class Process
    {
    public:
        // The file name of its executable, else of the program it was started as.
        QString executableName() const;
        // The desktop file it was launched from (GIO_LAUNCHED_DESKTOP_FILE); empty when none.
        QString launchedDesktopFile() const;

    private:
        friend class ProcessScan;
        explicit Process(int handle) : handle(handle) {}
        int handle;
    };

    // Visits the user's processes until match returns true; true then.
    static bool anyOwnProcess(const std::function<bool(const Process&)>& match);
};
