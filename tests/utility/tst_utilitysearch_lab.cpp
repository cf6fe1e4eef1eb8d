// Runs inside the network lab against the camera simulator (lab_utilitysearch.json).
#include "search/searchmanager.h"
#include "utility/utilitysearch.h"

#include "syslogger.h"
#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"
#include "tests/common/otheruser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>

namespace
{
// gateSettings writes this into the record and cleanupTestCase looks for it in the log, so it must
// be a text that ordinary log lines don't contain.
const char* const UserId = "opr-7Qx";
const char* const Password = "Pw-93kd!Z";
const char* const Adapter = "10.77.0.1";
const char* const GateMac = "00:1a:2b:3c:4d:63";

// Other code uses the positions: sortedRows sorts by index 5, the MAC, and
// rightPasswordChangesTheNextSearch replaces indexes 1, 4, 10 and 11. Reordering the columns means
// changing those too.
QStringList flatten(const searchInfo& r)
{
    return {
        QString::number(r.searchType), r.name, r.model,   r.serialNo,   r.ip,           r.mac, r.fwVersion,
        r.isDHCP ? "dhcp" : "static",  r.mask, r.gateway, r.primaryDNS, r.secondaryDNS, r.ipv6};
}

QList<QStringList> sortedRows(const searchInfoList& list)
{
    QList<QStringList> rows;
    for (const searchInfoPtr& r : list)
        rows.append(flatten(*r));
    // Replies arrive in varying order, so rows are sorted by MAC. Expected lists must be in MAC
    // order too: Lobby, Hall, Stage, Yard, Gate.
    std::sort(rows.begin(), rows.end(),
              [](const QStringList& a, const QStringList& b) { return a[5] < b[5]; });
    return rows;
}

const QStringList Lobby{
    "0",      "Lobby",         "CL-200",    "",          "10.77.0.10", "00:1a:2b:3c:4d:5e",       "2.1.7",
    "static", "255.255.255.0", "10.77.0.1", "10.77.0.2", "8.8.4.4",    "fe80::21a:2bff:fe3c:4d5e"};
// Answers request B only, by broadcast, 300 ms late, with its serial.
const QStringList Hall{"0",           "Hall", "CL-300X",     "SN-0011",     "10.77.0.11", "00:1a:2b:3c:4d:5f",
                       "3.0.0.12",    "dhcp", "255.255.0.0", "10.77.0.254", "10.77.0.2",  "0.0.0.0",
                       "2001:db8::11"};
// Answers request A only; its address mode reads "DHCP": static.
const QStringList Stage{"0",       "Stage",  "CL-200",        "",        "10.77.0.12", "00:1a:2b:3c:4d:60",
                        "2.1.7",   "static", "255.255.255.0", "0.0.0.0", "0.0.0.0",    "0.0.0.0",
                        "fe80::60"};
const QStringList Gate{"0",       "Gate",   "CL-210",        "",          "10.77.0.14", "00:1a:2b:3c:4d:63",
                       "1.4.0",   "static", "255.255.255.0", "10.77.0.1", "10.77.0.2",  "10.77.0.3",
                       "fe80::63"};
// Behind the second adapter.
const QStringList Yard{"0",       "Yard",   "CL-100",        "",        "10.88.0.20", "00:1a:2b:3c:4d:62",
                       "1.0.0",   "static", "255.255.255.0", "0.0.0.0", "0.0.0.0",    "0.0.0.0",
                       "fe80::62"};

// Simulator events of the first segment that match every given field.
int countRecord(const QVariantMap& match)
{
    // A missing record file gives -1, not 0, so a broken lab set-up can't look like "no events".
    // The comparisons in the tests then fail, including the one for twice as many.
    if (!QFile(qEnvironmentVariable("CAMLINQ_LAB_RECORD")).exists())
        return -1;
    return labRecord(
               [&](const QJsonObject& e) { return e.value("seg").toInt() == 0 && labEventMatches(e, match); })
        .size();
}

// Static settings for the camera Gate. `password` decides between refusal and acceptance, and
// `name` lets a test find its own write among the simulator's events.
IPCam_Utility_PC gateSettings(const QString& password, const QString& name)
{
    IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(false);
    IPCam_Utility_PC::setAddress(record.ipAddress, {10, 77, 0, 60});
    record.setMacFromText(GateMac);
    IPCam_Utility_PC::setAddress(record.subnetMask, {255, 255, 255, 0});
    IPCam_Utility_PC::setAddress(record.gateway, {10, 77, 0, 1});
    IPCam_Utility_PC::setAddress(record.primaryDns, {1, 1, 1, 1});
    IPCam_Utility_PC::setAddress(record.secondaryDns, {9, 9, 9, 9});
    record.setDeviceName(name);
    record.setUserId(UserId);
    record.setPassword(password);
    return record;
}
} // namespace

// The order of the tests matters, and QtTest keeps the declared one. The simulated cameras hold
// their state between tests, so the write that is accepted comes last: after it Gate has another
// name and address and the earlier expected rows would no longer match.
class TestUtilitySearchLab : public QObject
{
    Q_OBJECT

    CollectingLogger logger;
    SearchManager* manager = nullptr;
    UtilitySearch* utility = nullptr;

    searchInfoList search(const QString& bindIp)
    {
        // Taken before the search starts, so that a request the simulator records at once is still
        // counted.
        const int start = labRecord().size();
        manager->startSearch(bindIp);
        waitUntilAnswered(start);
        // A failed QTRY check returns from waitUntilAnswered alone, not from here. Asking for the
        // failure avoids a query, and the caller gets an empty list.
        return QTest::currentTestFailed() ? searchInfoList() : manager->querySearchList();
    }

    // Until the simulators took both requests of every socket of the search
    // (record lines from `start` on), sent every reply they owe for them, and
    // the program read what came back. A busy machine may take seconds.
    void waitUntilAnswered(int start)
    {
        // Two requests, A and B, per socket: three sockets make six. Has to be read while the
        // sockets are open, since a query closes them.
        const int requests = 2 * utility->socketCount();
        // Each request taken lists the cameras that will answer it, and those add up to the
        // replies owed. The check on `taken` is needed as well: before the first request, zero
        // sent against zero owed would already pass.
        const auto answered = [&] {
            const QList<QJsonObject> events = labRecord();
            int taken = 0, owed = 0, sent = 0;
            for (int i = start; i < events.size(); ++i) {
                const QJsonObject& e = events[i];
                if (e["event"] == "recv" && e["kind"] == "search") {
                    ++taken;
                    owed += e["cameras"].toArray().size();
                } else if (e["event"] == "send" && e["kind"] == "search-reply") {
                    ++sent;
                }
            }
            return taken >= requests && sent >= owed;
        };
        const auto allRead = [&] {
            for (QUdpSocket* socket : utility->sockets())
                if (socket->hasPendingDatagrams())
                    return false;
            return true;
        };
        // This order is needed: sockets are also empty before the replies are sent. Both waits run
        // the event loop, which lets the program read its datagrams meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(allRead(), 5000);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("runs only inside the network lab (tests/lab/lab.sh)");
        LogSystem::getSysLogSystem()->setLogger(&logger);
        LogSystem::getSysLogSystem()->setLogLevel(LogSystem::DETAIL_MSG);
        LogSystem::getSysLogSystem()->startLog();
        manager = SearchManager::acquireSearchManager();
        manager->setSearchType(1);
        utility = UtilitySearch::acquireUtilitySearch();
        // Later tests count on exactly these three entries, so a lab with other adapters stops
        // here with a clear message instead of failing on counts further on.
        QCOMPARE(utility->interfaceAddresses(),
                 (QList<QHostAddress>{QHostAddress(QHostAddress::Any), QHostAddress("10.77.0.1"),
                                      QHostAddress("10.88.0.1")}));
    }

    void searchListsTheAdaptersNetwork()
    {
        const searchInfoList rows = search(Adapter);
        // Yard is left out because it sits behind the second adapter, and its address fails the
        // sender filter for this bind address.
        QCOMPARE(sortedRows(rows), (QList<QStringList>{Lobby, Hall, Stage, Gate}));
        // Both requests went out on every socket: the any address and both adapters.
        QCOMPARE(countRecord({{"event", "recv"}, {"kind", "search"}, {"fields.request", "A"}}), 2);
        QCOMPARE(countRecord({{"event", "recv"}, {"kind", "search"}, {"fields.request", "B"}}), 2);
        QVERIFY(logger.formatted.filter("broadcastBindIpAddress, ipv4AddressString diff.").size() >= 1);
        // Querying the list ended the search and closed its sockets, which is why the replies have
        // to be in beforehand.
        QCOMPARE(utility->socketCount(), 0);
        // A second query without a new search gives the same cameras.
        QCOMPARE(sortedRows(manager->querySearchList()), sortedRows(rows));
    }

    // Another user binding port 8000 during a search, the way that could
    // take the cameras' unicast replies: refused, and the search finds all.
    void otherUserCannotShareTheSearchPort()
    {
        const QString reason = OtherUser::unavailableReason();
        if (!reason.isEmpty()) {
            // In CI a skip could go unnoticed, so there a missing second user counts as a failure.
            if (qEnvironmentVariable("CI") == "true")
                QFAIL(qPrintable(reason));
            QSKIP(qPrintable(reason));
        }
        const int start = labRecord().size();
        manager->startSearch(Adapter);
        // The search must hold the port before the other user tries, or a refused bind would prove
        // nothing.
        QVERIFY(utility->socketCount() > 0);
        QCOMPARE(OtherUser::udpBindsOnPort(8000, {"0.0.0.0", "10.77.0.1"}), 0);
        waitUntilAnswered(start);
        QCOMPARE(sortedRows(manager->querySearchList()), (QList<QStringList>{Lobby, Hall, Stage, Gate}));
    }

    void searchWithoutAdapterListsEveryNetwork()
    {
        QCOMPARE(sortedRows(search(QString())), (QList<QStringList>{Lobby, Hall, Stage, Yard, Gate}));
    }

    void junkFloodDuringSearch()
    {
        QSignalSpy fail(manager, &SearchManager::emitUtilitySettingFail);
        const int start = labRecord().size();
        manager->startSearch(Adapter);
        QUdpSocket junkSender;
        // Bound to the adapter's address so the junk passes the sender filter and reaches the
        // length rules. Port 0 picks a free port.
        QVERIFY(junkSender.bind(QHostAddress(Adapter), 0));
        QRandomGenerator random(77);
        int sent = 0;
        for (int round = 0; round < 2; ++round) {
            for (int length = 0; length <= 2000; ++length) {
                QByteArray junk(length, '\0');
                for (char& c : junk)
                    c = static_cast<char>(random.bounded(256));
                if (junkSender.writeDatagram(junk, QHostAddress(Adapter), UtilitySearch::UtilitySearchPort) ==
                    length)
                    ++sent;
                // Runs the receiver every 200 lengths, so that the socket buffers are emptied
                // during the flood and real replies aren't crowded out.
                if (length % 200 == 0)
                    QCoreApplication::processEvents();
            }
        }
        QVERIFY2(sent > 3900, qPrintable(QString::number(sent)));
        waitUntilAnswered(start);
        // Junk of a reply's length reads as a reply, whatever it holds (2
        // rounds, 2 lengths); every camera is still there, and nothing else came of it.
        const QList<QStringList> rows = sortedRows(manager->querySearchList());
        for (const QStringList& camera : {Lobby, Hall, Stage, Gate})
            QVERIFY(rows.contains(camera));
        QVERIFY2(rows.size() <= 4 + 4, qPrintable(QString::number(rows.size())));
        QCOMPARE(fail.size(), 0);
    }

    // A socket read while another one signalled must still signal its own
    // later datagrams, or the last replies of a search wait unread.
    void everySocketKeepsSignalling()
    {
        const int start = labRecord().size();
        manager->startSearch(QString());
        waitUntilAnswered(start); // the cameras' replies are in
        QSignalSpy fail(manager, &SearchManager::emitUtilitySettingFail);
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(Adapter), 0));
        // 23 bytes, so not the length of a reply or request: each datagram received must give
        // exactly one fail signal.
        const QByteArray refusal = "camera says: Invalid ID";
        const QHostAddress first(Adapter), second("10.88.0.1");
        int sent = 0;
        for (int round = 0; round < 5; ++round) {
            // The first batch gives both sockets data at once, so one may be read while the other
            // signals. The next two batches then need each socket to signal by itself. That is 2 +
            // 1 + 1 = 4 datagrams a round and 20 in five rounds.
            for (const QList<QHostAddress>& targets :
                 {QList<QHostAddress>{first, second}, QList<QHostAddress>{second},
                  QList<QHostAddress>{first}}) {
                for (const QHostAddress& to : targets)
                    sent +=
                        peer.writeDatagram(refusal, to, UtilitySearch::UtilitySearchPort) == refusal.size();
                QTRY_COMPARE_WITH_TIMEOUT(fail.size(), sent, 10000);
            }
        }
        QCOMPARE(sent, 20);
        utility->getUtilitySearchCamList();
        // Removes the refusal lines logged here, as the next test compares the number of such
        // lines with its own signals. The settings writes that cleanupTestCase scans for come
        // later and stay in the log.
        logger.clear();
    }

    void wrongPasswordGivesOneFailPerRefusal()
    {
        utility->getUtilitySearchCamList(); // no socket left from the searches
        QSignalSpy fail(manager, &SearchManager::emitUtilitySettingFail);
        manager->sendSetting(gateSettings("wrong-pass", "W1"));
        const QVariantMap refusal{{"event", "send"}, {"kind", "refusal"}, {"camera", GateMac}};
        // Bounded waits that end as soon as the answers are in; a busy machine may take seconds.
        QTRY_VERIFY_WITH_TIMEOUT(countRecord(refusal) >= 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(fail.size(), countRecord(refusal), 10000);
        // The counts already agree; the extra wait gives a surplus signal time to arrive before
        // they're compared again.
        QTest::qWait(300);
        QCOMPARE(fail.size(), countRecord(refusal));
        for (const QList<QVariant>& args : qAsConst(fail))
            QCOMPARE(args.at(0).toInt(), 1);
        QCOMPARE(logger.formatted.filter("ID or Password fail.").size(), fail.size());
    }

    void secondWriteGoesOutOnTheSocketsOfBoth()
    {
        utility->getUtilitySearchCamList();
        const int perWrite = utility->interfaceAddresses().size();
        manager->sendSetting(gateSettings("wrong-pass", "W2"));
        QCOMPARE(utility->socketCount(), perWrite);
        manager->sendSetting(gateSettings("wrong-pass", "W3"));
        // The second write opens its own sockets and also goes out on those of the first. With
        // three addresses, W2 leaves on 3 sockets and W3 on 6, hence twice as many W3 records at
        // the simulator.
        QCOMPARE(utility->socketCount(), 2 * perWrite);
        const QVariantMap first{{"event", "recv"}, {"kind", "settings"}, {"fields.device_name", "W2"}};
        const QVariantMap second{{"event", "recv"}, {"kind", "settings"}, {"fields.device_name", "W3"}};
        QTRY_VERIFY_WITH_TIMEOUT(countRecord(first) >= 1 && countRecord(second) == 2 * countRecord(first),
                                 10000);
        QTest::qWait(300);
        QCOMPARE(countRecord(second), 2 * countRecord(first));
        // The packets are exactly the base64 text of the record.
        QCOMPARE(countRecord({{"event", "recv"},
                              {"kind", "settings"},
                              {"fields.device_name", "W3"},
                              {"len", UtilitySearch::RequestLength}}),
                 countRecord(second));
    }

    void rightPasswordChangesTheNextSearch()
    {
        utility->getUtilitySearchCamList();
        QSignalSpy fail(manager, &SearchManager::emitUtilitySettingFail);
        manager->sendSetting(gateSettings(Password, "Renamed"));
        QTRY_VERIFY_WITH_TIMEOUT(
            countRecord({{"event", "state"}, {"what", "settings"}, {"camera", GateMac}}) >= 1, 3000);
        QCOMPARE(fail.size(), 0);
        // Name, address and both DNS entries change. Mask and gateway are written too, but with
        // the values Gate already had, and the unchanged MAC keeps the row in its sorted place.
        QStringList gate = Gate;
        gate[1] = "Renamed";
        gate[4] = "10.77.0.60";
        gate[10] = "1.1.1.1";
        gate[11] = "9.9.9.9";
        QCOMPARE(sortedRows(search(Adapter)), (QList<QStringList>{Lobby, Hall, Stage, gate}));
    }

    void cleanupTestCase()
    {
        // Logging is stopped and detached first, so the list of lines no longer grows while it's
        // scanned.
        LogSystem::getSysLogSystem()->stopLog();
        LogSystem::getSysLogSystem()->setLogger(nullptr);
        // An empty log would pass the scan below without proving anything, so this line and the
        // next require that settings writes were really logged.
        QVERIFY(logger.formatted.size() > 10);
        QVERIFY(!logger.formatted.filter("UtilitySearch send setting.").isEmpty());
        for (const QString& line : qAsConst(logger.formatted)) {
            QVERIFY2(!line.contains(Password) && !line.contains("wrong-pass"), qPrintable(line));
            QVERIFY2(!line.contains(UserId), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestUtilitySearchLab)
#include "tst_utilitysearch_lab.moc"
