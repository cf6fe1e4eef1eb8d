#pragma once

#include <QObject>
#include <QString>

class WebAnalytic;

// The one object published on the web channel as "core": the page calls
// receiveText with a request and listens to sendText for the replies.
class Core : public QObject
{
    Q_OBJECT
public:
    explicit Core(WebAnalytic* analytic, QObject* parent = nullptr);

signals:
    void sendText(const QString& text);

public slots:
    void receiveText(const QString& text);

private:
    WebAnalytic* webAnalytic; // not owned
};
