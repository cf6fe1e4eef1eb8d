#pragma once

#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>

class QTimer;

// Announces each address of a set of IPv4 texts every 25 s. The timer lives
// on this thread; the announcement slot runs on the creating thread.
class SearchIpThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int DefaultIntervalMs = 25000;

    SearchIpThread();
    ~SearchIpThread() override;

    void updateSearchIps(QSet<QString> ips);
    void stop();
    // Takes effect at the next start(); tests use a shorter period.
    void setIntervalMs(int ms) { intervalMs = ms; }

public slots:
    void timerTimeOut();

signals:
    void emitNetManagerSearchIp(QHostAddress addr);

protected:
    void run() override;

private:
    std::atomic<bool> running;
    QSet<QString> searchIps;
    QTimer* timer = nullptr;
    int intervalMs = DefaultIntervalMs;
};
