#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;

// What a peer's HTTP reply may cost in memory: its body is taken in pieces as
// it arrives, up to a limit the format needs, and the reply is aborted as soon
// as it announces or delivers more. Reading a peer's body with readAll() grows
// without bound; an endless body would end the process.
class BoundedReplyBody : public QObject
{
    Q_OBJECT
public:
    // Limits `reply` (right after the request was made) to `maxBytes` of body.
    static void limit(QNetworkReply* reply, qint64 maxBytes);

    struct Body {
        QByteArray bytes;      // at most maxBytes
        bool tooLarge = false; // the peer sent (or announced) more: the reply was aborted
    };
    // In the reply's finished handler: the body collected, and whether it was
    // over its limit. A reply that limit() was not called on is read up to
    // `maxBytes` the same way.
    static Body take(QNetworkReply* reply, qint64 maxBytes);

private:
    BoundedReplyBody(QNetworkReply* reply, qint64 maxBytes);
    void readAvailable();
    void progress(qint64 received, qint64 total);
    void stop();

    QNetworkReply* reply;
    qint64 maxBytes;
    QByteArray collected;
    bool tooLarge = false;
};
