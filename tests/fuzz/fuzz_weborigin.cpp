// The local WebSocket server's handshake check on arbitrary bytes. Byte 0
// picks the port and whether "null" is listed; the rest is the Origin text
// (UTF-8) and, as it is, the Host header. Properties: an accepted Origin is
// empty, a listed "null", or has exactly the form scheme://[@]host[:[port]][/]
// with an http(s) scheme and a host and port that are built in or listed;
// a numeric host counts as the IPv4 address inet_aton reads from it (no
// browser sends such a form, but it names the same machine); an accepted
// Host names the loopback endpoint on the server's port exactly.

#include "fuzzcheck.h"

#include "web/weboriginpolicy.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <arpa/inet.h>

namespace
{

struct Allowed {
    const char* scheme;
    const char* host;
    int port; // -1: any
};
const Allowed allowed[] = {
    {"http", "127.0.0.1", -1},
    {"http", "localhost", -1},
    {"https", "pages.example", 443},
    {"http", "tools.example", 8080},
};

bool originForm(const QString& text)
{
    static const QRegularExpression form("^(https?)://@?([a-z0-9.+-]+)(?::([0-9]*))?/?$",
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const QString scheme = m.captured(1).toLower();
    QString host = m.captured(2).toLower();
    // The URL parser also takes a "+" before a number of a numeric host.
    QString digits = host;
    digits.replace(QRegularExpression("(^|\\.)\\+"), "\\1");
    in_addr numeric{};
    if (inet_aton(digits.toLatin1().constData(), &numeric))
        host = QHostAddress(ntohl(numeric.s_addr)).toString();
    // Leading zeros of a port are taken; its value must fit.
    bool fits = true;
    const int port = m.captured(3).isEmpty() ? (scheme == "https" ? 443 : 80) : m.captured(3).toInt(&fits);
    if (!fits || port > 65535)
        return false;
    for (const Allowed& a : allowed)
        if (scheme == a.scheme && host == a.host && (a.port < 0 || a.port == port))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const quint16 ports[] = {15248, 80, 1, 65535};
    const quint16 port = ports[data[0] % 4];
    const bool listNull = data[0] & 0x80;
    QStringList listed{"https://pages.example", " http://tools.example:8080 ", "ftp://x.example",
                       "not an origin"};
    if (listNull)
        listed << "null";
    const WebOriginPolicy policy(listed, port);
    FUZZ_CHECK(policy.ignoredEntries() == (QStringList{"ftp://x.example", "not an origin"}));
    FUZZ_CHECK(policy.port() == port);

    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const QString origin = QString::fromUtf8(bytes.constData(), bytes.size());
    if (policy.allowsOrigin(origin))
        FUZZ_CHECK(origin.isEmpty() || (origin == "null" && listNull) || originForm(origin));

    const QByteArray end = ":" + QByteArray::number(port);
    const QByteArray host = bytes.trimmed().toLower();
    const bool accepted = policy.allowsHost(bytes);
    FUZZ_CHECK(accepted == (host == "127.0.0.1" + end || host == "localhost" + end || host == "[::1]" + end));
    // The same Host for the next port is someone else's endpoint.
    if (accepted && port < 65535)
        FUZZ_CHECK(!WebOriginPolicy(listed, quint16(port + 1)).allowsHost(bytes));
    return 0;
}
