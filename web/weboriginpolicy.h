#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Decides which opening handshakes of the local WebSocket server may get the
// web channel. Any web site the user visits can open ws://127.0.0.1, so the
// page's Origin must be one we serve, and the Host must name the loopback
// endpoint itself, which a DNS-rebound name never does.
class WebOriginPolicy
{
public:
    // `listed`: exact origins ("scheme://host[:port]", or "null") besides the
    // built-in http://127.0.0.1 and http://localhost on any port.
    explicit WebOriginPolicy(const QStringList& listed = {}, quint16 port = 15248);

    // An empty origin (no Origin header) is a local program, not a browser page.
    bool allowsOrigin(const QString& origin) const;
    bool allowsHost(const QByteArray& host) const;

    void setPort(quint16 port) { serverPort = port; }
    quint16 port() const { return serverPort; }
    // Entries of `listed` that are not origins, and so match nothing.
    QStringList ignoredEntries() const { return ignored; }

private:
    struct Origin {
        QString scheme;
        QString host;
        int port = -1;
        bool operator==(const Origin& other) const
        {
            return scheme == other.scheme && host == other.host && port == other.port;
        }
    };
    static bool parse(const QString& text, Origin* origin);

    QVector<Origin> origins;
    bool allowNull = false;
    QStringList ignored;
    quint16 serverPort;
};
