/*
 * Checks how a hardware port listing and the network interfaces become a list of labelled IPv4
 * addresses. Listing text goes through parseHardwarePorts(), made-up ports and interfaces through
 * filterIPv4List(), and small helpers flatten the results to strings that a row can spell out.
 * Other tests run the real tool, against this machine or against a made-up tree named by
 * CAMLINQ_SYSFS_NET. The tests share one logger, made before the first and emptied before each, so
 * a test sees just its own log lines.
 */
#include "host/hostadapters.h"

#include "syslogger.h"
#include "tests/common/collectinglogger.h"

#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Its lines and levels run in parallel: levels[0] belongs to lines[0].
CaptureLogger* logger = nullptr;

// "port|device|mac" per record.
QStringList flatten(const QVector<netCardHardwareInfo>& ports)
{
    // Order and text are kept as they are, so comparing two flattened lists checks both.
    QStringList out;
    for (const netCardHardwareInfo& p : ports)
        out.append(p.portName + "|" + p.device + "|" + p.macAddress);
    return out;
}

// "name|loopback|addr[/mask],addr..." per interface.
QList<HostAdapters::Interface> interfacesFrom(const QStringList& specs)
{
    QList<HostAdapters::Interface> list;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split('|');
        HostAdapters::Interface iface;
        iface.humanReadableName = parts[0];
        iface.isLoopback = parts[1] == "loop";
        // Empty parts are skipped, so an interface without addresses gets empty lists rather than
        // one null address.
        for (const QString& a : parts[2].split(',', Qt::SkipEmptyParts)) {
            iface.addresses.append(QHostAddress(a.section('/', 0, 0)));
            // Without a "/mask" the section is empty and a null address is added, which keeps both
            // lists the same length: netmasks[i] belongs to addresses[i].
            iface.netmasks.append(QHostAddress(a.section('/', 1, 1)));
        }
        list.append(iface);
    }
    return list;
}

QVector<netCardHardwareInfo> portsFrom(const QStringList& specs)
{
    QVector<netCardHardwareInfo> ports;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split('|');
        // The fields come in the order flatten() prints them: port name, device, hardware address.
        ports.append({parts[0], parts[1], parts[2]});
    }
    return ports;
}

QStringList flatten(const netCardInfoList& list)
{
    QStringList out;
    for (const netCardInfoPtr& e : list)
        out.append(e->displayName + "|" + e->ipAddress + (e->netmask.isEmpty() ? "" : "/" + e->netmask));
    return out;
}

// The failure tests compare the logged line with this text character by character.
const char* const waitFailedText =
    "if the operation timed out, if an error occurred, or if this QProcess is already finished";

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // The file is closed when f goes out of scope, so the data is on its way to the reader before
    // the caller starts the tool. A short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
} // namespace

class TestHostAdapters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { logger = new CaptureLogger; }

    void init()
    {
        // Runs before every row. Resetting the level matters as well: runsToolAndLogsOutput() sets
        // DETAIL_MSG, and with that left on, tests that expect an empty log would find the tool's
        // output in it.
        logger->clear();
        LogSystem::getSysLogSystem()->setLogLevel(LogSystem::MAJOR_WARNING);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("bridge block")
            << "\nHardware Port: Thunderbolt Bridge\nDevice: bridge0\nEthernet Address: 36:12:ab:00:00:01\n\n"
            << QStringList{"Thunderbolt Bridge|bridge0|36:12:ab:00:00:01"};
        // The address is taken as text and not checked, so "N/A" passes through like a real one.
        QTest::newRow("placeholder address")
            << "Hardware Port: Bluetooth PAN\nDevice: en6\nEthernet Address: N/A\n"
            << QStringList{"Bluetooth PAN|en6|N/A"};
        // The address line is what completes a record. A block that lacks it is dropped, and its
        // name and device must not leak into the Wi-Fi block after it.
        QTest::newRow("block without address line adds nothing")
            << "Hardware Port: iPhone USB\nDevice: en7\n\nHardware Port: Wi-Fi\nDevice: en0\nEthernet "
               "Address: a4:83:e7:01:02:03\n"
            << QStringList{"Wi-Fi|en0|a4:83:e7:01:02:03"};
        // A block without a device line still counts, with an empty device, and the blanks around
        // the address are trimmed.
        QTest::newRow("missing device line")
            << "Hardware Port: Odd\nMedia: none\nEthernet Address:  aa:bb:cc:dd:ee:ff  \n"
            << QStringList{"Odd||aa:bb:cc:dd:ee:ff"};
        QTest::newRow("vlan trailer ignored")
            << "\nHardware Port: Ethernet\nDevice: en0\nEthernet Address: 00:11:22:33:44:55\n\n"
               "Hardware Port: Wi-Fi\nDevice: en1\nEthernet Address: 00:11:22:33:44:66\n\n"
               "VLAN Configurations\n===================\n"
            << QStringList{"Ethernet|en0|00:11:22:33:44:55", "Wi-Fi|en1|00:11:22:33:44:66"};
        // The lower-case key is not recognised, so the address line finds no open block and adds
        // nothing.
        QTest::newRow("case-sensitive keys")
            << "hardware port: X\nDevice: en0\nEthernet Address: 00:11:22:33:44:55\n"
            << QStringList{};
        QTest::newRow("block cut short") << "Hardware Port: Ethernet\nDevice: en0" << QStringList{};
        QTest::newRow("empty output") << "" << QStringList{};
        // Kernel device names are bytes; read as Latin-1, 0x85 and 0xA0 are characters of the name.
        QTest::newRow("name edged by 0x85 and 0xA0")
            << QString("Hardware Port: Ethernet\nDevice: ") + QChar(0x85) + "eth" + QChar(0xA0) +
                   "\r\nEthernet Address: 00:11:22:33:44:55\n"
            << QStringList{QString("Ethernet|") + QChar(0x85) + "eth" + QChar(0xA0) + "|00:11:22:33:44:55"};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(flatten(HostAdapters::parseHardwarePorts(text)), expected);
    }

    // The tool's output is logged at DETAIL MSG as it is, never used as a format.
    void runsToolAndLogsOutput()
    {
        LogSystem::getSysLogSystem()->setLogLevel(LogSystem::DETAIL_MSG);
        // Conversions such as %s and %n in a port name would garble the log or worse if the text
        // were passed as a format string.
        const QByteArray output =
            "\nHardware Port: 100%s Ethernet%n\nDevice: en0\nEthernet Address: 00:11:22:33:44:55\n";
        QString ranProgram;
        QStringList ranArgs;
        // Takes the place of the real process: it notes what would have been run, hands back fixed
        // output and reports success.
        auto runner = [&](const QString& program, const QStringList& args, QByteArray& out) {
            ranProgram = program;
            ranArgs = args;
            out = output;
            return true;
        };
        const auto ports =
            HostAdapters::getNetCardHardwareInfoList("/opt/tool", {"-listallhardwareports"}, runner);
        QCOMPARE(ranProgram, QString("/opt/tool"));
        QCOMPARE(ranArgs, QStringList{"-listallhardwareports"});
        QCOMPARE(flatten(ports), QStringList{"100%s Ethernet%n|en0|00:11:22:33:44:55"});
        // The whole output is one log entry with its line breaks inside, not one entry per line.
        QCOMPARE(logger->lines.size(), 1);
        QCOMPARE(logger->levels[0], LogSystem::DETAIL_MSG);
        QCOMPARE(logger->lines[0], QString::fromLatin1(output));
    }

    void toolFailure_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << "/nonexistent/camlinq-hwports";
        // The shell starts and prints a first line, then kills itself; $$ in the command below is
        // its own process id. So a crash after partial output is covered besides a program that
        // cannot start.
        QTest::newRow("crashes") << "/bin/sh";
    }

    void toolFailure()
    {
        QFETCH(QString, program);
        const QStringList args = program == "/bin/sh"
                                     ? QStringList{"-c", "echo 'Hardware Port: X'; kill -SEGV $$"}
                                     : QStringList{"-listallhardwareports"};
        const auto ports = HostAdapters::getNetCardHardwareInfoList(program, args);
        QVERIFY(ports.isEmpty());
        // Both failures look alike to the caller: an empty list and a single ERROR line.
        QCOMPARE(logger->lines.size(), 1);
        QCOMPARE(logger->levels[0], LogSystem::ERROR);
        QCOMPARE(logger->lines[0], QString::fromLatin1(waitFailedText));
    }

    void filter_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QStringList>("expected");

        // The label joins port name and device, here "Wi-Fi: en0", and the IPv6 address is left
        // out.
        QTest::newRow("wi-fi en0") << QStringList{"Ethernet|en1|x", "Wi-Fi|en0|y"}
                                   << QStringList{"en0|up|fe80::1,192.168.1.20"}
                                   << QStringList{"Wi-Fi: en0|192.168.1.20"};
        // en1 must not take the label of en10 listed before it.
        QTest::newRow("exact device name")
            << QStringList{"Thunderbolt Ethernet|en10|x", "Wi-Fi|en1|y"}
            << QStringList{"en1|up|10.0.0.2", "en10|up|10.0.1.2"}
            << QStringList{"Wi-Fi: en1|10.0.0.2", "Thunderbolt Ethernet: en10|10.0.1.2"};
        // When two ports name the same device, the earlier one in the listing gives the label.
        QTest::newRow("first matching port")
            << QStringList{"Ethernet|en0|x", "Other|en0|y"} << QStringList{"en0|up|10.0.0.2"}
            << QStringList{"Ethernet: en0|10.0.0.2"};
        // An interface the listing does not know keeps its address and gets an empty label instead
        // of being dropped.
        QTest::newRow("vpn without port")
            << QStringList{"Wi-Fi|en0|y"} << QStringList{"utun3|up|10.8.0.6"} << QStringList{"|10.8.0.6"};
        // The loopback flag decides, even though a port for lo0 is listed. en0 has no port here,
        // hence its empty label.
        QTest::newRow("loopback never listed")
            << QStringList{"Loop|lo0|x"} << QStringList{"lo0|loop|127.0.0.1,::1", "en0|up|192.168.1.20"}
            << QStringList{"|192.168.1.20"};
        QTest::newRow("two addresses, two entries")
            << QStringList{"Ethernet|eth0|x"} << QStringList{"eth0|up|10.0.0.2,fd00::2,10.0.0.3"}
            << QStringList{"Ethernet: eth0|10.0.0.2", "Ethernet: eth0|10.0.0.3"};
        QTest::newRow("netmask of each address")
            << QStringList{"Ethernet|eth0|x"}
            << QStringList{"eth0|up|10.0.0.2/255.255.0.0,fd00::2/ffff:ffff::,10.0.0.3"}
            << QStringList{"Ethernet: eth0|10.0.0.2/255.255.0.0", "Ethernet: eth0|10.0.0.3"};
        QTest::newRow("no tool output")
            << QStringList{} << QStringList{"eth0|up|10.0.0.2"} << QStringList{"|10.0.0.2"};
        QTest::newRow("no ipv4 at all")
            << QStringList{"Ethernet|eth0|x"} << QStringList{"eth0|up|fe80::2"} << QStringList{};
    }

    void filter()
    {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, interfaces);
        QFETCH(QStringList, expected);
        // The interfaces are passed in, so the result does not depend on the machine that runs the
        // test.
        QCOMPARE(flatten(HostAdapters::filterIPv4List(portsFrom(ports), interfacesFrom(interfaces))),
                 expected);
    }

    // The real tool on this machine lists every interface of the namespace but lo.
    void realMachine()
    {
        const QString tool = HostAdapters::hardwarePortTool();
        QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable(tool));

        const QVector<netCardHardwareInfo> ports = HostAdapters::getNetCardHardwareInfoList();
        // At the level set by init() a failed run would leave an ERROR line, so an empty log means
        // that the tool ran through.
        QVERIFY(logger->lines.isEmpty());
        QStringList devices;
        for (const netCardHardwareInfo& p : ports) {
            devices.append(p.device);
            QVERIFY(!p.portName.isEmpty());
        }
        QStringList expectedDevices;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            expectedDevices.append(iface.name());
            const int at = devices.indexOf(iface.name());
            QVERIFY2(at >= 0, qPrintable(iface.name()));
            // Qt writes hardware addresses in upper case while the tool's are lower case. A
            // missing or all-zero address is expected as "N/A".
            const QString mac = iface.hardwareAddress().toLower();
            QCOMPARE(ports[at].macAddress,
                     mac.isEmpty() || mac == "00:00:00:00:00:00" ? QString("N/A") : mac);
        }
        QVERIFY(!devices.contains("lo"));
        // Both lists are sorted because the tool and Qt may number the interfaces in different
        // orders. Comparing whole lists also catches devices that the tool lists too many.
        devices.sort();
        expectedDevices.sort();
        QCOMPARE(devices, expectedDevices);

        // Without a second argument the interfaces come from the machine itself, so the expected
        // list below is rebuilt from Qt's view of them.
        const netCardInfoList adapters = HostAdapters::filterIPv4List(ports);
        QStringList expected;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry& e : iface.addressEntries()) {
                if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                    continue;
                QString display;
                // Stops at the first port of that device, the same choice that the "first matching
                // port" row asks for.
                for (const netCardHardwareInfo& p : ports) {
                    if (p.device == iface.name()) {
                        display = p.portName + ": " + p.device;
                        break;
                    }
                }
                QVERIFY(!display.isEmpty());
                expected.append(display + "|" + e.ip().toString() + "/" + e.netmask().toString());
            }
        }
        // Not sorted this time: entries must follow the order of the interfaces and, within one,
        // of its addresses.
        QCOMPARE(flatten(adapters), expected);
        for (const netCardInfoPtr& e : adapters)
            QVERIFY(!e->ipAddress.startsWith("127."));
    }

    // Port names from a made-up /sys/class/net tree, in interface-index order.
    void helperPortNames()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir dir(root.path());
        QVERIFY(dir.mkpath("devices/pci0000:00/0000:00:03.0") && dir.mkpath("devices/usb1/1-1/1-1:1.0"));
        QVERIFY(dir.mkpath("net"));
        struct Fake {
            const char* name;
            int ifindex;
            int type;
            const char* address;
            // The prefix picks what is added to the interface's folder: a subfolder, a uevent
            // file, a tun_flags file or a device link. An empty string adds nothing.
            const char* extra; // "dir:x", "uevent:...", "tun:0x..", "device:path"
        };
        // Index 3 comes before index 2 on purpose, and 10 and 11 would sort before 2 as text, so
        // the expected order needs a numeric sort by ifindex.
        const Fake fakes[] = {
            {"lo", 1, 772, "00:00:00:00:00:00", ""},
            {"wlp2s0", 3, 1, "a4:83:e7:01:02:03", "dir:wireless"},
            {"enp0s3", 2, 1, "02:fc:00:00:00:01", "device:devices/pci0000:00/0000:00:03.0"},
            {"br0", 4, 1, "36:12:ab:00:00:01", "dir:bridge"},
            {"bond0", 5, 1, "36:12:ab:00:00:02", "dir:bonding"},
            {"enp0s3.5", 6, 1, "02:fc:00:00:00:01", "uevent:DEVTYPE=vlan\nINTERFACE=enp0s3.5\n"},
            {"veth0", 7, 1, "ba:a8:ac:ec:9f:52", ""},
            {"tun0", 8, 65534, "", "tun:0x1001"},
            {"tap0", 9, 1, "0e:2b:01:55:a1:b1", "tun:0x1002"},
            {"enx001122", 10, 1, "00:11:22:33:44:55", "device:devices/usb1/1-1/1-1:1.0"},
            {"wg0", 11, 65534, "", "uevent:DEVTYPE=wireguard\n"},
        };
        for (const Fake& f : fakes) {
            const QString d = dir.filePath(QString("net/") + f.name);
            QVERIFY(QDir().mkpath(d));
            QVERIFY(writeFile(d + "/ifindex", QByteArray::number(f.ifindex) + "\n"));
            QVERIFY(writeFile(d + "/type", QByteArray::number(f.type) + "\n"));
            // An interface without an address, such as tun0, gets length 0 and is expected as
            // "N/A".
            QVERIFY(writeFile(d + "/addr_len", *f.address ? "6\n" : "0\n"));
            QVERIFY(writeFile(d + "/address", QByteArray(f.address) + "\n"));
            const QString extra = QString::fromLatin1(f.extra);
            if (extra.startsWith("dir:"))
                QVERIFY(QDir().mkpath(d + "/" + extra.mid(4)));
            else if (extra.startsWith("uevent:"))
                QVERIFY(writeFile(d + "/uevent", extra.mid(7).toLatin1()));
            else if (extra.startsWith("tun:"))
                QVERIFY(writeFile(d + "/tun_flags", extra.mid(4).toLatin1() + "\n"));
            else if (extra.startsWith("device:"))
                QVERIFY(QFile::link(dir.filePath(extra.mid(7)), d + "/device"));
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable is set for the child process alone, so this process's own environment needs
        // no restoring.
        env.insert("CAMLINQ_SYSFS_NET", dir.filePath("net"));
        process.setProcessEnvironment(env);
        process.start(HostAdapters::hardwarePortTool(), {"-listallhardwareports"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        // lo is in the tree but not in the expected list. veth0, which got no extra entry at all,
        // is expected as "Virtual Ethernet".
        QCOMPARE(
            flatten(HostAdapters::parseHardwarePorts(QString::fromLatin1(process.readAllStandardOutput()))),
            (QStringList{
                "Ethernet|enp0s3|02:fc:00:00:00:01",
                "Wi-Fi|wlp2s0|a4:83:e7:01:02:03",
                "Bridge|br0|36:12:ab:00:00:01",
                "Bond|bond0|36:12:ab:00:00:02",
                "VLAN|enp0s3.5|02:fc:00:00:00:01",
                "Virtual Ethernet|veth0|ba:a8:ac:ec:9f:52",
                "TUN|tun0|N/A",
                "TAP|tap0|0e:2b:01:55:a1:b1",
                "USB Ethernet|enx001122|00:11:22:33:44:55",
                "WireGuard|wg0|N/A",
            }));
    }

    // Started early, the tool's output is taken by the next query, whether the
    // event loop saw the tool end or not; the query after that runs it again.
    void earlyQuery_data()
    {
        QTest::addColumn<int>("waitMs");
        QTest::newRow("taken while it runs") << 0;
        // Half a second of event loop is meant to let the tool finish and its end be noticed
        // before the result is asked for.
        QTest::newRow("ended before it is taken") << 500;
    }

    void earlyQuery()
    {
        QFETCH(int, waitMs);
        QTemporaryDir root;
        const QString d = root.filePath("net/veth0");
        QVERIFY(QDir().mkpath(d));
        QVERIFY(writeFile(d + "/ifindex", "7\n") && writeFile(d + "/type", "1\n") &&
                writeFile(d + "/addr_len", "6\n") && writeFile(d + "/address", "ba:a8:ac:ec:9f:52\n"));
        // Set in this process because HostAdapters starts the tool itself here; the guard removes
        // it even when a check fails.
        qputenv("CAMLINQ_SYSFS_NET", root.filePath("net").toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("CAMLINQ_SYSFS_NET"); });
        const QStringList expected{"Virtual Ethernet|veth0|ba:a8:ac:ec:9f:52"};

        HostAdapters::startHardwarePortQuery();
        // The tool reads the tree when it runs: a change now must not show.
        if (waitMs > 0) {
            // qWait() keeps the event loop running, so the end of the tool can be delivered; a
            // plain sleep would hold it back.
            QTest::qWait(waitMs);
            // The address changes only after the wait. With waitMs 0 the tool may not have read
            // the file yet, and a change could show up in its output.
            QVERIFY(writeFile(d + "/address", "02:00:00:00:00:01\n"));
        }
        QCOMPARE(flatten(HostAdapters::getNetCardHardwareInfoList()), expected);
        QVERIFY(writeFile(d + "/address", "02:00:00:00:00:02\n"));
        // The early output is used once. Seeing the address that ends in 02 shows that this call
        // ran the tool afresh.
        QCOMPARE(flatten(HostAdapters::getNetCardHardwareInfoList()),
                 QStringList{"Virtual Ethernet|veth0|02:00:00:00:00:02"});
        QVERIFY(logger->lines.isEmpty());
    }

    void cleanupTestCase()
    {
        delete logger;
        logger = nullptr;
    }
};

QTEST_GUILESS_MAIN(TestHostAdapters)
#include "tst_hostadapters.moc"
