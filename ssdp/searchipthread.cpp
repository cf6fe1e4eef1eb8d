#include "searchipthread.h"

#include <QTimer>

SearchIpThread::SearchIpThread() : QThread(nullptr), running(true)
{
    setObjectName("orluDocCam::SearchIpThread");
}

SearchIpThread::~SearchIpThread()
{
    stop();
    wait();
}

void SearchIpThread::updateSearchIps(QSet<QString> ips)
{
    searchIps = std::move(ips);
}

void SearchIpThread::run()
{
    // Stopped before it ran: no timer, no event loop.
    if (!running)
        return;
    timer = new QTimer;
    timer->moveToThread(this);
    timer->setSingleShot(false);
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, &SearchIpThread::timerTimeOut);
    connect(this, &QThread::finished, timer, &QTimer::stop);
    connect(this, &QThread::finished, timer, &QObject::deleteLater);
    timer->start();
    exec();
}

void SearchIpThread::stop()
{
    running = false;
    // The timer belongs to this thread: ending its event loop stops and
    // deletes it there (finished()), never from the calling thread.
    quit();
}

void SearchIpThread::timerTimeOut()
{
    const QList<QString> ips = searchIps.values();
    for (const QString& text : ips) {
        QHostAddress address;
        if (address.setAddress(text))
            emit emitNetManagerSearchIp(address);
    }
}
