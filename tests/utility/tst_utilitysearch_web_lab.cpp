// Camera web queries against the simulator's camera web servers, in the lab.

#include "utility/utilitysearch.h"

#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"
#include "tests/common/peakmemory.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace
{
// Tests compare these as whole strings with the "path" field of the lab record, so they must match
// the requests character for character, with the parameter order and the trailing "&".
const QString StatusPage = "/storks/?cmd=get_sys_stat";
const QString WebuiPage = "/webui?GetString=sys_cam_name,3,1&sys_serial,3,1&sys_fw_version,3,1&net_mac,3,1&";
const QString CgiPage = "/cgi-bin?GetString=sys_name&real_ipv4&net_mac&sys_fw_version&ndi_camera_id&";

// Looks the address up in the JSON file named by CAMLINQ_LAB_CAMERAS. An unreadable file or an
// unknown address gives an empty object, whose user and password then read as empty strings.
QJsonObject camera(const QString& ip)
{
    QFile f(qEnvironmentVariable("CAMLINQ_LAB_CAMERAS"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // toArray() returns by value, so the array outlives the temporary document and object it is
    // taken from.
    for (const QJsonValue v : QJsonDocument::fromJson(f.readAll()).object().value("cameras").toArray())
        if (v.toObject().value("ip").toString() == ip)
            return v.toObject();
    return {};
}

// The simulator's "http" events for one camera address, in order.
QList<QJsonObject> httpEvents(const QString& ip)
{
    return labRecord([&](const QJsonObject& e) {
        return e.value("event").toString() == "http" && e.value("dst").toString().startsWith(ip + ":");
    });
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Returns the list's own entry, not a copy, or null when no camera has the address. Callers only
// read it.
const UtilitySearchCamInfo* found(UtilitySearch* search, const QString& ip)
{
    for (const UtilitySearchCamInfo* c : search->getUtilitySearchCamList())
        if (c->ipAddress == ip)
            return c;
    return nullptr;
}
} // namespace

class TestUtilitySearchWebLab : public QObject
{
    Q_OBJECT

    UtilitySearch* search = nullptr;
    CaptureLogger* logger = nullptr;
    QStringList secrets; // passwords and authorization values used

    // Queries one camera and waits until every request has its reply.
    void query(const QString& ip, const QString& user, const QString& password, QSignalSpy& spy)
    {
        secrets << password << QString::fromLatin1(UtilitySearch::basicAuthorization(user, password));
        // "Basic" and its space take six characters. The encoded part is kept on its own too, so a
        // log line showing it without the scheme is also caught.
        secrets << QString::fromLatin1(UtilitySearch::basicAuthorization(user, password).mid(6));
        QCOMPARE(search->authCamera(ip, user, password), 0);
        // Replies are handled only while the event loop runs, which this macro does between its
        // checks. A failed connection must also bring the count back to 0.
        QTRY_COMPARE_WITH_TIMEOUT(search->pendingCgiRequests(), 0, 15000);
        Q_UNUSED(spy)
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("CAMLINQ_LAB"), "runs inside the network lab only");
        // Created before the search, so that messages from its start-up are captured as well.
        logger = new CaptureLogger;
        search = UtilitySearch::acquireUtilitySearch();
        search->initNetworkManager();
    }
    void cleanupTestCase()
    {
        // Released before the logger is deleted, so anything logged on the way out still has its
        // logger.
        UtilitySearch::release();
        delete logger;
    }

    // Each camera serves one of the three pages. Types 4 and 5 answer on the same page and differ
    // only in the model name.
    void eachFamilyIsRecognised_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("servedPage");
        QTest::newRow("status page") << "10.77.0.20"
                                     << "CL-P30" << 2 << StatusPage;
        QTest::newRow("webui") << "10.77.0.21"
                               << "Tracking Camera" << 3 << WebuiPage;
        QTest::newRow("cgi, listed model") << "10.77.0.22"
                                           << "CL-N20X" << 4 << CgiPage;
        QTest::newRow("cgi, other model") << "10.77.0.23"
                                          << "CL-X9" << 5 << CgiPage;
    }
    void eachFamilyIsRecognised()
    {
        QFETCH(QString, ip);
        QFETCH(QString, model);
        QFETCH(int, type);
        QFETCH(QString, servedPage);
        const QJsonObject cam = camera(ip);
        const QString user = cam.value("user").toString(), password = cam.value("password").toString();
        // The spy must exist before the query, since it counts only signals emitted after its
        // creation.
        QSignalSpy success(search, &UtilitySearch::authSuccess);
        query(ip, user, password, success);

        // Three pages are asked for but one is served, so one success is expected.
        QCOMPARE(success.count(), 1);
        QCOMPARE(search->getCameraType(), type);
        const UtilitySearchCamInfo* c = found(search, ip);
        QVERIFY(c);
        QCOMPARE(
            (QStringList{c->modelName, c->macAddress, c->fwVersion, c->deviceName, c->subnetMask,
                         c->gateway}),
            (QStringList{model, cam.value("mac").toString(), cam.value("firmware").toString(), "", "", ""}));
        QCOMPARE(c->aliveCount, 1);

        // On the wire: the three pages in order, each with the exact authorization.
        const QList<QJsonObject> events = httpEvents(ip);
        // paths and statuses run in parallel: index i in either is event i of the record.
        QStringList paths;
        QStringList statuses;
        const QString header = sha256(UtilitySearch::basicAuthorization(user, password));
        for (const QJsonObject& e : events) {
            paths << e.value("path").toString();
            statuses << QString::number(e.value("status").toInt());
            QCOMPARE(e.value("auth").toString(), QString("ok"));
            QCOMPARE(e.value("auth_sha256").toString(), header);
        }
        // The record masks the password, so the expected path holds the mask.
        const QString authenticate = "/webui?Authenticate=***&";
        QStringList expected{StatusPage, WebuiPage, CgiPage};
        if (type == 3)
            expected << authenticate; // sent once the webui page's reply added the camera
        // The three go out at once on parallel connections, and a slow one may
        // reach the camera only after the log-in that follows the webui reply:
        // any order on the wire, except the log-in after the webui page.
        QStringList sortedPaths = paths, wanted = expected;
        sortedPaths.sort();
        wanted.sort();
        QCOMPARE(sortedPaths, wanted);
        if (type == 3)
            QVERIFY2(paths.indexOf(authenticate) > paths.indexOf(WebuiPage), qPrintable(paths.join(' ')));
        for (int i = 0; i < paths.size(); ++i)
            if (paths.at(i) != authenticate)
                QCOMPARE(statuses.at(i), QString(paths.at(i) == servedPage ? "200" : "404"));
        if (type == 3) // the password with "&", "#", " " and "%" arrived whole
            QCOMPARE(events.at(paths.indexOf(authenticate)).value("authenticate").toString(), QString("ok"));

        // Asking again adds nothing.
        const int before = search->getUtilitySearchCamList().size();
        // A known camera still signals success, which takes the same spy from 1 to 2, while the
        // list keeps its size.
        query(ip, user, password, success);
        QCOMPARE(search->getUtilitySearchCamList().size(), before);
        QCOMPARE(success.count(), 2);
    }

    void wrongPasswordAddsNoCamera()
    {
        QSignalSpy success(search, &UtilitySearch::authSuccess);
        // Cameras added by earlier tests are still listed, so the size is compared with this one
        // and not with zero.
        const int before = search->getUtilitySearchCamList().size();
        query("10.77.0.20", "admin", "Not-The-Password", success);
        query("10.77.0.24", "admin", camera("10.77.0.24").value("password").toString(),
              success); // no web server
        // A page the camera does not serve, its query holding a secret: a 404 reply.
        const QString secret = "Url-S3cret-9";
        // sendCgiCommand() is called directly here, so query() does not note this secret.
        secrets << secret;
        QCOMPARE(search->sendCgiCommand("10.77.0.20", "admin",
                                        camera("10.77.0.20").value("password").toString(),
                                        "/webui?Authenticate=" + secret + "&"),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(search->pendingCgiRequests(), 0, 15000);
        QCOMPARE(httpEvents("10.77.0.20").last().value("status").toInt(), 404);
        QCOMPARE(success.count(), 0);
        QCOMPARE(search->getUtilitySearchCamList().size(), before);
        QVERIFY(!found(search, "10.77.0.24"));
        const QList<QJsonObject> events = httpEvents("10.77.0.20");
        // With ten events recorded, this checks indexes 6, 7 and 8; index 9 is the 404.
        for (int i = events.size() - 4; i < events.size() - 1; ++i) { // the three before the 404
            QCOMPARE(events.at(i).value("auth").toString(), QString("wrong"));
            QCOMPARE(events.at(i).value("status").toInt(), 401);
        }
    }

    // A page of 1 GiB, with or without its length announced: every request
    // fails, each is logged once, and memory stays flat.
    void oversizedRepliesFailWithMemoryFlat_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("endless body") << "10.77.0.25";
        QTest::newRow("announced 1 GiB") << "10.77.0.26";
    }
    void oversizedRepliesFailWithMemoryFlat()
    {
        QFETCH(QString, ip);
        QSignalSpy success(search, &UtilitySearch::authSuccess);
        // The counter runs on across rows, so only its growth counts: one for each of the three
        // pages.
        const int before = search->oversizedCgiReplies();
        query(ip, "admin", camera(ip).value("password").toString(), success);
        QCOMPARE(success.count(), 0);
        QVERIFY(!found(search, ip));
        QCOMPARE(search->oversizedCgiReplies() - before, 3);
        QCOMPARE(logger->count("UtilitySearch CGI reply from " + ip + " over 65536 bytes, discarded"), 3);
        // The peer was cut off long before its gigabyte.
        QTRY_COMPARE_WITH_TIMEOUT(labRecord([&](const QJsonObject& e) {
                                      // JSON numbers are doubles, and 1 GiB, 1073741824, is exact
                                      // in one. The record is read again on each try, as the
                                      // events may arrive after the requests have failed.
                                      return e.value("event").toString() == "http" &&
                                             e.value("dst").toString().startsWith(ip + ":") &&
                                             e.value("flooded").toDouble() < double(1 << 30);
                                  }).size(),
                                  3, 15000);
        // The limit is 157286400 bytes, so holding even one whole body of 1 GiB would exceed it
        // nearly seven times. A reading of zero or less fails too.
        const qint64 peak = peakResidentBytes();
        QVERIFY2(peak > 0 && peak < 150 * 1024 * 1024, qPrintable(QString::number(peak)));
    }

    void accessCacheIsClearedAfterOneHundredReplies()
    {
        const QString ip = "10.77.0.20";
        const QJsonObject cam = camera(ip);
        const QString user = cam.value("user").toString(), password = cam.value("password").toString();
        int lastConnection = 0;
        for (const QJsonObject& e : httpEvents(ip))
            lastConnection = qMax(lastConnection, e.value("conn").toInt());

        // One request at a time until the count passes 100; all on the open connections.
        int sent = 0;
        // Starts from the count earlier tests left: from 40, 61 requests reach 101. Waiting for
        // each reply moves the count one step at a time, and the bound of 150 ends the loop if the
        // count stops growing.
        while (search->getCgiReplyCount() <= 100 && sent < 150) {
            QCOMPARE(search->sendCgiCommand(ip, user, password, StatusPage), 0);
            ++sent;
            QTRY_COMPARE_WITH_TIMEOUT(search->pendingCgiRequests(), 0, 15000);
        }
        // Passing 100 clears nothing by itself; the clearing happens when the next request is
        // sent.
        QCOMPARE(search->getCgiReplyCount(), 101);
        int afterLoop = 0;
        for (const QJsonObject& e : httpEvents(ip))
            afterLoop = qMax(afterLoop, e.value("conn").toInt());

        // The next request clears the cache: the count starts again and a new connection is opened.
        QCOMPARE(search->sendCgiCommand(ip, user, password, StatusPage), 0);
        // No event loop has run since the send, so its reply cannot have been counted yet.
        QCOMPARE(search->getCgiReplyCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(search->pendingCgiRequests(), 0, 15000);
        QCOMPARE(search->getCgiReplyCount(), 1);
        const QList<QJsonObject> events = httpEvents(ip);
        QCOMPARE(events.last().value("status").toInt(), 200);
        QVERIFY2(
            events.last().value("conn").toInt() > afterLoop,
            qPrintable(QString("conn %1 after %2").arg(events.last().value("conn").toInt()).arg(afterLoop)));
        // Shows that the record did hold connection numbers, as a missing one would read as 0.
        QVERIFY(lastConnection > 0);
    }

    void noSecretInTheLog()
    {
        const QStringList lines = logger->messages();
        // An empty capture would let the loop below pass without checking a line.
        QVERIFY(lines.size() > 20);
        QVERIFY(lines.join('\n').contains("UtilitySearch CGI request 10.77.0.21 /webui"));
        for (const QString& line : lines) {
            QVERIFY2(!line.contains("Authorization", Qt::CaseInsensitive), qPrintable(line));
            // The password may be percent-encoded in this query, where a search for its plain text
            // would miss it.
            QVERIFY2(!line.contains("Authenticate="), qPrintable(line));
            // qAsConst keeps the loop from detaching the shared list. Every string contains the
            // empty one, so an empty password among the secrets would fail here.
            for (const QString& secret : qAsConst(secrets))
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

// Needs no display: the application object provides just the event loop that the network replies
// depend on.
QTEST_GUILESS_MAIN(TestUtilitySearchWebLab)
#include "tst_utilitysearch_web_lab.moc"
