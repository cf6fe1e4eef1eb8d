#include "utility/addresscheck.h"

#include <QtTest>

// The rules every settings write passes before it is sent (window, set, apply).
class TestAddressCheck : public QObject
{
    Q_OBJECT

private slots:
    void errors_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        // An empty list means the three values are accepted together.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("usable") << "10.77.0.50"
                                << "255.255.255.0"
                                << "10.77.0.1" << QStringList();
        QTest::newRow("no gateway") << "10.77.0.50"
                                    << "255.255.255.0"
                                    << "0.0.0.0" << QStringList();
        QTest::newRow("gateway left empty") << "10.77.0.50"
                                            << "255.255.255.0"
                                            << "" << QStringList();
        QTest::newRow("network address")
            << "10.77.0.0"
            << "255.255.255.0"
            << "10.77.0.1" << QStringList{"ip: 10.77.0.0 is the network address of 10.77.0.0/255.255.255.0"};
        QTest::newRow("broadcast address")
            << "10.77.0.255"
            << "255.255.255.0"
            << "10.77.0.1"
            << QStringList{"ip: 10.77.0.255 is the broadcast address of 10.77.0.0/255.255.255.0"};
        QTest::newRow("broadcast of a /23")
            << "10.77.1.255"
            << "255.255.254.0"
            << "" << QStringList{"ip: 10.77.1.255 is the broadcast address of 10.77.0.0/255.255.254.0"};
        // Here the host part is 1.255 out of a possible 255.255, so a test for a last octet of 255
        // would wrongly refuse it.
        QTest::newRow(".255 inside a /16 is a host") << "10.77.1.255"
                                                     << "255.255.0.0"
                                                     << "" << QStringList();
        QTest::newRow("gateway of another network")
            << "10.77.0.50"
            << "255.255.255.0"
            << "192.77.0.1"
            << QStringList{"gateway: 192.77.0.1 is outside the network 10.77.0.0/255.255.255.0"};
        // One finding does not hide the other, and the ip message comes before the gateway
        // message.
        QTest::newRow("both at once")
            << "10.77.0.255"
            << "255.255.255.0"
            << "10.78.0.1"
            << QStringList{"ip: 10.77.0.255 is the broadcast address of 10.77.0.0/255.255.255.0",
                           "gateway: 10.78.0.1 is outside the network 10.77.0.0/255.255.255.0"};
        // The ones stop after the first octet and resume in the third, so no prefix length
        // describes this mask.
        QTest::newRow("mask with a hole")
            << "10.77.0.50"
            << "255.0.255.0"
            << "10.77.0.1" << QStringList{"mask: 255.0.255.0 is not a contiguous subnet mask"};
        QTest::newRow("mask from the right")
            << "10.77.0.50"
            << "0.0.0.255"
            << "" << QStringList{"mask: 0.0.0.255 is not a contiguous subnet mask"};
        // Point-to-point and host routes have no network or broadcast address of their own.
        QTest::newRow("/31") << "10.77.0.1"
                             << "255.255.255.254"
                             << "10.77.0.0" << QStringList();
        // Without host bits the address equals both its network and its broadcast address, so
        // comparing against those would refuse every host route.
        QTest::newRow("/32") << "10.77.0.7"
                             << "255.255.255.255"
                             << "" << QStringList();
        QTest::newRow("loopback") << "127.0.0.5"
                                  << "255.0.0.0"
                                  << "" << QStringList{"ip: 127.0.0.5 is not a camera address"};
        QTest::newRow("multicast") << "224.0.0.1"
                                   << "255.255.255.0"
                                   << "" << QStringList{"ip: 224.0.0.1 is not a camera address"};
        // This is also the network address of its own mask, yet a single message is expected.
        QTest::newRow("zero") << "0.0.0.0"
                              << "255.255.255.0"
                              << "" << QStringList{"ip: 0.0.0.0 is not a camera address"};
    }
    void errors()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(QStringList, expected);
        QCOMPARE(AddressCheck::errors(ip, mask, gateway), expected);
    }

    void parseAndNetwork_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("network"); // empty: one of them does not parse
        QTest::newRow("/24") << "10.77.0.21"
                             << "255.255.255.0"
                             << "10.77.0.0/24";
        QTest::newRow("/16") << "169.254.20.7"
                             << "255.255.0.0"
                             << "169.254.0.0/16";
        QTest::newRow("/0") << "10.1.2.3"
                            << "0.0.0.0"
                            << "0.0.0.0/0";
        QTest::newRow("/32") << "10.1.2.3"
                             << "255.255.255.255"
                             << "10.1.2.3/32";
        QTest::newRow("hole written out") << "10.77.0.50"
                                          << "255.0.255.0"
                                          << "10.0.0.0/255.0.255.0";
        QTest::newRow("octet over 255") << "10.77.0.256"
                                        << "255.255.255.0"
                                        << "";
        QTest::newRow("three parts") << "10.77.0"
                                     << "255.255.255.0"
                                     << "";
        QTest::newRow("sign") << "10.77.+1.2"
                              << "255.255.255.0"
                              << "";
        QTest::newRow("empty part") << "10..0.2"
                                    << "255.255.255.0"
                                    << "";
        QTest::newRow("empty") << ""
                               << "255.255.255.0"
                               << "";
        QTest::newRow("five parts") << "10.77.0.1.2"
                                    << "255.255.255.0"
                                    << "";
        QTest::newRow("four digits") << "10.77.0.0001"
                                     << "255.255.255.0"
                                     << "";
        QTest::newRow("blank after") << "10.77.0.1 "
                                     << "255.255.255.0"
                                     << "";
        QTest::newRow("trailing dot") << "10.77.0.1."
                                      << "255.255.255.0"
                                      << "";
        QTest::newRow("leading zeros") << "010.077.000.001"
                                       << "255.255.255.0"
                                       << "10.77.0.0/24";
    }
    void parseAndNetwork()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, network);
        const std::optional<quint32> a = AddressCheck::parse(address);
        const std::optional<quint32> m = AddressCheck::parse(mask);
        QCOMPARE(a && m, !network.isEmpty());
        if (a && m)
            QCOMPARE(AddressCheck::networkText(*a, *m), network);
    }
};

// Runs with a QCoreApplication and no GUI. The .moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestAddressCheck)
#include "tst_addresscheck.moc"
