#pragma once

#include "host/channelrequest.h"

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// The running copy's command channel: a local socket in the user's runtime
// folder through which a second start asks for the window or hands over a
// URL of the application's scheme, and camlinq-cli shows or quits the app.
// Only the running copy (the holder of the single-instance lock) listens;
// it waits for nothing, the event loop tells it of each connection. A peer
// of another user is dropped before anything it sent is read.
class ReopenChannel : public QObject
{
    Q_OBJECT
public:
    explicit ReopenChannel(QObject* parent = nullptr);

    // The runtime folder + "/camlinq.sock"; empty when there is no safe folder.
    static QString socketPath();

    // The first argument when it is a URL of the "camlinq" scheme, else empty.
    static QString schemeUrlArgument(int argc, char** argv);

    // Gives a URL to the application as a file-open event, as the desktop does
    // when it opens a URL of the application's scheme.
    static void postOpenEvent(const QString& url);

    // Running copy: accepts requests. False, with `error` set, when the
    // socket cannot be made.
    bool listen(QString* error = nullptr);
    QString serverPath() const { return server.fullServerName(); }

    // Second copy: hands a request to the running copy. False when no copy
    // took it within `timeoutMs`.
    static bool requestShow(int timeoutMs = 3000);
    static bool requestOpenUrl(const QString& url, int timeoutMs = 3000);

signals:
    // A second start asked for the window.
    void showRequested();
    // camlinq-cli: "Show_Normal_UI" or "Close_Program".
    void commandReceived(const QByteArray& command);

private:
    void takeConnection();
    void readRequest(QLocalSocket* socket);
    void perform(const ChannelRequest& request);

    // Before the server: its sockets tell of their end while it goes.
    QHash<QLocalSocket*, QByteArray> pending;
    QLocalServer server;
    int refusedPeers = 0;
};
