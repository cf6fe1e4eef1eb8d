#pragma once

#include "orlumacsystem.h"

#include <QObject>

// Watches the login manager's sleep signal on the system bus and hands it to
// the one registered listener. Lives on the main thread, so the listener is
// called there.
class SystemEventWatcher : public QObject
{
    Q_OBJECT

public:
    SystemEventWatcher();
    ~SystemEventWatcher() override;

    void registerListener(OsalSystemEventHandler handler, void* context);

private slots:
    void receivePrepareForSleep(bool start);

private:
    OsalSystemEventHandler _handler = nullptr;
    void* _context = nullptr;
    bool connected = false;
};
