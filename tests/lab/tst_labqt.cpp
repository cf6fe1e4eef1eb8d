// Qt's sockets against the camera simulator, the way the application binds
// them: one on the any address and one per host address, all on port 8000
// with ReuseAddressHint. Runs inside the network lab (protocol.json).
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

class TstLabQt : public QObject
{
    Q_OBJECT

private:
    static QByteArray request(const QByteArray& magic)
    {
        QByteArray rec(180, '\0');
        rec.replace(0, 6, magic);
        rec[6] = rec[25] = rec[32] = rec[41] = 0x02;
        return rec.toBase64();
    }

    static void drain(QUdpSocket& socket, QList<QNetworkDatagram>& into)
    {
        while (socket.hasPendingDatagrams()) {
            QNetworkDatagram d = socket.receiveDatagram();
            if (d.data().size() != 240)
                into << d;
        }
    }

private slots:
    void anyAndSpecificSocketsShareThePort()
    {
        QVERIFY2(qEnvironmentVariableIsSet("CAMLINQ_LAB"), "run inside tests/lab/lab.sh");
        QUdpSocket any, specific;
        QVERIFY(any.bind(QHostAddress::Any, 8000, QAbstractSocket::ReuseAddressHint));
        QVERIFY(specific.bind(QHostAddress("10.77.0.1"), 8000, QAbstractSocket::ReuseAddressHint));

        QCOMPARE(specific.writeDatagram(request("PCEdit"), QHostAddress::Broadcast, 8000), qint64(240));
        QCOMPARE(specific.writeDatagram(request("Qorxeb"), QHostAddress::Broadcast, 8000), qint64(240));

        // Lobby answers both requests by unicast, Hall only B by broadcast, Stage only A.
        QList<QNetworkDatagram> onAny, onSpecific;
        QTRY_VERIFY_WITH_TIMEOUT(
            (drain(any, onAny), drain(specific, onSpecific), onAny.size() + onSpecific.size() >= 6), 3000);

        QStringList unicast, broadcast;
        for (const QNetworkDatagram& d : onSpecific)
            unicast << QHostAddress(d.senderAddress().toIPv4Address()).toString();
        for (const QNetworkDatagram& d : onAny)
            broadcast << QHostAddress(d.senderAddress().toIPv4Address()).toString() + "/" +
                             QString::number(d.data().size());
        unicast.sort();
        broadcast.sort();
        QCOMPARE(unicast,
                 QStringList({"10.77.0.10", "10.77.0.10", "10.77.0.12", "10.77.0.14", "10.77.0.14"}));
        QCOMPARE(broadcast, QStringList({"10.77.0.11/282"}));
    }
};

QTEST_GUILESS_MAIN(TstLabQt)
#include "tst_labqt.moc"
