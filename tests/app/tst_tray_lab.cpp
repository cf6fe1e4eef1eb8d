// The shown window polls the host's interfaces, the hidden one does not: an
// adapter that appears is offered in the drop-down once the window is shown.
// Runs only inside the network lab, where the test may add an adapter.
#include "camlinq.h"
#include "tests/common/uihooks.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

class TestTrayLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

    static QStringList adapters(const Camlinq& window)
    {
        QStringList names;
        for (int i = 0; i < window.DeviceSelect->count(); ++i)
            names << window.DeviceSelect->itemText(i);
        return names;
    }

    static bool ip(const QStringList& args) { return QProcess::execute("ip", args) == 0; }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("CAMLINQ_LAB"))
            QFAIL("run inside the network lab (tests/lab/lab.sh)");
        ui.onInformation = [](const QString&, const QString&) {};
    }

    void newAdapterAppearsOnceShown()
    {
        Camlinq window(ui);
        window.setHideMode(true);
        const QStringList before = adapters(window);
        QCOMPARE(before, QStringList{"Virtual Ethernet: eth0"});

        QVERIFY(ip({"link", "add", "eth9", "type", "veth", "peer", "name", "eth9p"}));
        QVERIFY(ip({"addr", "add", "10.99.0.1/24", "dev", "eth9"}));
        QVERIFY(ip({"link", "set", "eth9", "up"}));
        QVERIFY(ip({"link", "set", "eth9p", "up"}));
        // Hidden: no polling, so the list stays as it was.
        QTest::qWait(2500);
        QCOMPARE(adapters(window), before);

        QVERIFY(QMetaObject::invokeMethod(&window, "dlgShowNormal"));
        QVERIFY(window.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(adapters(window),
                                  (QStringList{"Virtual Ethernet: eth0", "Virtual Ethernet: eth9"}), 5000);

        // Closed again: polling stops, a removed adapter stays listed.
        window.close();
        QVERIFY(ip({"link", "del", "eth9"}));
        QTest::qWait(2500);
        QCOMPARE(adapters(window).size(), 2);
    }
};

QTEST_MAIN(TestTrayLab)
#include "tst_tray_lab.moc"
