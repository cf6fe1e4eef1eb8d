/*
 * Hands on the URL of each file-open event as text, whatever its scheme, skipping events whose URL
 * is empty.
 */
#include "openeventfilter.h"

#include <QEvent>
#include <QFileOpenEvent>
#include <QUrl>

bool OpenEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (!url.isEmpty())
            emit sendURLString(url.toString());
    }
    // The application still gets the event.
    return QObject::eventFilter(watched, event);
}
