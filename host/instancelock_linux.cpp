/*
 * Tries a non-blocking flock on the file again and again until it succeeds or the deadline passes.
 * The descriptor that won stays in the object, and closing it in unlock, which the destructor
 * calls too, gives the lock back.
 */
#include "host/instancelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
const int kRetryMs = 20;
}

InstanceLock::~InstanceLock()
{
    unlock();
}

InstanceLock::Result InstanceLock::tryLock(const QString& path, int waitMs, QString* error)
{
    // An object that already holds a lock answers Locked without looking at path, even when it
    // names another file.
    if (fd >= 0)
        return Locked;
    // O_NOFOLLOW: the folder is ours, but a planted link must not make us lock
    // (or create) something elsewhere.
    const int file =
        open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        *error = QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return Failed;
    }
    const QDeadlineTimer deadline(qMax(0, waitMs));
    for (;;) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0) {
            fd = file;
            return Locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            close(file);
            return Failed;
        }
        // Tested after the attempt, so a waitMs of 0 or less still tries once.
        if (deadline.hasExpired())
            break;
        // With 7 ms left this sleeps 7, not 20.
        QThread::msleep(quint64(qMin<qint64>(kRetryMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
    close(file);
    return Held;
}

void InstanceLock::unlock()
{
    if (fd < 0)
        return;
    close(fd); // closing the last descriptor frees the lock
    fd = -1;
}
