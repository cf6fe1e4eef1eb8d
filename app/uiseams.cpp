#include "uiseams.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace {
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
