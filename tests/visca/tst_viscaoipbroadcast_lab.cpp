// The network-setting enquiry against simulated cameras, inside the lab only.

#include "tests/common/labrecord.h"
#include "visca/viscaoipbroadcast.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace
{
// Picks the lab record entries that match both event and kind. An entry lacking one of these keys
// reads as empty text and is passed over.
QList<QJsonObject> recordEvents(const QString& event, const QString& kind)
{
    return labRecord([&](const QJsonObject& e) {
        return e.value("event").toString() == event && e.value("kind").toString() == kind;
    });
}

// Drops the returned flag, because the polling checks need a list they can compare, even an empty
// one.
QList<ViscaOipBrcSeriesCamerasInfo> cameras(ViscaOipBroadcast* b)
{
    QList<ViscaOipBrcSeriesCamerasInfo> list;
    b->getViscaOipBrcSeriesCameraList(list);
    return list;
}

// Sorts the addresses, since cameras may answer in any order. Duplicates stay in, so a second
// record for one camera makes the comparison fail.
QStringList macs(const QList<ViscaOipBrcSeriesCamerasInfo>& list)
{
    QStringList out;
    for (const ViscaOipBrcSeriesCamerasInfo& c : list)
        out << c.mac;
    out.sort();
    return out;
}
} // namespace

// The slots depend on their order, which Qt Test takes from the declaration: the first acquires
// the shared instance and fills its list, the second works on the running timer, the third removes
// a camera and releases the instance.
class TestViscaOipBroadcastLab : public QObject
{
    Q_OBJECT

    ViscaOipBroadcast* broadcast = nullptr;
    // Must stay in ascending order, because it is compared with the sorted result of macs().
    const QStringList answering{"00-1A-2B-3C-4D-30", "00-1A-2B-3C-4D-31", "00-1A-2B-3C-4D-32"};

private slots:
    void initTestCase()
    {
        // A failure in initTestCase stops the remaining slots, so no enquiry is broadcast on an
        // ordinary network.
        QVERIFY2(qEnvironmentVariableIsSet("CAMLINQ_LAB"), "runs inside the network lab only");
    }

    void enquiresEveryFiveSecondsAndKeepsOneRecordPerCamera()
    {
        // Started before the instance is acquired, so the elapsed time covers the whole wait for
        // the first enquiry.
        QElapsedTimer clock;
        clock.start();
        broadcast = ViscaOipBroadcast::acquireViscaOipBroadcast();
        QCOMPARE(ViscaOipBroadcast::acquireViscaOipBroadcast(), broadcast); // the same instance, counted
        // Balances the second acquire only. One reference remains, which keeps the pointer usable
        // until the last slot.
        ViscaOipBroadcast::release();
        const int sockets = broadcast->socketCount();
        QCOMPARE(sockets, 2); // the any address and 10.77.0.1
        QList<ViscaOipBrcSeriesCamerasInfo> list;
        // Before an enquiry has gone out there is nothing to list, and the call reports that with
        // false.
        QVERIFY(!broadcast->getViscaOipBrcSeriesCameraList(list));

        // First enquiry after 5 s, the second 5 s later.
        QTRY_COMPARE_WITH_TIMEOUT(macs(cameras(broadcast)), answering, 7000);
        // The lower bound catches an enquiry sent at start; half a second is left for timer
        // tolerance.
        QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
        // Each round sends one packet per socket, so two rounds over two sockets make 4 entries.
        QTRY_COMPARE_WITH_TIMEOUT(recordEvents("recv", "enquiry").size(), 2 * sockets, 12000);
        QTest::qWait(300); // the answers of the second round
        // The second round of answers must refresh the known records, not add three more.
        QCOMPARE(macs(cameras(broadcast)), answering);

        const QList<QJsonObject> enquiries = recordEvents("recv", "enquiry");
        for (const QJsonObject& e : enquiries) {
            QCOMPARE(e.value("hex").toString(), QString("02454e513a6e6574776f726bff03"));
            QCOMPARE(e.value("src").toString(), QString("10.77.0.1:52380"));
        }
        // With two sockets, entry 0 opens the first round and entry 2 the second, so their
        // distance is the timer interval.
        const double gap =
            enquiries.at(sockets).value("t").toDouble() - enquiries.at(0).value("t").toDouble();
        QVERIFY2(gap > 4.7 && gap < 5.8, qPrintable(QString::number(gap)));

        // Every answering camera answered each enquiry; the noisy one only sent junk.
        QVERIFY(recordEvents("send", "enquiry-reply").size() >= 3 * 2 * sockets);
        // With two sockets this asks for 16 junk datagrams, next to 12 answers. The list above
        // still held just the three answering cameras.
        QVERIFY(recordEvents("send", "enquiry-junk").size() >= 4 * 2 * sockets);

        const QList<ViscaOipBrcSeriesCamerasInfo> now = cameras(broadcast);
        for (const ViscaOipBrcSeriesCamerasInfo& c : now) {
            if (c.mac != "00-1A-2B-3C-4D-30")
                continue;
            QCOMPARE(
                (QStringList{c.model, c.softVersion, c.ipAdr, c.mask, c.gateway, c.name, c.write}),
                (QStringList{"CL-P30", "4.0.2", "10.77.0.30", "255.255.255.0", "10.77.0.1", "Lobby", "on"}));
        }
    }

    void triggerSendsAtOnceWhileRunning()
    {
        // The record already holds earlier rounds, so the checks below count from here.
        const int before = recordEvents("recv", "enquiry").size();
        broadcast->triggerBroadcast();
        QTRY_COMPARE_WITH_TIMEOUT(recordEvents("recv", "enquiry").size(), before + broadcast->socketCount(),
                                  1000);

        broadcast->stopBroadcast();
        QVERIFY(!broadcast->getViscaTimer()->isActive());
        broadcast->triggerBroadcast(); // stopped: nothing goes out
        // Gives a wrongly sent packet time to reach the record; comparing at once could pass too
        // early.
        QTest::qWait(500);
        QCOMPARE(recordEvents("recv", "enquiry").size(), before + broadcast->socketCount());

        broadcast->beginBroadcast();
        // Starting again must bring back the same 5000 ms interval after the stop.
        QVERIFY(broadcast->getViscaTimer()->isActive());
        QCOMPARE(broadcast->getViscaTimer()->interval(), 5000);
    }

    void removeByMacAndModelInAnyCase()
    {
        ViscaOipBrcSeriesCamerasInfo info;
        // The address and model are given in lower case, while the camera reported its address in
        // upper case.
        info.mac = "00-1a-2b-3c-4d-31";
        info.model = "cl-t40";
        QVERIFY(broadcast->isCameraExistAndRemoveIt(info));
        // The same call now fails, because the first one took the record out: three cameras less
        // one leaves two.
        QVERIFY(!broadcast->isCameraExistAndRemoveIt(info));
        QCOMPARE(cameras(broadcast).size(), 2);
        // Gives back the reference taken in the first slot. The pointer is cleared because the
        // instance may be gone afterwards.
        ViscaOipBroadcast::release();
        broadcast = nullptr;
    }
};

// The QCoreApplication made here supplies the event loop that the timer and sockets depend on.
QTEST_GUILESS_MAIN(TestViscaOipBroadcastLab)
#include "tst_viscaoipbroadcast_lab.moc"
