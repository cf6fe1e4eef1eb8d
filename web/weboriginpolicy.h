#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Decides which opening handshakes of the local WebSocket server may get the
// web channel. Any web site the user visits can open ws://127.0.0.1, so the
// page's Origin must be one we serve, and the Host must name the loopback
// endpoint itself, which a DNS-rebound name never does.
class WebOriginPolicy
{
public:
    // Whether a page served on loopback port `port` is this user's own: every
    // listener a browser may reach there belongs to this user, and there is one.
    using LoopbackPortIsOwn = std::function<bool(quint16 port)>;

    // `listed`: exact origins ("scheme://host[:port]", or "null") besides the
    // built-in http://127.0.0.1, http://localhost and http://[::1] on a port
    // this user listens on. Without `portIsOwn` the kernel is asked.
    explicit WebOriginPolicy(const QStringList& listed = {}, quint16 port = 15248,
                             LoopbackPortIsOwn portIsOwn = {});

    // The kernel's answer for the real sockets of this machine.
    static bool loopbackPortIsOwnByKernel(quint16 port);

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
    LoopbackPortIsOwn portIsOwn;
};
