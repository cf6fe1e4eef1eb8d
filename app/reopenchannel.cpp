/*
 * Serves requests on a local socket and, through its static calls, sends them to the copy that
 * serves it. A connection goes from takeConnection, which files an empty buffer for it in pending,
 * to readRequest, which gathers bytes until a line is whole, answers, and passes the parsed
 * request to perform. There it becomes a signal or a file-open event. An entry in pending means
 * the request is still awaited; without one, readRequest ignores the socket.
 */
#include "reopenchannel.h"

#include "host/channelclient.h"
#include "host/peercredentials.h"
#include "log/camlinqlog.h"

#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

namespace
{
// A peer that says nothing is dropped after this.
const int kConnectionLifetimeMs = 5000;
} // namespace

ReopenChannel::ReopenChannel(QObject* parent) : QObject(parent)
{
    connect(&server, &QLocalServer::newConnection, this, &ReopenChannel::takeConnection);
}

QString ReopenChannel::socketPath()
{
    QString error;
    return ChannelClient::socketPath(&error);
}

QString ReopenChannel::schemeUrlArgument(int argc, char** argv)
{
    if (argc < 2)
        return QString();
    const QString text = QString::fromLocal8Bit(argv[1]);
    // QUrl lowercases the scheme, so "CAMLINQ:x" passes too, while "-hide" has no scheme and gives
    // an empty string. The text is returned as typed.
    return QUrl(text, QUrl::TolerantMode).scheme() == "camlinq" ? text : QString();
}

void ReopenChannel::postOpenEvent(const QString& url)
{
    // The event queue takes ownership of the event, so it must come from the heap. The application
    // object must already exist.
    QCoreApplication::postEvent(QCoreApplication::instance(),
                                new QFileOpenEvent(QUrl(url, QUrl::TolerantMode)));
}

bool ReopenChannel::listen(QString* error)
{
    QString reason;
    const QString path = ChannelClient::socketPath(&reason);
    if (!path.isEmpty()) {
        // Only the holder of the single-instance lock gets here: a socket file
        // left by a copy that was killed is stale.
        QLocalServer::removeServer(path);
        // Set before listen, which applies the access rights as it creates the socket.
        server.setSocketOptions(QLocalServer::UserAccessOption);
        if (server.listen(path))
            return true;
        reason = path + ": " + server.errorString();
    }
    _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Command channel unavailable: %s",
                     reason.toLocal8Bit().constData());
    if (error)
        *error = reason;
    return false;
}

void ReopenChannel::takeConnection()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key here: the socket is already being destroyed and must
        // not be used.
        connect(socket, &QObject::destroyed, this, [this, socket] { pending.remove(socket); });
        if (!PeerCredentials::isOwnUser(socket->socketDescriptor())) {
            // Once per run is enough to tell; a flood must not fill the log.
            if (refusedPeers++ == 0)
                _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Command channel: peer of another user refused.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry must exist before the first read, or readRequest would drop the bytes.
        pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Counted from acceptance, not from the last byte, so a peer that trickles its request is
        // dropped as well.
        QTimer::singleShot(kConnectionLifetimeMs, socket, &QObject::deleteLater);
        // Bytes that came with the connection are read at once.
        if (socket->bytesAvailable())
            readRequest(socket);
    }
}

void ReopenChannel::readRequest(QLocalSocket* socket)
{
    auto it = pending.find(socket);
    if (it == pending.end())
        return;
    // Keeps the buffer at kMaxLine + 1 bytes or less: with 10 bytes held, at most kMaxLine - 9
    // more are read.
    it.value() += socket->read(ChannelRequest::kMaxLine + 1 - it.value().size());
    QByteArray line;
    switch (ChannelRequest::takeLine(it.value(), &line)) {
    case ChannelRequest::Incomplete:
        return;
    case ChannelRequest::TooLong:
        pending.erase(it);
        socket->abort();
        return;
    case ChannelRequest::Complete:
        break;
    }
    // One connection carries one request: bytes that arrive later, even while perform runs, find
    // no entry.
    pending.erase(it);
    const ChannelRequest request = ChannelRequest::parse(line);
    if (request.kind == ChannelRequest::Invalid) {
        socket->abort();
        return;
    }
    // Answered before the request runs: a quit must not take the answer with it.
    socket->write(ChannelRequest::reply());
    socket->flush();
    // Closes only after bytes still waiting to be written have gone out.
    socket->disconnectFromServer();
    perform(request);
}

void ReopenChannel::perform(const ChannelRequest& request)
{
    switch (request.kind) {
    case ChannelRequest::Reopen:
        emit showRequested();
        break;
    case ChannelRequest::ShowNormalUi:
        emit commandReceived("Show_Normal_UI");
        break;
    case ChannelRequest::CloseProgram:
        emit commandReceived("Close_Program");
        break;
    case ChannelRequest::OpenUrl:
        postOpenEvent(request.url);
        break;
    case ChannelRequest::Invalid:
        break;
    }
}

bool ReopenChannel::requestShow(int timeoutMs)
{
    QString error;
    // Any result but Taken counts as false, and the reason in error is dropped.
    return ChannelClient::send(ChannelRequest{ChannelRequest::Reopen, {}}.encode(), timeoutMs, &error) ==
           ChannelClient::Taken;
}

bool ReopenChannel::requestOpenUrl(const QString& url, int timeoutMs)
{
    QString error;
    return ChannelClient::send(ChannelRequest{ChannelRequest::OpenUrl, url}.encode(), timeoutMs, &error) ==
           ChannelClient::Taken;
}
