#pragma once

#include <QObject>

class QSocketNotifier;

// The kernel's address and link messages (a routing socket subscribed to
// link and IPv4 address changes), read when the event loop says the socket
// is readable: no timer, no wake-up while nothing changes.
class NetlinkEventSource : public QObject
{
    Q_OBJECT

public:
    explicit NetlinkEventSource(QObject* parent = nullptr);
    ~NetlinkEventSource() override;

    // Opens and subscribes the socket; false when the system refuses it.
    bool open();
    void close();
    bool isOpen() const { return fd >= 0; }

signals:
    // Something that may change the usable addresses happened, or messages
    // were lost (the kernel's queue overflowed): look again.
    void addressesMayHaveChanged();

private:
    void readMessages();

    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};
