#pragma once

#include <QString>

#include <functional>

// One message in the desktop's notification area, for desktops that show no
// tray icons.
class DesktopNotification
{
public:
    // Hands the message to the desktop's notification service; false when
    // there is none. Where the service offers actions, the message carries an
    // "Open" action that runs `onOpen` (on the GUI thread) when chosen.
    static bool send(const QString& title, const QString& text, const std::function<void()>& onOpen = {});
};
