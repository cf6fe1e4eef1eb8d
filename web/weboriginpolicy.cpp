#include "weboriginpolicy.h"

#include <QUrl>

WebOriginPolicy::WebOriginPolicy(const QStringList& listed, quint16 port) : serverPort(port)
{
    for (const QString& entry : listed) {
        const QString text = entry.trimmed();
        if (text.isEmpty())
            continue;
        Origin origin;
        if (text == "null")
            allowNull = true;
        else if (parse(text, &origin))
            origins.append(origin);
        else
            ignored.append(text);
    }
}

// An origin is a scheme, a host and a port, nothing else: no user, path, query or fragment.
bool WebOriginPolicy::parse(const QString& text, Origin* origin)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return false;
    if (!url.path().isEmpty() && url.path() != "/")
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return false;
    origin->scheme = scheme;
    origin->host = url.host().toLower();
    origin->port = url.port(scheme == "https" ? 443 : 80);
    return true;
}

bool WebOriginPolicy::allowsOrigin(const QString& text) const
{
    if (text.isEmpty())
        return true;
    if (text == "null")
        return allowNull;
    Origin origin;
    if (!parse(text, &origin))
        return false;
    if (origin.scheme == "http" && (origin.host == "127.0.0.1" || origin.host == "localhost"))
        return true;
    return origins.contains(origin);
}

bool WebOriginPolicy::allowsHost(const QByteArray& host) const
{
    const QByteArray text = host.trimmed().toLower();
    const QByteArray port = ':' + QByteArray::number(serverPort);
    return text == "127.0.0.1" + port || text == "localhost" + port;
}
