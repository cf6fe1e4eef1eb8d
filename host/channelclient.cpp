#include "host/channelclient.h"

#include "host/channelrequest.h"
#include "host/peercredentials.h"
#include "host/runtimefolder.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace
{
const int kRetryMs = 50;
}

QString ChannelClient::socketPath(QString* error)
{
    const QString folder = RuntimeFolder::path(error);
    return folder.isEmpty() ? QString() : folder + "/camlinq.sock";
}

ChannelClient::Result ChannelClient::send(const QByteArray& request, int timeoutMs, QString* error)
{
    if (request.isEmpty() || request.size() > ChannelRequest::kMaxLine || !request.endsWith('\n')) {
        *error = "the request does not fit the command channel";
        return Unusable;
    }
    const QString path = socketPath(error);
    if (path.isEmpty())
        return Unusable;
    const QDeadlineTimer deadline(timeoutMs);
    *error = "no copy took the request";
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            QThread::msleep(quint64(qMin<qint64>(kRetryMs, qMax<qint64>(1, deadline.remainingTime()))));
            continue;
        }
        // The folder is ours alone, but only a server of our own user gets the request.
        if (!PeerCredentials::isOwnUser(socket.socketDescriptor())) {
            *error = "the command channel's socket belongs to another user";
            return Unusable;
        }
        socket.write(request);
        const bool delivered = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        QByteArray answer;
        while (!answer.contains('\n') && answer.size() < 64) {
            if (!socket.bytesAvailable() &&
                !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            answer += socket.readAll();
        }
        if (answer == ChannelRequest::reply())
            return Taken;
        // Still connected, silent: the request lies in its socket for it to read.
        if (delivered && answer.isEmpty() && socket.state() == QLocalSocket::ConnectedState) {
            *error = "the running copy has the request but did not answer";
            return Unconfirmed;
        }
        // A copy that accepted but closed or did not answer: it is ending, or hangs.
        *error = "the running copy did not answer";
        return NoAnswer;
    }
    return NoAnswer;
}
