#pragma once

#include <QObject>
#include <QString>

#include <functional>

class WebAnalytic;
struct WebRequest;

// The one object published on the web channel as "core": the page calls
// receiveText with a request and listens to sendText for the replies.
// Each request, decoded once, goes to `dispatch` (the bridge's request table)
// with the page that sent it, so its answer can go to that page alone.
class Core : public QObject
{
    Q_OBJECT
public:
    using Dispatch = std::function<void(const WebRequest&, Core* page)>;
    Core(WebAnalytic* analytic, Dispatch dispatch, QObject* parent = nullptr);

signals:
    void sendText(const QString& text);

public slots:
    void receiveText(const QString& text);

private:
    WebAnalytic* webAnalytic; // not owned
    Dispatch dispatch;
};
