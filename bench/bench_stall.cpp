// Event-loop stalls with a big list, measured by a 5 ms timer on the GUI
// thread (tests/common/stallmeter.h, as tst_flood_lab does):
//
//   bench_stall app CAMERAS    the window (check marks and other networks on)
//                              searches with a fake backend that lists
//                              CAMERAS cameras, fills its table; then a page
//                              connected over the web bridge asks for the
//                              device list and gets it 6 s later;
//   bench_stall bare SECONDS   a bare window with an empty table, shown, the
//                              same meter for as long: what a loaded machine
//                              alone costs.
//
// Prints one line "stall ..." per phase; bench/run_stall_bench.sh runs both
// in turn and prints the ratios. Nothing is sent: the backend is a fake, the
// page talks to 127.0.0.1 (the script runs it in the lab all the same).
#include "camlinq.h"
#include "tests/common/fakesearchbackend.h"
#include "tests/common/stallmeter.h"
#include "tests/common/uihooks.h"

#include "web/webbridgeconfig.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QThread>
#include <QWebSocket>

#include <cstdio>
#include <cstring>

namespace
{
// Cameras as a big site reports them: most outside the adapter's /24 (listed
// greyed), static with a gateway of their own network, a few sharing a name.
searchInfoList cameras(int count)
{
    searchInfoList list;
    for (int i = 0; i < count; ++i) {
        searchInfoPtr d(new searchInfo);
        d->searchType = 0;
        d->ip = QString("10.77.%1.%2").arg(i / 250).arg(i % 250 + 1);
        d->mac = QString("02:00:00:%1:%2:%3")
                     .arg((i >> 16) & 255, 2, 16, QChar('0'))
                     .arg((i >> 8) & 255, 2, 16, QChar('0'))
                     .arg(i & 255, 2, 16, QChar('0'));
        d->name = i % 500 == 7 ? QString("Podium") : QString("CAM-%1").arg(i + 1);
        d->model = i % 3 ? "CL-200" : "CL-300X";
        d->serialNo = QString("S%1").arg(i, 5, 10, QChar('0'));
        d->fwVersion = "2.1.7";
        d->isDHCP = false;
        d->mask = "255.255.255.0";
        d->gateway = QString("10.77.%1.254").arg(i / 250);
        d->primaryDNS = "10.77.0.1";
        d->ipv6 = QString("fe80::%1").arg(i + 1, 0, 16);
        list << d;
    }
    return list;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The page, on a thread of its own so that reading the answer is not the
// window's time: speaks the web channel's client protocol just enough to
// listen to core.sendText.
class Page : public QObject
{
public:
    void open(const QUrl& url)
    {
        connect(socket, &QWebSocket::connected, this, [this] {
            socket->sendTextMessage(R"({"type":3,"id":1})"); // init
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const int type = message.value("type").toInt();
            if (type == 10 && message.value("id").toInt() == 1) { // init's answer: the objects
                const QJsonObject core = message.value("data").toObject().value("core").toObject();
                for (const QJsonValue& s : core.value("signals").toArray())
                    if (s.toArray().at(0).toString() == "sendText")
                        socket->sendTextMessage(QString(R"({"type":7,"object":"core","signal":%1})")
                                                    .arg(s.toArray().at(1).toInt()));
                ready.storeRelease(1);
            } else if (type == 1) { // a signal: the list
                answers.fetchAndAddRelease(1);
                lastBytes.storeRelease(text.size());
            }
        });
        socket->open(url);
    }
    void send(const QString& request)
    {
        const QJsonObject call{{"type", 6},
                               {"object", "core"},
                               {"method", "receiveText"},
                               {"args", QJsonArray{request}},
                               {"id", 2}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    }
    QAtomicInt ready;
    QAtomicInt answers;
    QAtomicInt lastBytes;

private:
    // A child, so that it moves to the page's thread with it.
    QWebSocket* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
};

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        wait(10);
    return done();
}

int runApp(int count)
{
    qputenv("CAMLINQ_CHECK_MARK", "1");
    qputenv("CAMLINQ_CHECK_OTHER_NETWORKS", "1");
    const searchInfoList list = cameras(count);
    FakeSearchBackend backend;
    backend.hooks.queryNetCardList = [] {
        netCardInfoPtr a(new netCardInfo);
        a->displayName = "eth0: lab";
        a->ipAddress = "10.77.0.1";
        a->netmask = "255.255.255.0";
        return netCardInfoList{a};
    };
    backend.hooks.querySearchList = [&list] { return list; };
    UiHooks ui;
    ui.onInformation = [](const QString&, const QString&) {};
    ui.onOpenUrl = [](const QUrl&) { return false; };
    Camlinq window(&backend, ui);
    window.show();
    wait(500);

    StallMeter meter;
    // The window's search: five seconds of progress, then the table.
    meter.start();
    window.btnSearch->click();
    if (!waitFor([&] { return window.btnSearch->isEnabled(); }, 30000)) {
        std::fprintf(stderr, "bench_stall: the search did not end\n");
        return 1;
    }
    wait(300); // the first paint of the full table
    meter.stop();
    std::printf("stall window %d cameras: %s; %d rows\n", count, qPrintable(meter.describe()),
                window.searchTable->rowCount());
    std::fflush(stdout);
    const qint64 windowMs = meter.longestSoFarMs();

    // The page's list: asked, answered 6 s later.
    QThread pageThread;
    pageThread.start();
    auto* page = new Page;
    page->moveToThread(&pageThread);
    QMetaObject::invokeMethod(
        page, [page] { page->open(QUrl(QString("ws://127.0.0.1:%1").arg(WebBridgeConfig::port()))); });
    if (!waitFor([page] { return page->ready.loadAcquire() == 1; }, 10000)) {
        std::fprintf(stderr, "bench_stall: the page could not connect\n");
        return 1;
    }
    wait(300);
    meter.start();
    QMetaObject::invokeMethod(
        page, [page] { page->send(R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})"); });
    const bool answered = waitFor([page] { return page->answers.loadAcquire() >= 1; }, 20000);
    wait(300);
    meter.stop();
    std::printf("stall page %d cameras: %s; answer %s, %d characters\n", count, qPrintable(meter.describe()),
                answered ? "received" : "MISSING", page->lastBytes.loadAcquire());
    std::printf("result window %lld page %lld\n", windowMs, meter.longestSoFarMs());
    QMetaObject::invokeMethod(
        page, [page] { delete page; }, Qt::BlockingQueuedConnection);
    pageThread.quit();
    pageThread.wait();
    return answered ? 0 : 1;
}

int runBare(int seconds)
{
    QWidget window;
    window.resize(891, 664);
    auto* table = new QTableWidget(0, 9, &window);
    table->setGeometry(20, 150, 851, 221);
    window.show();
    wait(500);
    StallMeter meter;
    meter.start();
    wait(seconds * 1000);
    meter.stop();
    std::printf("stall bare window: %s\n", qPrintable(meter.describe()));
    std::printf("result bare %lld\n", meter.longestSoFarMs());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && !std::strcmp(argv[1], "app"))
        return runApp(std::atoi(argv[2]));
    if (argc == 3 && !std::strcmp(argv[1], "bare"))
        return runBare(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: bench_stall app CAMERAS | bare SECONDS\n");
    return 2;
}
