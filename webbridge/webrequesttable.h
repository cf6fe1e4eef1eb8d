#pragma once

#include <QString>

#include <QVector>
#include <functional>

class PagePowerRequests;
class PageRequest;
class QObject;
class SearchBackend;
class UpdateFlow;
class WebAnalytic;
struct WebRequest;

// The page's requests: each row names a request by its "cmd_type" and
// "name" and hands it to its handler. A request no row names gets no reply.
class WebRequestTable
{
public:
    // What the handlers work on; none is owned by the table.
    struct Context {
        SearchBackend* backend = nullptr;
        UpdateFlow* update = nullptr;
        PagePowerRequests* power = nullptr;
        WebAnalytic* page = nullptr;
        QObject* owner = nullptr; // parent of the handlers
    };

    // The page's requests, one row each.
    static WebRequestTable pageRequests(const Context& context);

    void add(const char* cmdType, const char* name, PageRequest* handler);
    // The row's handler; null when no row names the request.
    PageRequest* handlerFor(const QString& cmdType, const QString& name) const;
    // False, and nothing is done, when no row names the request. `reply`
    // answers the page that sent it.
    bool dispatch(const WebRequest& request, const std::function<void(const QString&)>& reply) const;
    int size() const { return rows.size(); }

private:
    struct Row {
        QString cmdType;
        QString name;
        PageRequest* handler;
    };
    QVector<Row> rows;
};
