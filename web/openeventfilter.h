#pragma once

#include <QObject>
#include <QString>

// Picks the file-open events carrying URLs of the application's scheme out of
// the application's event stream and hands the URL on as text.
class OpenEventFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sendURLString(QString urlString);
};
