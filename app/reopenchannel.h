#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// How a second start of the program reaches the copy already running for the
// same user: it asks for the window, or hands over a URL of the application's
// scheme. A local socket in the user's runtime folder, reachable by the owner only.
class ReopenChannel : public QObject
{
    Q_OBJECT
public:
    explicit ReopenChannel(QObject* parent = nullptr);

    // The runtime folder + "/camlinq.sock".
    static QString socketPath();

    // The first argument when it is a URL of the "camlinq" scheme, else empty.
    static QString schemeUrlArgument(int argc, char** argv);

    // Gives a URL to the application as a file-open event, as the desktop does
    // when it opens a URL of the application's scheme.
    static void postOpenEvent(const QString& url);

    // Running copy: accepts requests. False when the socket cannot be made.
    bool listen();

    // Second copy: hands a request to the running copy. False when no copy
    // took it within `timeoutMs`.
    static bool requestShow(int timeoutMs = 3000);
    static bool requestOpenUrl(const QString& url, int timeoutMs = 3000);

signals:
    // A second start asked for the window.
    void showRequested();

private:
    static bool send(const QByteArray& request, int timeoutMs);
    void takeConnection();
    void readRequest(QLocalSocket* socket);

    QLocalServer server;
};
