/*
 * Watches SignalPipe's read end with a socket notifier and, on the event loop, hands the signal to
 * the handler or quits the application.
 */
#include "host/quitonsignal.h"

#include "host/signalpipe.h"

#include <QCoreApplication>
#include <QSocketNotifier>

QuitOnSignal::QuitOnSignal(std::function<void(int)> handler, bool restartCalls, QObject* parent)
    : QObject(parent), onSignal(std::move(handler))
{
    if (!SignalPipe::open(restartCalls))
        return;
    notifier = new QSocketNotifier(SignalPipe::readDescriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitOnSignal::drain);
}

QuitOnSignal::~QuitOnSignal()
{
    // Default actions return first, so our handler no longer runs once the pipe closes.
    SignalPipe::restoreDefaults();
    // The notifier goes before the descriptor it watches.
    delete notifier;
    SignalPipe::close();
}

int QuitOnSignal::caught()
{
    return SignalPipe::caught();
}

void QuitOnSignal::drain()
{
    // Signals that piled up since the last turn give one call, with the latest.
    const int s = SignalPipe::drain();
    if (!s)
        return;
    if (onSignal)
        onSignal(s);
    else
        QCoreApplication::quit();
}
