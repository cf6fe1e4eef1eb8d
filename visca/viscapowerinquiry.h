#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QUdpSocket;

// Asks many cameras for their power state at once and only asks: nothing
// here switches a camera on (the search manager's power flow answers a
// standby reply with a power-on; this client has no such flow behind it).
// One socket of its own, so the answers reach no other listener.
class ViscaPowerInquiry : public QObject
{
    Q_OBJECT
public:
    enum class Answer { None, On, Standby, Error };

    // What a datagram from a camera tells about our inquiry with sequence
    // number `seq`: a completion with the power state, an error reply, or
    // nothing (an acknowledge, another sequence number, no reply at all).
    static Answer answerOf(const QByteArray& datagram, quint32 seq);

    explicit ViscaPowerInquiry(QObject* parent = nullptr);

    // Sends the power inquiry to each address, again to the silent ones
    // halfway through, and finishes when every address answered or after
    // `timeoutMs`. False (nothing sent) when no socket could be bound.
    bool start(const QStringList& addresses, int timeoutMs);
    // Address -> on (true) or standby (false), for the cameras that answered
    // with their state; an error reply or silence leaves the address out.
    QHash<QString, bool> states() const { return powerOn; }

signals:
    void finished();

private:
    void send(bool silentOnly);
    void read();
    void finish();

    static constexpr quint32 kSeq = 0; // the first message to a camera, as the power flow sends it
    QUdpSocket* socket = nullptr;
    QStringList addresses;
    QHash<QString, bool> powerOn;
    QHash<QString, bool> settled; // answered with a state or an error
    QTimer resend;
    QTimer deadline;
};
