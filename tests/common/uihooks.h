/*
 * Sends each desktop call through an optional std::function that is tested at the moment of the
 * call, so a test can set or clear a hook between two calls.
 */
#pragma once

#include "uiseams.h"

#include <functional>

// The window's desktop calls for a test: a hook that is set answers in place
// of the desktop; the others go to the real one.
class UiHooks : public UiSeams
{
public:
    using InformationHook = std::function<void(const QString& title, const QString& text)>;
    using UrlOpener = std::function<bool(const QUrl& url)>;
    using MessageBoxHook = std::function<QMessageBox::StandardButton(
        QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons)>;
    using QuitHook = std::function<void()>;
    using NotificationHook = std::function<void(const QString& title, const QString& text)>;

    // The hooks are read without a lock, so set them on the thread that makes the calls.
    InformationHook onInformation;
    UrlOpener onOpenUrl;
    MessageBoxHook onMessageBox;
    QuitHook onQuit;
    NotificationHook onNotify;

    void information(const QString& title, const QString& text) override
    {
        if (onInformation)
            onInformation(title, text);
        else
            desktop().information(title, text);
    }
    // The hook's bool goes back unchanged, so a test can play either outcome.
    bool openUrl(const QUrl& url) override { return onOpenUrl ? onOpenUrl(url) : desktop().openUrl(url); }
    QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons) override
    {
        // The returned button stands for the user's choice; no dialog opens unless the hook opens
        // one.
        if (onMessageBox)
            return onMessageBox(parent, icon, title, text, buttons);
        return desktop().messageBox(parent, icon, title, text, buttons);
    }
    void quitApplication() override
    {
        if (onQuit)
            onQuit();
        else
            desktop().quitApplication();
    }
    // The "Open" action of the last notification (empty: none).
    std::function<void()> lastNotificationOpen;
    void notify(const QString& title, const QString& text, const std::function<void()>& onOpen = {}) override
    {
        // Stored before the hook runs, so onNotify can already call it, and stored for real
        // notifications too. One without an action empties it; test it first, as calling an empty
        // std::function throws.
        lastNotificationOpen = onOpen;
        if (onNotify)
            onNotify(title, text);
        else
            desktop().notify(title, text, onOpen);
    }
};
