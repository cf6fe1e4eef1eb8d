// Test helper. "lock NAME": takes the lock name, prints "locked" or "refused"
// and, when it holds it, waits to be killed. "wait": prints "ready" and waits
// to be killed. Anything else: writes its working folder, its
// GIO_LAUNCHED_DESKTOP_FILE and its arguments, one a line, to the file that
// MACSYSTEM_PROBE_OUT names, and ends.
#include "orlumacsystem.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <unistd.h>

static void say(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "lock") == 0) {
        const QString name = QString::fromUtf8(argv[2]);
        if (!osalIpcLock(reinterpret_cast<const uint16_t*>(name.utf16()))) {
            say("refused\n");
            return 0;
        }
        say("locked\n");
        for (;;)
            pause();
    }
    if (argc == 2 && strcmp(argv[1], "wait") == 0) {
        say("ready\n");
        for (;;)
            pause();
    }
    const QString out = QFile::decodeName(qgetenv("MACSYSTEM_PROBE_OUT"));
    if (out.isEmpty())
        return 2;
    QByteArray text = QDir::currentPath().toUtf8() + '\n' + qgetenv("GIO_LAUNCHED_DESKTOP_FILE") + '\n';
    for (int i = 1; i < argc; ++i)
        text += QByteArray(argv[i]) + '\n';
    // Written aside and renamed, so the test never reads half a file.
    QFile file(out + ".part");
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    return QFile::rename(out + ".part", out) ? 0 : 1;
}
