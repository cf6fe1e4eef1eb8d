// Utility search under load: run inside the network lab (bench/run_search_bench.sh),
// where the camera simulator plays N cameras that answer both requests.
//
//   bench_utilitysearch --label TEXT --expect N [--bind ADDRESS] [--quiet-ms MS] [--max-ms MS] [--stall-ms
//   MS] [--rcvbuf BYTES]
//
// Prints one line: cameras listed / N, time from the first request to the
// last reply handled, CPU time of the process over the same span, and the
// search replies the simulator sent with the span over which it sent them;
// then the CPU time from the requests sent to the last reply handled (the
// receive side with its event loop), the thread CPU time spent delivering the
// read notifications of the search's sockets and the search's timer events
// (the receive path alone) and the receive-buffer drops the kernel counted.
#include "benchclock.h"
#include "udpdrops.h"

#include "search/searchmanager.h"
#include "utility/utilitysearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <functional>

namespace
{
// Delivers every event and times those of the search's receive path: the
// read notifications of its sockets and the search's own timer events (the
// read of the replies gathered after a notification), in thread CPU time
// from the start to the end of their delivery, Qt's dispatch included.
class ReceiveClockApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    QSet<qintptr> descriptors;
    const QObject* search = nullptr;
    double total = 0;
    std::function<void()> handled;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!timed(receiver, event))
            return QCoreApplication::notify(receiver, event);
        const double start = threadCpuMs();
        const bool result = QCoreApplication::notify(receiver, event);
        total += threadCpuMs() - start;
        if (handled)
            handled();
        return result;
    }

private:
    bool timed(QObject* receiver, QEvent* event) const
    {
        if (event->type() == QEvent::Timer)
            return receiver == search;
        if (event->type() != QEvent::SockAct)
            return false;
        auto* notifier = qobject_cast<QSocketNotifier*>(receiver);
        return notifier && notifier->type() == QSocketNotifier::Read &&
               descriptors.contains(notifier->socket());
    }
};

// Search replies the simulator sent, and the time from its first to its last.
int repliesSent(double* spanMs)
{
    QFile file(qEnvironmentVariable("CAMLINQ_LAB_RECORD"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    double first = 0, last = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.contains("search-reply"))
            continue;
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("event").toString() != "send" || event.value("kind").toString() != "search-reply")
            continue;
        const double t = event.value("t").toDouble();
        if (count++ == 0)
            first = t;
        last = t;
    }
    *spanMs = (last - first) * 1e3;
    return count;
}
} // namespace

int main(int argc, char* argv[])
{
    ReceiveClockApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"label", "case name", "text"});
    parser.addOption({"expect", "number of simulated cameras", "n"});
    parser.addOption({"bind", "adapter address (empty: every sender)", "address"});
    parser.addOption({"quiet-ms", "end after this long without a reply", "ms", "1500"});
    parser.addOption({"max-ms", "end after this long in any case", "ms", "10000"});
    parser.addOption({"rcvbuf",
                      "for comparison: receive buffer to set on the search's sockets instead of "
                      "the one it asks for",
                      "bytes", "0"});
    parser.addOption({"stall-ms",
                      "keep the thread busy this long after the requests, as a blocked GUI "
                      "thread would: every reply waits in the socket buffers",
                      "ms", "0"});
    parser.process(app);

    if (qEnvironmentVariable("CAMLINQ_LAB") != "1") {
        std::fprintf(stderr,
                     "bench_utilitysearch broadcasts: run it inside the network lab (tests/lab/lab.sh)\n");
        return 2;
    }
    const int expected = parser.value("expect").toInt();
    const QString bind = parser.value("bind");
    const int quietMs = parser.value("quiet-ms").toInt();
    const int maxMs = parser.value("max-ms").toInt();

    SearchManager* manager = SearchManager::acquireSearchManager();
    manager->setSearchType(SearchManager::SearchUtility);
    UtilitySearch* utility = UtilitySearch::acquireUtilitySearch();

    QElapsedTimer clock;
    qint64 lastHandledMs = -1;
    double cpuAtLast = 0;
    const double cpuStart = cpuMs();
    const long dropsBefore = udpRcvbufErrors();
    clock.start();
    manager->startSearch(bind);
    const double cpuAfterRequests = cpuMs();
    const int rcvbuf = parser.value("rcvbuf").toInt();
    app.search = utility;
    for (QUdpSocket* socket : utility->sockets()) {
        app.descriptors.insert(socket->socketDescriptor());
        if (rcvbuf > 0)
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, rcvbuf);
    }
    app.handled = [&] {
        lastHandledMs = clock.elapsed();
        cpuAtLast = cpuMs();
    };

    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.elapsed();
        const qint64 quietSince = lastHandledMs < 0 ? 0 : lastHandledMs;
        if (now - quietSince >= quietMs || now >= maxMs)
            app.quit();
    });
    poll.start();
    if (const int stall = parser.value("stall-ms").toInt(); stall > 0)
        QThread::msleep(static_cast<unsigned long>(stall));
    app.exec();

    const int listed = manager->querySearchList().size();
    double spanMs = 0;
    const int sent = repliesSent(&spanMs);
    std::printf(
        "%-38s listed %4d / %4d | first request -> last reply handled %6.1f ms | CPU %6.1f ms | "
        "simulator sent %4d replies within %6.1f ms | receive CPU %7.2f ms | receive path CPU %7.2f ms | "
        "buffer drops %ld\n",
        parser.value("label").toLocal8Bit().constData(), listed, expected,
        lastHandledMs < 0 ? -1.0 : static_cast<double>(lastHandledMs),
        lastHandledMs < 0 ? 0.0 : cpuAtLast - cpuStart, sent, spanMs,
        lastHandledMs < 0 ? 0.0 : cpuAtLast - cpuAfterRequests, app.total, udpRcvbufErrors() - dropsBefore);
    return listed == expected ? 0 : 1;
}
