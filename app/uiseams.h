#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>

// The window's ways out to the user's desktop: message boxes and the browser.
// Tests install hooks so nothing blocks and every call can be observed.
class UiSeams
{
public:
    using InformationHook = std::function<void(const QString& title, const QString& text)>;
    using UrlOpener = std::function<bool(const QUrl& url)>;
    using MessageBoxHook = std::function<QMessageBox::StandardButton(
        QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons)>;
    using QuitHook = std::function<void()>;
    using NotificationHook = std::function<void(const QString& title, const QString& text)>;

    // Information box with no parent and a single OK button.
    static void information(const QString& title, const QString& text);
    // Opens the URL in the user's default browser.
    static bool openUrl(const QUrl& url);

    // Modal box over parent (none when null); returns the button pressed.
    static QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon,
                                                  const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons);
    // Ends the application's event loop.
    static void quitApplication();
    // A message in the desktop's notification area.
    static void notify(const QString& title, const QString& text);

    // An empty hook restores the real behaviour.
    static void setInformationHook(InformationHook hook);
    static void setUrlOpener(UrlOpener opener);
    static void setMessageBoxHook(MessageBoxHook hook);
    static void setQuitHook(QuitHook hook);
    static void setNotificationHook(NotificationHook hook);
};
