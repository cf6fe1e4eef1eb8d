#include "uiseams.h"

#include "desktopnotification.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace
{
class DesktopUi final : public UiSeams
{
public:
    void information(const QString& title, const QString& text) override
    {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
        // Blocks the caller until the box is closed, while events are still handled.
        box.exec();
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        // The box has standard buttons only, so the number exec returns is a StandardButton value.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    void quitApplication() override { QCoreApplication::quit(); }

    void notify(const QString& title, const QString& text, const std::function<void()>& onOpen) override
    {
        DesktopNotification::send(title, text, onOpen);
    }
};
} // namespace

UiSeams::~UiSeams() = default;

UiSeams& UiSeams::desktop()
{
    static DesktopUi ui;
    return ui;
}
