#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>

// The window's ways out to the user's desktop: message boxes, the browser,
// the end of the event loop and notifications. The window is given one, so
// a test answers the boxes and observes every call without blocking.
class UiSeams
{
public:
    virtual ~UiSeams();

    // Information box with no parent and a single OK button.
    virtual void information(const QString& title, const QString& text) = 0;
    // Opens the URL in the user's default browser.
    virtual bool openUrl(const QUrl& url) = 0;
    // Modal box over parent (none when null); returns the button pressed.
    virtual QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon,
                                                   const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons) = 0;
    // Ends the application's event loop.
    virtual void quitApplication() = 0;
    // A message in the desktop's notification area; `onOpen`, when given, is
    // its "Open" action where the desktop offers actions.
    virtual void notify(const QString& title, const QString& text,
                        const std::function<void()>& onOpen = {}) = 0;

    // The real desktop; lives as long as the process.
    static UiSeams& desktop();
};
