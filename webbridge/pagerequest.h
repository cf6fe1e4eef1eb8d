#pragma once

#include <QObject>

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

    virtual void handle(const WebRequest& request) = 0;

protected:
    WebAnalytic* webAnalytic;
};
