/*
 * Checks how camera web replies are parsed and how web requests are refused, with no traffic
 * leaving the machine. All cases share one search object and one capturing logger, set up before
 * the first case and torn down after the last. Replies are fed in as plain text, and the resulting
 * device fields, camera type and remembered credentials are compared. The last case needs the
 * network manager still absent when it starts, so nothing declared earlier may create it.
 */
#include "utility/utilitysearch.h"

#include "tests/common/collectinglogger.h"

#include <QtTest>

// The camera web replies and requests, without a network.
class TestUtilitySearchWeb : public QObject
{
    Q_OBJECT

    UtilitySearch* search = nullptr;
    CaptureLogger* logger = nullptr;

private slots:
    void initTestCase()
    {
        // Installed before the search object is acquired, so that whatever it logs from then on is
        // captured.
        logger = new CaptureLogger;
        search = UtilitySearch::acquireUtilitySearch();
    }
    void cleanupTestCase()
    {
        // Released while the logger still exists, so messages logged on the way out have somewhere
        // to go.
        UtilitySearch::release();
        delete logger;
    }

    void authorizationHeader_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("header");
        // The header is "Basic " plus the Base64 of user, colon and password: "admin:admin" gives
        // YWRtaW46YWRtaW4=. With both empty the colon alone remains, giving Og==.
        QTest::newRow("admin") << "admin"
                               << "admin" << QByteArray("Basic YWRtaW46YWRtaW4=");
        QTest::newRow("empty") << ""
                               << "" << QByteArray("Basic Og==");
        // Only the first colon separates the two parts, so "op:p:ss&1" is encoded as it stands,
        // with nothing escaped.
        QTest::newRow("colon in password") << "op"
                                           << "p:ss&1" << QByteArray("Basic b3A6cDpzcyYx");
    }
    void authorizationHeader()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, header);
        QCOMPARE(UtilitySearch::basicAuthorization(user, password), header);
    }

    void parseReply_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QStringList>("fields"); // model, ip, mac, firmware
        QTest::addColumn<int>("type");

        QTest::newRow("family 2")
            << "osd_disp=1;model_name=X1;ipaddr=10.0.0.9;mac=00:11:22:33:44:55\n;fw_ver=1.0.2;" << true
            << QStringList{"X1", "10.0.0.9", "00:11:22:33:44:55", "1.0.2"} << 2;
        // The MAC runs up to the line break, not to the first semicolon, so "aa;bb" must come back
        // whole.
        QTest::newRow("family 2, mac with ; before the break")
            << "osd_disp=0;model_name=P;ipaddr=10.0.0.8;mac=aa;bb\n;fw_ver=9;" << true
            << QStringList{"P", "10.0.0.8", "aa;bb", "9"} << 2;
        // The model is the fixed "Tracking Camera", not the "Desk" in the reply, and the address
        // comes from the request context.
        QTest::newRow("family 3")
            << "<html><title>t</title>sys_cam_name=\"Desk\"&net_mac=\"00:aa:bb:cc:dd:ee\"&"
               "sys_fw_version=\"3.4\"&</html>"
            << true << QStringList{"Tracking Camera", "10.1.2.3", "00:aa:bb:cc:dd:ee", "3.4"} << 3;
        QTest::newRow("family 4 (listed model)")
            << "sys_name=\"CL-N20X\"\nreal_ipv4=\"10.9.9.9\"\nnet_mac=\"00:01:02:03:04:05\"\nsys_fw_version="
               "\"6.2\"\n"
            << true << QStringList{"CL-N20X", "10.1.2.3", "00:01:02:03:04:05", "6.2"} << 4;
        QTest::newRow("family 5 (other model)")
            << "sys_name=\"CL-X9\"\nreal_ipv4=\"10.9.9.9\"\nnet_mac=\"00:01:02:03:04:06\"\nsys_fw_version="
               "\"7\"\n"
            << true << QStringList{"CL-X9", "10.1.2.3", "00:01:02:03:04:06", "7"} << 5;
        // Unquoted values are read as empty, yet the reply still counts as parsed; the empty model
        // gives type 5.
        QTest::newRow("family 4/5 without quotes") << "sys_name=X real_ipv4= net_mac= sys_fw_version=" << true
                                                   << QStringList{"", "10.1.2.3", "", ""} << 5;
        // For refused replies the type column is only a filler: parseReply() compares with the
        // type held before the call.
        QTest::newRow("family 3 needs its title")
            << "sys_cam_name=\"D\"&net_mac=\"m\"&sys_fw_version=\"f\"&" << false << QStringList{} << -1;
        QTest::newRow("family 2 needs osd_disp")
            << "model_name=X1;ipaddr=10.0.0.9;mac=m\n;fw_ver=1;" << false << QStringList{} << -1;
        // Carries the family 2 keys as well, so the refusal has to win over a matching format.
        QTest::newRow("download page rejected")
            << "CL-T100 Download osd_disp=1;model_name=X1;ipaddr=1;mac=m\n;fw_ver=1;" << false
            << QStringList{} << -1;
        QTest::newRow("pass authentication") << ">>> Pass Authentication" << false << QStringList{} << -1;
    }
    void parseReply()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(QStringList, fields);
        QFETCH(int, type);
        // Set again for each row, because a reply in no known format empties the stored user and
        // password.
        search->setCgiRequestContext("10.1.2.3", "admin", "pw");
        // The type stays in the shared object from row to row, so a refused reply is checked
        // against its previous value, not a constant.
        const int typeBefore = search->getCameraType();
        PTZDevice device;
        QCOMPARE(search->parseDeviceInfoMsg(text, device), parsed);
        if (parsed) {
            QCOMPARE((QStringList{device.modelName, device.ipAddress, device.macAddress, device.fwVersion}),
                     fields);
            QCOMPARE(search->getCameraType(), type);
            QCOMPARE(device.userId, QString("admin"));
            QCOMPARE(device.password, QString("pw"));
            QCOMPARE(search->cgiPassword(), QString("pw"));
        } else {
            QCOMPARE(search->getCameraType(), typeBefore);
            // Only a reply in none of the formats forgets the credentials.
            const bool rejected = text.contains("Download");
            QCOMPARE(search->cgiUserId(), rejected ? QString("admin") : QString());
            QCOMPARE(search->cgiPassword(), rejected ? QString("pw") : QString());
        }
    }

    void modelLists()
    {
        search->initCameraTypeList();
        // The sizes are exact: adding or removing a model means changing these numbers too.
        QCOMPARE(search->getPtzTypeList().size(), 8);
        QCOMPARE(search->getWebuiTypeList().size(), 11);
        QVERIFY(search->getWebuiTypeList().contains("Tracking Camera"));
        QVERIFY(search->checkListIsContain("CL-P30 rev2", search->getPtzTypeList()));
        QVERIFY(!search->checkListIsContain("cl-p30", search->getPtzTypeList())); // case-sensitive
    }

    void requestsNeedAManagerAndAPlainAddress()
    {
        QCOMPARE(search->sendCgiCommand("10.1.2.3", "admin", "pw", "/x"), -1); // no manager yet
        search->initNetworkManager();
        // Each address would alter the URL if pasted into it: empty, with a path and query, with a
        // user part, with a space and fragment, or with a backslash.
        for (const QString& ip : {QString(), QString("10.0.0.1/evil?"), QString("user@10.0.0.1"),
                                  QString("10.0.0.1 #"), QString("10.0.0.1\\x")})
            QCOMPARE(search->sendCgiCommand(ip, "admin", "Secret-1", "/storks/?cmd=get_sys_stat"), -1);
        QCOMPARE(search->pendingCgiRequests(), 0);
        // The refusals may be logged, but never with the password.
        for (const QString& line : logger->messages())
            QVERIFY2(!line.contains("Secret-1"), qPrintable(line));
        search->releaseNetWorkManager();
    }
};

QTEST_GUILESS_MAIN(TestUtilitySearchWeb)
#include "tst_utilitysearch_web.moc"
