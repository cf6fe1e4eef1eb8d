/*
 * Fills a FileStamp from stat(), which follows symbolic links, so the target is described; when
 * stat() fails, the stamp keeps its defaults, with exists false.
 */
#include "update/filestamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp FileStamp::of(const QString& path)
{
    return ofEncoded(QFile::encodeName(path));
}

FileStamp FileStamp::ofEncoded(const QByteArray& path)
{
    FileStamp stamp;
    struct stat st {
    };
    if (::stat(path.constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSeconds = st.st_mtim.tv_sec;
    stamp.mtimeNanoseconds = st.st_mtim.tv_nsec;
    return stamp;
}
