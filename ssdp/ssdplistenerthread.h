#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// Blocking receiver of SSDP traffic on port 1900, joined to 239.255.255.250
// on every IPv4 address of the host. Hands each datagram, with a zero byte
// appended, to the owner through ssdpPacketReceived (connect it queued).
// Over the platform's sockets (ssdplistenerthread_linux.cpp).
class SsdpListenerThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 SsdpPort = 1900;
    static constexpr int ReceiveBufferSize = 1500;

    explicit SsdpListenerThread(QString bindAddress);
    ~SsdpListenerThread() override;

    void init();
    // Ends the receive loop and waits for it; a receive blocked on the
    // socket is woken. Safe to call more than once.
    void stop();
    // Wakes and closes the socket without clearing `running`: the loop ends.
    void cancelSsdpWaiting();
    // One blocking receive into the caller's buffer; 0 when the bind failed
    // or the listener was stopped.
    int waitSsdpPacket(char* buffer, unsigned int length);

    bool isBindFailed() const { return bindFailed; }
    bool isSocketOpen() const { return socketFd.load() != -1; }

signals:
    void ssdpPacketReceived(QByteArray packet);

protected:
    void run() override;

private:
    // Closes the socket, or, while the loop may sit in a receive on it, shuts
    // it down so the receive returns; the loop then closes it. On Linux a
    // close() alone does not wake a receive blocked in another thread, and
    // closing under it could hand the number to a new socket.
    void closeSocket();

    std::atomic<bool> running;
    bool bindFailed;
    std::atomic<int> socketFd;
    QString bindAddress;

    QMutex socketMutex;      // guards the close against the loop's start and end
    bool loopActive = false; // run() is inside its receive loop
    std::atomic<bool> shutDown{false};
};
