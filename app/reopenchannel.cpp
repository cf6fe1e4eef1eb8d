#include "reopenchannel.h"

#include "log/camlinqlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace
{
const char* const kShow = "show";
const char* const kOpen = "open ";
// A request is one short line; anything longer is not ours.
const int kMaxRequest = 8192;
// A peer that says nothing is dropped after this.
const int kConnectionLifetimeMs = 5000;
} // namespace

ReopenChannel::ReopenChannel(QObject* parent) : QObject(parent)
{
    connect(&server, &QLocalServer::newConnection, this, &ReopenChannel::takeConnection);
}

QString ReopenChannel::socketPath()
{
    // Qt makes sure the runtime folder is the user's own, mode 0700.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/camlinq.sock";
}

QString ReopenChannel::schemeUrlArgument(int argc, char** argv)
{
    if (argc < 2)
        return QString();
    const QString text = QString::fromLocal8Bit(argv[1]);
    return QUrl(text, QUrl::TolerantMode).scheme() == "camlinq" ? text : QString();
}

void ReopenChannel::postOpenEvent(const QString& url)
{
    QCoreApplication::postEvent(QCoreApplication::instance(),
                                new QFileOpenEvent(QUrl(url, QUrl::TolerantMode)));
}

bool ReopenChannel::listen()
{
    const QString path = socketPath();
    // Only one copy runs (the process probe said so): a socket left by a copy
    // that was killed is stale.
    QLocalServer::removeServer(path);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(path)) {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Cannot listen on %s: %s", path.toLocal8Bit().constData(),
                         server.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

void ReopenChannel::takeConnection()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kConnectionLifetimeMs, socket, &QObject::deleteLater);
    }
}

void ReopenChannel::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest + 1).trimmed();
    socket->write("ok\n");
    socket->disconnectFromServer();
    if (line == kShow) {
        emit showRequested();
    } else if (line.startsWith(kOpen)) {
        postOpenEvent(QString::fromUtf8(line.mid(int(strlen(kOpen)))));
    }
}

bool ReopenChannel::requestShow(int timeoutMs)
{
    return send(QByteArray(kShow) + "\n", timeoutMs);
}

bool ReopenChannel::requestOpenUrl(const QString& url, int timeoutMs)
{
    QByteArray line = url.toUtf8();
    line.replace('\n', "%0A").replace('\r', "%0D");
    return send(kOpen + line + "\n", timeoutMs);
}

bool ReopenChannel::send(const QByteArray& request, int timeoutMs)
{
    if (request.size() > kMaxRequest)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // The running copy may still be starting: its socket comes after its window.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(request);
            socket.flush();
            while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
            }
            return socket.canReadLine() && socket.readLine().trimmed() == "ok";
        }
        QThread::msleep(100);
    }
    return false;
}
