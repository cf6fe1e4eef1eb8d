#pragma once

#include <QString>

// One message in the desktop's notification area, for desktops that show no
// tray icons.
class DesktopNotification
{
public:
    // Hands the message to the desktop's notification service; false when
    // there is none.
    static bool send(const QString& title, const QString& text);
};
