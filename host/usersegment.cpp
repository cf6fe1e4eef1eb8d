#include "usersegment.h"

#include <QFile>
#include <QSharedMemory>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

bool segmentBelongsToUser(const QSharedMemory& segment)
{
    if (!segment.isAttached())
        return false;
    // Qt's System V segments are found through ftok() of their native key file.
    const key_t key = ftok(QFile::encodeName(segment.nativeKey()).constData(), 'Q');
    if (key == -1)
        return false;
    const int id = shmget(key, 0, 0);
    shmid_ds info{};
    if (id == -1 || shmctl(id, IPC_STAT, &info) == -1)
        return false;
    const uid_t me = getuid();
    return info.shm_perm.uid == me && info.shm_perm.cuid == me && (info.shm_perm.mode & 0077) == 0;
}
