#pragma once

// Inside the log system's library only: the lock of its settings.

#include "logsystem.h"

#include <QThread>

// stateMutex held, with its holder recorded. A thread that holds it already
// (a fatal signal that struck inside a locked section) does not wait for it:
// either it skips the work (skipIfHeld) or, in the crash path, goes on
// without the lock after a bounded try.
class StateLock
{
public:
    enum Mode { Wait, SkipIfHeld, CrashPath };
    explicit StateLock(LogSystem* ls, Mode mode = Wait) : ls(ls)
    {
        const Qt::HANDLE self = QThread::currentThreadId();
        if (mode != Wait && ls->stateHolder.load() == self)
            return;
        if (mode == CrashPath) {
            if (!ls->stateMutex.tryLock(1000))
                return;
        } else {
            ls->stateMutex.lock();
        }
        ls->stateHolder = self;
        locked = true;
    }
    ~StateLock() { unlock(); }
    void unlock()
    {
        if (!locked)
            return;
        locked = false;
        ls->stateHolder = nullptr;
        ls->stateMutex.unlock();
    }
    bool owns() const { return locked; }

private:
    LogSystem* ls;
    bool locked = false;
};
