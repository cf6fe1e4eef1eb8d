/*
 * Maps a command type and a name to the handler that carries the request out. The table is filled
 * once by pageRequests() and then searched by dispatch().
 */
#include "webrequesttable.h"

#include "devicelistrequest.h"
#include "powerrequest.h"
#include "versionrequest.h"
#include "viscastatusrequest.h"

#include "web/webanalytic.h"

WebRequestTable WebRequestTable::pageRequests(const Context& c)
{
    WebRequestTable table;
    // The handlers are given c.owner as parent and the table holds bare pointers, so copies of the
    // table share them and must not be used after the owner has gone.
    table.add("Control", "UpdateDeviceList", new DeviceListRequest(c.backend, c.page, c.owner));
    table.add("Control", "SetPower", new PowerRequest(c.power, c.page, c.owner));
    table.add("Control", "CheckVersion", new VersionRequest(c.update, c.page, c.owner));
    table.add("Message", "Status", new ViscaStatusRequest(c.backend, c.page, c.owner));
    return table;
}

void WebRequestTable::add(const char* cmdType, const char* name, PageRequest* handler)
{
    rows.append(Row{QString::fromLatin1(cmdType), QString::fromLatin1(name), handler});
}

PageRequest* WebRequestTable::handlerFor(const QString& cmdType, const QString& name) const
{
    // Exact and case-sensitive, as the page writes them; a handful of rows.
    for (const Row& row : rows) {
        // Both parts must match: "Control" with "SetPower" finds a handler, "Message" with
        // "SetPower" does not. If a pair were added twice, the first row would win.
        if (row.name == name && row.cmdType == cmdType)
            return row.handler;
    }
    return nullptr;
}

bool WebRequestTable::dispatch(const WebRequest& request,
                               const std::function<void(const QString&)>& reply) const
{
    PageRequest* handler = handlerFor(request.cmdType, request.name);
    if (!handler)
        return false;
    // True means that a handler took the request, not that it was answered: the reply may come
    // later, or the answer may go out through the page protocol instead.
    handler->handle(request, reply);
    return true;
}
