#include "boundedreplybody.h"

#include <QNetworkReply>

BoundedReplyBody::BoundedReplyBody(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply), reply(reply), maxBytes(maxBytes)
{
    // Qt's own buffer holds no more than the limit and one byte beyond it,
    // however long the peer goes on sending: past that it stops reading.
    reply->setReadBufferSize(maxBytes + 1);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::readAvailable);
    connect(reply, &QNetworkReply::downloadProgress, this, &BoundedReplyBody::progress);
}

void BoundedReplyBody::limit(QNetworkReply* reply, qint64 maxBytes)
{
    if (reply)
        new BoundedReplyBody(reply, maxBytes);
}

void BoundedReplyBody::readAvailable()
{
    if (tooLarge)
        return;
    // One byte more than the limit tells a body that is too large.
    collected += reply->read(maxBytes + 1 - collected.size());
    if (collected.size() > maxBytes)
        stop();
}

void BoundedReplyBody::progress(qint64 received, qint64 total)
{
    // An announced length over the limit is refused before its body arrives.
    if (!tooLarge && (received > maxBytes || total > maxBytes))
        stop();
}

void BoundedReplyBody::stop()
{
    tooLarge = true;
    collected.truncate(int(maxBytes));
    // Ends the transfer and finishes the reply (OperationCanceledError).
    if (reply->isRunning())
        reply->abort();
}

BoundedReplyBody::Body BoundedReplyBody::take(QNetworkReply* reply, qint64 maxBytes)
{
    Body body;
    if (!reply)
        return body;
    BoundedReplyBody* bound = reply->findChild<BoundedReplyBody*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bound) {
        body.bytes = reply->read(maxBytes + 1);
        body.tooLarge = body.bytes.size() > maxBytes || reply->bytesAvailable() > 0;
        body.bytes.truncate(int(maxBytes));
        return body;
    }
    bound->readAvailable(); // what arrived after the last readyRead
    body.tooLarge = bound->tooLarge;
    body.bytes = bound->collected;
    return body;
}
