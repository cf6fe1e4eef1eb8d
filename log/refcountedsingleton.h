#pragma once

#include <QMutex>
#include <QMutexLocker>

// The reference-counted singleton of the long-lived network objects: the
// first acquire creates the instance, every acquire counts, every release
// gives one back and the last one deletes it. The owner keeps its three
// statics under its own names (inst<Class>, refCount, dataMutex), since its
// other methods lock dataMutex as well.
template <typename T> class RefCountedSingleton
{
public:
    // makeInstance runs under dataMutex, once.
    template <typename MakeInstance>
    static T* acquire(T*& instance, int& refCount, QMutex& dataMutex, MakeInstance makeInstance)
    {
        QMutexLocker lock(&dataMutex);
        if (!instance)
            instance = makeInstance();
        ++refCount;
        return instance;
    }

    // An unbalanced release gives nothing back. The instance is deleted once
    // dataMutex is let go: its destructor may lock it too.
    static void release(T*& instance, int& refCount, QMutex& dataMutex)
    {
        T* doomed = nullptr;
        {
            QMutexLocker lock(&dataMutex);
            if (refCount <= 0)
                return;
            if (--refCount == 0) {
                doomed = instance;
                instance = nullptr;
            }
        }
        delete doomed;
    }
};
