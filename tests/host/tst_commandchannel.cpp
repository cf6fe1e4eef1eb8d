// The command channel's pieces below the app: its request lines, the
// per-user runtime folder and the single-instance lock.
#include "host/channelrequest.h"
#include "host/instancelock.h"
#include "host/runtimefolder.h"

#include "../common/collectinglogger.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QtTest>

#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets the enum travel as a test data column: addColumn and QFETCH look a type up in Qt's
// meta-type system.
Q_DECLARE_METATYPE(ChannelRequest::Kind)

namespace
{
// A process that holds `path` locked until it is killed.
pid_t holdLock(const QString& path)
{
    // The child tells through this pipe whether it got the lock. Without that word the parent
    // could go on and try the lock before the child holds it.
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        InstanceLock lock;
        QString error;
        const char ok = lock.tryLock(path, 0, &error) == InstanceLock::Locked ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        // The lock lives in this stack frame, so the child sleeps here until a signal ends it.
        pause();
        _exit(0);
    }
    // With the parent's own write end open, read would block for good if the child died before
    // writing; closed, read returns 0 and the caller gets -1.
    close(ready[1]);
    char ok = 0;
    const bool locked = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    return locked ? child : -1;
}

// SIGKILL cannot be caught, so no destructor of the child runs: what frees the lock is the kernel
// alone.
void end(pid_t child)
{
    ::kill(child, SIGKILL);
    // Waits until the process is really gone. Only then are its descriptors closed, and a tryLock
    // without waiting time can be expected to succeed.
    waitpid(child, nullptr, 0);
}
} // namespace

// The tests share one scratch folder, so each uses names of its own in it. Environment variables
// and the umask belong to the whole process and must be put back by the test that changes them.
class TestCommandChannel : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<ChannelRequest::Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::newRow("re-open") << QByteArray("show") << ChannelRequest::Reopen << QString();
        QTest::newRow("cli show") << QByteArray("Show_Normal_UI") << ChannelRequest::ShowNormalUi
                                  << QString();
        QTest::newRow("cli quit") << QByteArray("Close_Program") << ChannelRequest::CloseProgram << QString();
        // Cutting a CR LF line at its LF leaves the CR behind, and parse has to accept it.
        QTest::newRow("CR LF") << QByteArray("Close_Program\r") << ChannelRequest::CloseProgram << QString();
        QTest::newRow("url") << QByteArray("open camlinq:?arg1=-hide") << ChannelRequest::OpenUrl
                             << "camlinq:?arg1=-hide";
        // %0A, %25 and %0D become newline, percent sign and CR. Since the url may then hold a
        // newline, encode has to escape it again, which parse() checks.
        QTest::newRow("url with escapes")
            << QByteArray("open camlinq:?a=%0Ab%25%0D") << ChannelRequest::OpenUrl << "camlinq:?a=\nb%\r";
        QTest::newRow("url UTF-8") << QByteArray("open camlinq:?n=K\xc3\xb6ln") << ChannelRequest::OpenUrl
                                   << QString::fromUtf8("camlinq:?n=K\xc3\xb6ln");
        QTest::newRow("open without url") << QByteArray("open ") << ChannelRequest::Invalid << QString();
        // The explicit size of 8 keeps the bytes after the NUL. Without it the array would end at
        // the NUL and the row would test the plain "open a".
        QTest::newRow("NUL in url") << QByteArray("open a\0b", 8) << ChannelRequest::Invalid << QString();
        // Commands match exactly: another case, a leading blank, one more letter or no text at all
        // makes the request Invalid.
        QTest::newRow("other case") << QByteArray("SHOW") << ChannelRequest::Invalid << QString();
        QTest::newRow("blank around") << QByteArray(" show") << ChannelRequest::Invalid << QString();
        QTest::newRow("longer") << QByteArray("Close_Programs") << ChannelRequest::Invalid << QString();
        QTest::newRow("empty") << QByteArray() << ChannelRequest::Invalid << QString();
    }

    // Every request read back is the one sent, and what the parser reads
    // encodes to a line it reads the same way.
    void parse()
    {
        QFETCH(QByteArray, line);
        QFETCH(ChannelRequest::Kind, kind);
        QFETCH(QString, url);
        const ChannelRequest request = ChannelRequest::parse(line);
        QCOMPARE(request.kind, kind);
        QCOMPARE(request.url, url);
        // An Invalid request has no form on the wire: encode gives an empty array, not even a
        // newline.
        if (kind == ChannelRequest::Invalid) {
            QCOMPARE(request.encode(), QByteArray());
            return;
        }
        QByteArray encoded = request.encode();
        QVERIFY(encoded.endsWith('\n'));
        // A url with a raw newline would reach the other side as two requests, so the only newline
        // allowed is the one that ends the line.
        QCOMPARE(encoded.count('\n'), 1);
        encoded.chop(1);
        // The requests are compared, not the bytes, because two spellings can mean one request,
        // such as a command with and without a trailing CR.
        QVERIFY(ChannelRequest::parse(encoded) == request);
    }

    // What parse would refuse, encode must not produce: it answers with an empty array for an open
    // request with no url or with a NUL in it.
    void encodeRefuses()
    {
        QCOMPARE((ChannelRequest{ChannelRequest::OpenUrl, QString()}.encode()), QByteArray());
        QCOMPARE((ChannelRequest{ChannelRequest::OpenUrl, QString(QChar(0))}.encode()), QByteArray());
        // A line that the other side would drop is not sent.
        QCOMPARE((ChannelRequest{ChannelRequest::OpenUrl, QString(ChannelRequest::kMaxLine, 'x')}.encode()),
                 QByteArray());
        // The counter-check: a request without a url is fine for another kind, and its line comes
        // with the newline.
        QCOMPARE((ChannelRequest{ChannelRequest::Reopen, {}}.encode()), QByteArray("show\n"));
    }

    void takeLine()
    {
        // One whole line and the start of a second, as a read from a stream may deliver them. The
        // first call takes "show" and its newline out of the buffer.
        QByteArray buffer = "show\nClose_Pro";
        QByteArray line;
        QCOMPARE(ChannelRequest::takeLine(buffer, &line), ChannelRequest::Complete);
        QCOMPARE(line, QByteArray("show"));
        QCOMPARE(ChannelRequest::takeLine(buffer, &line), ChannelRequest::Incomplete);
        // An incomplete line stays in the buffer untouched, so that the next bytes, here "gram\n",
        // can be appended to it.
        QCOMPARE(buffer, QByteArray("Close_Pro"));
        // The limit counts the newline: kMaxLine - 1 characters and the newline just fit.
        buffer = QByteArray(ChannelRequest::kMaxLine - 1, 'x') + '\n';
        QCOMPARE(ChannelRequest::takeLine(buffer, &line), ChannelRequest::Complete);
        // Already too long with no newline in sight: no later byte could make this a line that
        // fits, so waiting for more would only let the buffer grow.
        buffer = QByteArray(ChannelRequest::kMaxLine, 'x');
        QCOMPARE(ChannelRequest::takeLine(buffer, &line), ChannelRequest::TooLong);
        buffer = QByteArray(ChannelRequest::kMaxLine, 'x') + '\n';
        QCOMPARE(ChannelRequest::takeLine(buffer, &line), ChannelRequest::TooLong);
    }

    // Only a real folder of this user with no rights for group or others is usable. The 0701 row
    // shows that even the lone search bit for others is too much.
    void runtimeFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("usable");
        QTest::newRow("own 0700") << "own 0700" << true;
        QTest::newRow("own 0755") << "own 0755" << false;
        QTest::newRow("own 0701") << "own 0701" << false;
        QTest::newRow("link to own 0700") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("other user's 0700") << "other" << false;
    }

    void runtimeFolder()
    {
        QFETCH(QString, setup);
        QFETCH(bool, usable);
        if (setup == "other" && geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        const QString dir = scratch.path() + "/" + QTest::currentDataTag();
        // The target would be accepted if named directly, so the link row can fail only because
        // the path is a link.
        const QString target = scratch.path() + "/target";
        QDir().mkpath(target);
        chmod(QFile::encodeName(target).constData(), 0700);
        if (setup == "link") {
            QVERIFY(QFile::link(target, dir));
        } else if (setup == "file") {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup != "missing") {
            QVERIFY(QDir().mkpath(dir));
            const mode_t mode = setup == "own 0755" ? 0755 : setup == "own 0701" ? 0701 : 0700;
            // mkpath obeys the umask, so the wanted mode is set afterwards.
            QCOMPARE(chmod(QFile::encodeName(dir).constData(), mode), 0);
            if (setup == "other")
                QCOMPARE(chown(QFile::encodeName(dir).constData(), 61234, 61234), 0);
        }
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // A failed QCOMPARE returns from the method at once; the guard restores the variable on
        // that way out too.
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        QString error;
        // A refusal is an empty path plus an error that names the folder; success leaves the error
        // empty.
        QCOMPARE(RuntimeFolder::path(&error), usable ? dir : QString());
        QCOMPARE(error.isEmpty(), usable);
        if (!usable)
            QVERIFY2(error.contains(dir), qPrintable(error));
    }

    // Without $XDG_RUNTIME_DIR: a folder of our own under the user's cache
    // folder, made on first use whatever the umask and said once in the log;
    // one that somebody else prepared is refused, and what another user made
    // in the temp folder first is never looked at.
    void runtimeFolderInCache()
    {
        const QByteArray savedXdg = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedXdg);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        // Nothing has made this folder yet, so the first call has to create both it and the
        // runtime folder below it.
        const QString cache = scratch.path() + "/cache";
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        const QString expected = cache + "/camlinq-runtime";
        CaptureLogger logger;
        // A second user's folder where the old fallback was: not ours, not used.
        const QString oldFallback = QDir::tempPath() + QString("/camlinq-runtime-%1").arg(getuid());
        // The checks come before mkpath so that a folder already there is neither changed here nor
        // removed by the guard below. Only root can plant one, since it must go to another user.
        const bool plantedOld =
            geteuid() == 0 && !QFileInfo::exists(oldFallback) && QDir().mkpath(oldFallback);
        const auto removeOld = qScopeGuard([&] {
            if (plantedOld)
                QDir().rmdir(oldFallback);
        });
        if (plantedOld) {
            QCOMPARE(chmod(QFile::encodeName(oldFallback).constData(), 0700), 0);
            QCOMPARE(chown(QFile::encodeName(oldFallback).constData(), 61234, 61234), 0);
        }
        // With an umask of 0 nothing trims the modes, so the 0700 and 0755 checked below must come
        // from the code under test.
        const mode_t oldMask = umask(0);
        QString error;
        QCOMPARE(RuntimeFolder::path(&error), expected);
        umask(oldMask);
        struct stat info {
        };
        QCOMPARE(lstat(QFile::encodeName(expected).constData(), &info), 0);
        // The mask drops the file type from st_mode and keeps the permission, set-id and sticky
        // bits, so a stray one of those would show as well.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(lstat(QFile::encodeName(cache).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0755));    // the desktop's own folder, as it makes it
        QCOMPARE(RuntimeFolder::path(&error), expected); // found again
        QCOMPARE(logger.count("XDG_RUNTIME_DIR is not set: the runtime folder is " + expected + "."), 1);

        // Ours gone loose: taken back to 0700. Another user's: refused.
        QCOMPARE(chmod(QFile::encodeName(expected).constData(), 0777), 0);
        // Unlike a folder named by $XDG_RUNTIME_DIR, where 0755 is refused, this one is repaired.
        QCOMPARE(RuntimeFolder::path(&error), expected);
        QCOMPARE(lstat(QFile::encodeName(expected).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        // A cache folder other users can write: they could swap ours.
        QCOMPARE(chmod(QFile::encodeName(cache).constData(), 0777), 0);
        QCOMPARE(RuntimeFolder::path(&error), QString());
        QVERIFY2(error.contains("can be written by other users"), qPrintable(error));
        // The cache folder is put right first; otherwise the next refusal could be due to its mode
        // and not to the owner.
        QCOMPARE(chmod(QFile::encodeName(cache).constData(), 0755), 0);
        if (geteuid() == 0) {
            QCOMPARE(chown(QFile::encodeName(expected).constData(), 61234, 61234), 0);
            QCOMPARE(RuntimeFolder::path(&error), QString());
            QVERIFY2(error.contains("belongs to user 61234"), qPrintable(error));
        }
        QVERIFY(QDir(expected).removeRecursively());
    }

    void lock()
    {
        const QString path = scratch.path() + "/camlinq.lock";
        QString error;
        {
            // This block must release the lock at its end, because the child of holdLock asks for
            // it without waiting.
            InstanceLock first;
            QCOMPARE(first.tryLock(path, 0, &error), InstanceLock::Locked);
            InstanceLock second;
            QCOMPARE(second.tryLock(path, 0, &error), InstanceLock::Held);
            // A refused object can ask again, and waiting 100 ms does not help while the holder
            // keeps the lock.
            QCOMPARE(second.tryLock(path, 100, &error), InstanceLock::Held);
            first.unlock();
            QCOMPARE(second.tryLock(path, 0, &error), InstanceLock::Locked);
        }
        // A holder killed with -9 leaves its file, and no lock.
        pid_t holder = holdLock(path);
        // A -1 must stop the test here: kill with pid -1 signals every process this user may
        // signal.
        QVERIFY(holder > 0);
        InstanceLock next;
        QCOMPARE(next.tryLock(path, 0, &error), InstanceLock::Held);
        end(holder);
        // The file alone does not mean a running instance; only the lock on it counts.
        QVERIFY(QFile::exists(path));
        QCOMPARE(next.tryLock(path, 0, &error), InstanceLock::Locked);
        next.unlock();

        // A holder that ends while we wait lets us in.
        holder = holdLock(path);
        QVERIFY(holder > 0);
        const pid_t killer = fork();
        if (killer == 0) {
            // The delay lets the tryLock below start while the lock is held; its 5000 ms leave
            // ample time after the kill at 200 ms.
            usleep(200 * 1000);
            ::kill(holder, SIGKILL);
            // Returning instead would run the remaining tests a second time in this child.
            _exit(0);
        }
        QCOMPARE(next.tryLock(path, 5000, &error), InstanceLock::Locked);
        waitpid(killer, nullptr, 0);
        // The killer sent the signal, but the holder is this process's child, so it is reaped
        // here.
        waitpid(holder, nullptr, 0);
    }

    // A program the holder starts does not keep the lock once the holder is gone.
    void lockNotInherited()
    {
        const QString path = scratch.path() + "/inherited.lock";
        QString error;
        QProcess child;
        {
            InstanceLock lock;
            QCOMPARE(lock.tryLock(path, 0, &error), InstanceLock::Locked);
            child.start("sleep", {"30"});
            // The program has to be running before `lock` goes out of scope. A descriptor it had
            // inherited could then keep the lock alive for the 30 seconds of its sleep.
            QVERIFY(child.waitForStarted());
        }
        const auto stop = qScopeGuard([&] {
            child.kill();
            child.waitForFinished();
        });
        InstanceLock after;
        QCOMPARE(after.tryLock(path, 0, &error), InstanceLock::Locked);
    }

    void lockRefusesLink()
    {
        const QString path = scratch.path() + "/linked.lock";
        // The link points to nothing, so an open that followed it would create the file
        // "elsewhere". The attempt has to end as Failed, not Held, and leave no such file.
        QVERIFY(QFile::link(scratch.path() + "/elsewhere", path));
        InstanceLock lock;
        QString error;
        QCOMPARE(lock.tryLock(path, 0, &error), InstanceLock::Failed);
        QVERIFY(!QFile::exists(scratch.path() + "/elsewhere"));
        QVERIFY(error.contains(path));
    }
};

QTEST_GUILESS_MAIN(TestCommandChannel)
#include "tst_commandchannel.moc"
