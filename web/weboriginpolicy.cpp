#include "weboriginpolicy.h"

#include "web/peercredentials.h"

#include <QUrl>

WebOriginPolicy::WebOriginPolicy(const QStringList& listed, quint16 port, LoopbackPortIsOwn own)
    : serverPort(port), portIsOwn(std::move(own))
{
    if (!portIsOwn)
        portIsOwn = loopbackPortIsOwnByKernel;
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

namespace
{
// Qt reads a port's digits into an integer that wraps: a long enough run of
// digits can come out as a valid port. At most five digits after leading zeros.
bool portDigitsFit(const QString& text)
{
    const int start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return true;
    int end = text.size();
    for (const QChar stop : {QChar('/'), QChar('?'), QChar('#')}) {
        const int at = text.indexOf(stop, start + 3);
        if (at >= 0)
            end = qMin(end, at);
    }
    const QStringRef authority = text.midRef(start + 3, end - start - 3);
    const int colon = authority.lastIndexOf(QLatin1Char(':'));
    // In "[::1]" the last colon lies before the bracket, so it belongs to the address and there is
    // no port.
    if (colon < 0 || colon < authority.lastIndexOf(QLatin1Char(']')))
        return true;
    // "host:00443" leaves three digits and passes; "host:4294967739", which would wrap to 443,
    // leaves ten and fails.
    int digit = colon + 1;
    while (digit < authority.size() && authority.at(digit) == QLatin1Char('0'))
        ++digit;
    return authority.size() - digit <= 5;
}
} // namespace

// An origin is a scheme, a host and a port, nothing else: no user, path, query or fragment.
bool WebOriginPolicy::parse(const QString& text, Origin* origin)
{
    if (!portDigitsFit(text))
        return false;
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
    if (origins.contains(origin))
        return true;
    // 127.0.0.1 is every local user's: a page on a loopback port is this
    // user's only when this user serves that port.
    if (origin.scheme == "http" &&
        (origin.host == "127.0.0.1" || origin.host == "localhost" || origin.host == "::1"))
        return portIsOwn(quint16(origin.port));
    return false;
}

bool WebOriginPolicy::loopbackPortIsOwnByKernel(quint16 port)
{
    const std::optional<QVector<SockDiag::Listener>> listeners = PeerCredentials::loopbackListeners(port);
    if (!listeners || listeners->isEmpty())
        return false;
    const quint32 own = PeerCredentials::ownUid();
    for (const SockDiag::Listener& listener : *listeners)
        if (listener.uid != own)
            return false;
    return true;
}

bool WebOriginPolicy::allowsHost(const QByteArray& host) const
{
    const QByteArray text = host.trimmed().toLower();
    const QByteArray port = ':' + QByteArray::number(serverPort);
    return text == "127.0.0.1" + port || text == "localhost" + port || text == "[::1]" + port;
}
