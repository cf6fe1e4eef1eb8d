// One object graph per program: a window, its bridge and camlinq-cli's
// operations handed a fake backend make none of the long-lived network
// objects, and the graph a main builds hands its seams to the objects it
// makes, which the classes' front doors then share.
#include "tests/common/fakesearchbackend.h"
#include "tests/common/manualclock.h"
#include "tests/common/switchableaddresses.h"
#include "tests/common/uihooks.h"

#include "camlinq.h"
#include "cli/clioperations.h"
#include "host/networkinterfacemonitor.h"
#include "search/searchgraph.h"
#include "search/searchmanager.h"
#include "utility/utilitysearch.h"
#include "visca/viscaoipcontrol.h"
#include "webbridge/webbridgecontroller.h"

#include <QtTest>

class TestObjectGraph : public QObject
{
    Q_OBJECT

    static QStringList made()
    {
        QStringList names;
        if (SearchManager::instanceExists())
            names << "search manager";
        if (UtilitySearch::instanceExists())
            names << "utility search";
        if (ViscaOipControl::instanceExists())
            names << "VISCA control";
        if (NetworkInterfaceMonitor::instanceExists())
            names << "address monitor";
        return names;
    }

private slots:
    // Runs first: the search manager, once made, lives as long as the process.
    void fakeBackendMakesNoNetworkObject()
    {
        FakeSearchBackend backend;
        backend.hooks.queryNetCardList = [] {
            return netCardInfoList{netCardInfoPtr(new netCardInfo{"Ethernet: veth0", "10.77.0.1"})};
        };
        QList<bool> watching;
        backend.hooks.checkNetInterfaceChanged = [&watching](bool enable) { watching << enable; };
        UiHooks ui;
        ui.onInformation = [](const QString&, const QString&) {};
        {
            // The window makes its own bridge and update flow when none is given.
            Camlinq window(&backend, ui);
            window.setHideMode(false);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTest::mouseClick(window.btnSearch, Qt::LeftButton);
            window.webBridge()->handlePageText(
                R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})");
            window.webBridge()->handlePageText(
                R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"10.77.0.9","Mac":"","Status":"1"}}})");
            window.webBridge()->handlePageText(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
            QTest::qWait(200);
            window.close(); // to the tray: the address watch is switched off
            QCOMPARE(made(), QStringList());
            // The window's address watch went to its backend.
            QCOMPARE(watching, QList<bool>({true, false}));

            CliOperations ops(&backend);
            ops.setSearchType(SearchKind::Utility | SearchKind::DocCam);
            ops.search(QString(), 0.1);
            QCOMPARE(made(), QStringList());
        }
        QCOMPARE(made(), QStringList());
    }

    // The graph makes each object once, below-first, with its seams; the
    // acquire calls are front doors onto the same objects.
    void graphHandsItsSeams()
    {
        ManualClock clock;
        SwitchableAddresses addresses;
        addresses.set([] {
            return QList<QHostAddress>{QHostAddress("10.77.0.1"), QHostAddress("10.88.0.1")};
        });
        SearchGraph graph(clock, addresses);
        SearchManager* manager = graph.searchManager();
        QVERIFY(manager);
        QCOMPARE(made(),
                 QStringList({"search manager", "utility search", "VISCA control", "address monitor"}));
        QCOMPARE(graph.searchManager(), manager);
        QCOMPARE(&graph.utilitySearch()->floodClock(), static_cast<const Clock*>(&clock));
        QCOMPARE(&graph.viscaControl()->floodClock(), static_cast<const Clock*>(&clock));
        QCOMPARE(graph.interfaceMonitor()->getAllNetworkInterfaceAddresses(),
                 QList<QHostAddress>({QHostAddress(QHostAddress::Any), QHostAddress("10.77.0.1"),
                                      QHostAddress("10.88.0.1")}));

        // A later acquire without seams shares the graph's object and keeps its seams.
        QCOMPARE(SearchManager::acquireSearchManager(), manager);
        UtilitySearch* utility = UtilitySearch::acquireUtilitySearch();
        QCOMPARE(utility, graph.utilitySearch());
        QCOMPARE(&utility->floodClock(), static_cast<const Clock*>(&clock));
        UtilitySearch::release();
        ViscaOipControl* control = ViscaOipControl::acquireViscaOipControl();
        QCOMPARE(control, graph.viscaControl());
        ViscaOipControl::release();
        NetworkInterfaceMonitor* monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
        QCOMPARE(monitor, graph.interfaceMonitor());
        NetworkInterfaceMonitor::release();

        // The backend main builds works on the graph's manager.
        SearchManagerBackend backend(manager);
        backend.setSearchType(SearchKind::Utility | SearchKind::Box);
        QCOMPARE(manager->getSearchType(), SearchKind::Utility | SearchKind::Box);
        QCOMPARE(backend.sessions(), manager->sessions());
    }
};

QTEST_MAIN(TestObjectGraph)
#include "tst_objectgraph.moc"
