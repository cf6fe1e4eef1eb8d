#include "uiseams.h"

#include "desktopnotification.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace
{
UiSeams::InformationHook& informationHook()
{
    static UiSeams::InformationHook hook;
    return hook;
}

UiSeams::UrlOpener& urlOpener()
{
    static UiSeams::UrlOpener opener;
    return opener;
}

UiSeams::MessageBoxHook& messageBoxHook()
{
    static UiSeams::MessageBoxHook hook;
    return hook;
}

UiSeams::QuitHook& quitHook()
{
    static UiSeams::QuitHook hook;
    return hook;
}
UiSeams::NotificationHook& notificationHook()
{
    static UiSeams::NotificationHook hook;
    return hook;
}
} // namespace

void UiSeams::information(const QString& title, const QString& text)
{
    if (informationHook()) {
        informationHook()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.exec();
}

bool UiSeams::openUrl(const QUrl& url)
{
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void UiSeams::setInformationHook(InformationHook hook)
{
    informationHook() = std::move(hook);
}

void UiSeams::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

QMessageBox::StandardButton UiSeams::messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons)
{
    if (messageBoxHook())
        return messageBoxHook()(parent, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void UiSeams::quitApplication()
{
    if (quitHook()) {
        quitHook()();
        return;
    }
    QCoreApplication::quit();
}

void UiSeams::setMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

void UiSeams::setQuitHook(QuitHook hook)
{
    quitHook() = std::move(hook);
}

void UiSeams::notify(const QString& title, const QString& text)
{
    if (notificationHook()) {
        notificationHook()(title, text);
        return;
    }
    DesktopNotification::send(title, text);
}

void UiSeams::setNotificationHook(NotificationHook hook)
{
    notificationHook() = std::move(hook);
}
