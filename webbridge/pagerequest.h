#pragma once

#include <QObject>
#include <QString>

#include <functional>

class WebAnalytic;
struct WebRequest;

// The handler of one of the page's requests: a row of the bridge's request
// table. It answers through the page protocol's encoders.
class PageRequest : public QObject
{
    Q_OBJECT
public:
    // `page` (not owned) outlives the handler.
    PageRequest(WebAnalytic* page, QObject* parent) : QObject(parent), webAnalytic(page) {}

    // Answers the page that sent the request (every page when it came from none).
    using Reply = std::function<void(const QString& replyText)>;

    virtual void handle(const WebRequest& request, const Reply& reply) = 0;

protected:
    WebAnalytic* webAnalytic;
};
