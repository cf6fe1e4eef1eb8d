#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, systemctl, kill, Ctrl+C) into a
// call on the event loop, so the program's normal shutdown runs. The signal
// handler itself only writes the signal number into a pipe. One per process.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    // onSignal runs on the event loop's thread; without one the application quits.
    // restartCalls = false lets a blocking read (a password prompt) return early.
    explicit QuitOnSignal(std::function<void(int)> onSignal = {}, bool restartCalls = true,
                          QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // The signal taken last, 0 when none; readable anywhere.
    static int caught();

private:
    void drain();

    std::function<void(int)> onSignal;
    QSocketNotifier* notifier = nullptr;
};
