/*
 * Calls the osal functions, isAppRunning() and the DesktopEntry parser, and checks results,
 * messages and the behaviour of real child processes. initTestCase() limits the search for desktop
 * entries to a scratch folder and installs a handler that collects Qt's messages; init() empties
 * that list, so a test can ask for exactly one message or none. Where a second process is needed,
 * the helper named by MACSYSTEM_PROBE holds a lock, waits, or writes down how it was started. The
 * sleep test starts its own D-Bus daemon and plays the login manager on it.
 */
#include "../common/otheruser.h"
#include "desktopentry.h"
#include "macsystemlog.h"
#include "orlumacsystem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The pointer leads into the string's own buffer, so it is valid only while the string lives
// unchanged. A temporary such as name + "2" lasts until the end of the full expression, which is
// enough for a call.
const uint16_t* u16(const QString& text)
{
    return reinterpret_cast<const uint16_t*>(text.utf16());
}

// Everything written to Qt's message output while a test runs.
QMutex messagesMutex;
// Guarded by messagesMutex, like the list of types below. Both lists grow and are cleared
// together, so an index means the same message in both.
QStringList messages;
QList<QtMsgType> messageTypes;

// Qt calls the handler on whichever thread writes the message, hence the lock.
void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&messagesMutex);
    messages << text;
    messageTypes << type;
}

void clearMessages()
{
    QMutexLocker lock(&messagesMutex);
    messages.clear();
    messageTypes.clear();
}

// Locks and process names are visible outside this process, so the process id and a random number
// below 100000 keep test runs side by side from meeting, as in "plain-4711-20333".
QString uniqueName(const QString& what)
{
    return QString("%1-%2-%3")
        .arg(what)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->bounded(100000));
}

// One line the child prints on its standard output, within a few seconds.
QByteArray childLine(QProcess& child)
{
    // Output can arrive in pieces, so one readyRead is not proof of a whole line. The loop goes on
    // in steps of 200 ms for up to 10 seconds more; after that the caller gets whatever is there,
    // and its comparison fails.
    if (!child.canReadLine())
        child.waitForReadyRead(10000);
    QElapsedTimer timer;
    timer.start();
    while (!child.canReadLine() && timer.elapsed() < 10000)
        child.waitForReadyRead(200);
    return child.readLine().trimmed();
}

// The helper waits until it is killed, so a test has to end it. Waiting for the end matters as
// well: appRunning() checks right afterwards that the process is no longer found.
void killChild(QProcess& child)
{
    if (child.state() != QProcess::NotRunning) {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
    }
}

struct SleepEvent {
    void* context;
    int event;
    void* notification;
    // Has to be noted during the callback, since the thread can no longer be found out when the
    // test looks at the list.
    bool onMainThread;
};
// Each recording function has its own list, so the test can tell which of two registered listeners
// was called.
QList<SleepEvent> sleepEvents;
QList<SleepEvent> otherEvents;

void recordSleepEvent(void* context, int event, void* notification)
{
    sleepEvents << SleepEvent{context, event, notification, QThread::currentThread() == qApp->thread()};
}

void recordOtherEvent(void* context, int event, void* notification)
{
    otherEvents << SleepEvent{context, event, notification, QThread::currentThread() == qApp->thread()};
}
} // namespace

// Sees every PrepareForSleep on the bus, whoever sends it: once it has seen a
// signal, the listener under test has had its chance to see it too.
class SignalSentinel : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public slots:
    // Counts the signals for sleep and for wake alike, so the expected count is simply the number
    // of signals sent so far.
    void seen(bool) { ++count; }
};

class TestMacSystem : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QtMessageHandler previousHandler = nullptr;

    // Gives the helper a name of its own, so that a search by program name can only find this
    // copy. Returns a null string if copying fails.
    QString probeCopy(const QString& folder, const QString& name)
    {
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(name);
        // QFile::copy() does not overwrite, so an older copy has to go first.
        QFile::remove(target);
        if (!QFile::copy(MACSYSTEM_PROBE, target))
            return QString();
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return target;
    }

    QStringList readProbeOutput(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // Only the piece after the final newline is removed. Other empty lines carry meaning: a
        // helper started without a desktop entry and arguments writes its folder and an empty
        // line, which must be read as two lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        // Desktop entries come only from the scratch folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath("data")));
        // Both variables are set, so that entries installed on the machine cannot be found and
        // change a result.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(scratch.filePath("system-data")));
        QDir().mkpath(scratch.filePath("data/applications"));
        previousHandler = qInstallMessageHandler(collectMessage);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init() { clearMessages(); }

    void logLine_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        // The names are padded to 13 characters. With the blank that the expression below adds,
        // the time starts at the 15th character whatever the level.
        QTest::newRow("fatal") << 0 << "FATAL        ";
        QTest::newRow("critical") << 1 << "CRITICAL     ";
        QTest::newRow("error") << 2 << "ERROR        ";
        QTest::newRow("warning") << 3 << "WARNING      ";
        QTest::newRow("detail") << 4 << "DETAIL MSG   ";
    }

    void logLine()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        // The text argument contains "%1" and a UTF-8 letter. The first must survive as plain
        // text, and the second must arrive as one character. Qt's own message type stays
        // QtDebugMsg at each level, since the level is part of the text.
        _MacSystemLog::log(_MacSystemLog::LogLevel(level), "value %d, %s", 42, "caf\xc3\xa9 %1");
        QMutexLocker lock(&messagesMutex);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messageTypes.first(), QtDebugMsg);
        const QRegularExpression line(
            "^" + QRegularExpression::escape(name) +
            " \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d system/macOSAL : value 42, café %1$");
        QVERIFY2(line.match(messages.first()).hasMatch(), qPrintable(messages.first()));
    }

    void freeSpace()
    {
        const QString folder = scratch.path();
        const int64_t free = osalFreeSpace(u16(folder));
        // The reference value is read a moment later than the tested one. The allowed gap is 1 %
        // of it or 64 MiB (64 << 20 = 67108864 bytes), whichever is larger.
        const qint64 expected = QStorageInfo(folder).bytesAvailable();
        QVERIFY2(free > 0, qPrintable(QString::number(free)));
        // Other programs write meanwhile: close, not equal.
        QVERIFY2(qAbs(free - expected) <= qMax(expected / 100, qint64(64) << 20),
                 qPrintable(QString("%1 vs %2").arg(free).arg(expected)));
        QVERIFY(messages.isEmpty());

        // A folder that cannot be queried gives 0 and exactly one ERROR line, which names the
        // function and the folder.
        const QString missing = scratch.filePath("no/such/folder");
        QCOMPARE(osalFreeSpace(u16(missing)), int64_t(0));
        QMutexLocker lock(&messagesMutex);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith("ERROR         "), qPrintable(messages.first()));
        QVERIFY2(
            messages.first().contains(" system/macOSAL : Mac System::osalFreeSpace() - " + missing + ": "),
            qPrintable(messages.first()));
    }

    void lockNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << uniqueName("plain");
        QTest::newRow("non-ASCII") << uniqueName("Kamera-Sperre-\u00fc\u4e2d");
        // Longer than a socket address can carry.
        QTest::newRow("long") << uniqueName(QString(300, 'x'));
        // The empty string is a lock name like the others.
        QTest::newRow("empty") << QString();
    }

    void lockNames()
    {
        QFETCH(QString, name);
        OsalIpcLockHandle* first = osalIpcLock(u16(name));
        QVERIFY(first);
        // A second attempt is refused even within the same process: the lock is not counted per
        // owner.
        QVERIFY(!osalIpcLock(u16(name)));
        // A different name is not affected.
        OsalIpcLockHandle* other = osalIpcLock(u16(name + "2"));
        QVERIFY(other);
        osalIpcUnlock(other);
        osalIpcUnlock(first);
        OsalIpcLockHandle* again = osalIpcLock(u16(name));
        QVERIFY(again);
        osalIpcUnlock(again);
        // Unlocking null has no effect, so a caller may pass on the result of a refused lock.
        osalIpcUnlock(nullptr);
        // A refusal is an ordinary answer and not an error, so none of the calls above may have
        // written a message.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }

    // Another user cannot take a name first: neither by binding the
    // abstract socket name that once served as the lock, nor by a file of
    // its own where ours would go.
    void lockNotSquattedByOtherUser()
    {
        const QString reason = OtherUser::unavailableReason();
        if (!reason.isEmpty()) {
            // On a CI machine a missing second user fails the test, so that it cannot go unrun
            // there unnoticed; elsewhere it is skipped.
            if (qEnvironmentVariable("CI") == "true")
                QFAIL(qPrintable(reason));
            QSKIP(qPrintable(reason));
        }
        const QString name = uniqueName("squat");
        const QByteArray abstractName =
            "orlu-ipc-lock/" + QByteArray::number(quint64(::geteuid())) + "/" + name.toUtf8();
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // The file is named after the UTF-8 bytes of the lock name in hexadecimal, so "squat"
        // would start with 7371756174. A slash in a name could thus not lead to another folder.
        const QByteArray fileName = runtime + "/orlu-ipc-lock/lock-" + name.toUtf8().toHex();
        // The pipe works in both directions of time: the other user's process reports through it
        // that it is ready, and closing the read end later tells that process to finish.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t squatter = OtherUser::start([&] {
            ::close(ready[0]);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ::memcpy(address.sun_path + 1, abstractName.constData(), size_t(abstractName.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // An abstract socket name starts after a zero byte, and its length is given by the
            // address length alone. Passing the full size of the structure would make the trailing
            // zeros part of the name, and it would be a different one.
            const socklen_t length =
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(abstractName.size()));
            const bool squatted = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
            const int file = ::open(fileName.constData(), O_RDWR | O_CREAT, 0644);
            // 'y' needs both: the socket name could be taken, and the file could not be created in
            // our folder.
            const char answer = squatted && file < 0 ? 'y' : 'n';
            ::write(ready[1], &answer, 1);
            // No readable or writable state is asked for; poll() reports POLLERR once the last
            // read end is closed. The child has closed its own copy, so the close in the parent
            // wakes it.
            pollfd p{ready[1], POLLERR, 0};
            ::poll(&p, 1, 10000); // holds the name until the test is done
            return 0;
        });
        ::close(ready[1]);
        char answer = 0;
        pollfd p{ready[0], POLLIN, 0};
        // The lock is tried only after this answer, so the other user is certain to have been
        // first. The time limit keeps a stuck child from blocking the test.
        QVERIFY(::poll(&p, 1, 5000) == 1 && ::read(ready[0], &answer, 1) == 1);
        QCOMPARE(answer, 'y'); // the old name is squatted, our folder stayed closed
        OsalIpcLockHandle* mine = osalIpcLock(u16(name));
        QVERIFY(mine);
        osalIpcUnlock(mine);
        ::close(ready[0]);
        // The read end has to be closed before this wait, or the child would sit in poll() for its
        // full 10 seconds, longer than the 5 allowed here.
        QCOMPARE(OtherUser::wait(squatter, 5000), 0);
    }

    void lockAcrossProcesses()
    {
        const QString name = uniqueName("across");
        QProcess holder;
        holder.start(MACSYSTEM_PROBE, {"lock", name});
        QVERIFY(holder.waitForStarted());
        // The holder prints this after it has taken the lock, so the attempt below cannot come too
        // early.
        QCOMPARE(childLine(holder), QByteArray("locked"));
        QVERIFY(!osalIpcLock(u16(name)));

        // The kernel frees the name of a holder that is killed outright.
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(10000));
        OsalIpcLockHandle* mine = osalIpcLock(u16(name));
        QVERIFY(mine);

        // The roles are swapped: this process holds the name now, and a new one is refused and
        // ends by itself.
        QProcess second;
        second.start(MACSYSTEM_PROBE, {"lock", name});
        QVERIFY(second.waitForStarted());
        QCOMPARE(childLine(second), QByteArray("refused"));
        QVERIFY(second.waitForFinished(10000));
        osalIpcUnlock(mine);

        // After the unlock another process can take the name. It then waits, so it has to be
        // killed.
        QProcess third;
        third.start(MACSYSTEM_PROBE, {"lock", name});
        QVERIFY(third.waitForStarted());
        QCOMPARE(childLine(third), QByteArray("locked"));
        killChild(third);
    }

    void lockNotKeptByStartedPrograms()
    {
        const QString name = uniqueName("inherit");
        // The lock is taken before the child starts, so anything that can be inherited is there to
        // inherit. If the child kept the lock open, the name would still be taken after
        // osalIpcUnlock().
        OsalIpcLockHandle* held = osalIpcLock(u16(name));
        QVERIFY(held);
        QProcess child;
        child.start(MACSYSTEM_PROBE, {"wait"});
        QVERIFY(child.waitForStarted());
        QCOMPARE(childLine(child), QByteArray("ready"));
        osalIpcUnlock(held);
        // Still running, the child must not hold the name in our place.
        OsalIpcLockHandle* again = osalIpcLock(u16(name));
        QVERIFY(again);
        osalIpcUnlock(again);
        killChild(child);
    }

    void appRunning()
    {
        // Neither an empty name nor a null pointer may match a process.
        QVERIFY(!isAppRunning(u16(QString())));
        QVERIFY(!isAppRunning(nullptr));

        const QString exeName = uniqueName("msprobe");
        const QString desktopId = uniqueName("org.example.Probe");
        const QString program = probeCopy(scratch.filePath("running"), exeName);
        QVERIFY(!program.isEmpty());
        // The copied file alone does not count; the program has to be running.
        QVERIFY(!isAppRunning(u16(exeName)));
        QVERIFY(!isAppRunning(u16(desktopId)));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The desktop id is found through this variable in the environment of the running process.
        // The test creates no entry at that path.
        env.insert("GIO_LAUNCHED_DESKTOP_FILE", "/usr/share/applications/" + desktopId + ".desktop");
        child.setProcessEnvironment(env);
        child.start(program, {"wait"});
        QVERIFY(child.waitForStarted());
        // The line proves that the helper itself is running by now, so its name and environment
        // are in place for the search.
        QCOMPARE(childLine(child), QByteArray("ready"));

        QVERIFY(isAppRunning(u16(exeName)));
        QVERIFY(isAppRunning(u16(desktopId)));
        QVERIFY(isAppRunning(u16(desktopId + ".desktop")));
        // Exact matches only.
        QVERIFY(!isAppRunning(u16(exeName.left(exeName.size() - 1))));
        // Upper and lower case are distinct, and the beginning of an id, as in the next line, is
        // not enough.
        QVERIFY(!isAppRunning(u16(desktopId.toUpper())));
        QVERIFY(!isAppRunning(u16("org.example")));

        killChild(child);
        QVERIFY(!isAppRunning(u16(exeName)));
        QVERIFY(!isAppRunning(u16(desktopId)));
    }

    void desktopEntry()
    {
        // The text holds some traps: "\s" in a value stands for a blank, the German name must not
        // replace the plain one, and the keys of the action group must not reach the main entry.
        // Otherwise exec would be "other" and hidden true.
        const DesktopEntry entry = DesktopEntry::parse("# comment\n"
                                                       "[Desktop Entry]\n"
                                                       "Type=Application\n"
                                                       "Name=Camera\\sTool\n"
                                                       "Name[de]=Kamerawerkzeug\n"
                                                       "Exec=tool --x\n"
                                                       "Path=/opt/tool\n"
                                                       "Icon=camera\n"
                                                       "\n"
                                                       "[Desktop Action New]\n"
                                                       "Exec=other\n"
                                                       "Hidden=true\n");
        QVERIFY(entry.valid);
        QVERIFY(!entry.hidden);
        QCOMPARE(entry.type, QString("Application"));
        QCOMPARE(entry.name, QString("Camera Tool"));
        QCOMPARE(entry.exec, QString("tool --x"));
        QCOMPARE(entry.path, QString("/opt/tool"));
        QCOMPARE(entry.icon, QString("camera"));
        // Without a [Desktop Entry] group there is no valid entry, whatever keys follow.
        QVERIFY(!DesktopEntry::parse("[Other]\nExec=x\n").valid);
    }

    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << "tool -a b"
                               << "" << QStringList{"tool", "-a", "b"};
        QTest::newRow("blanks") << "  tool\t -a  "
                                << "" << QStringList{"tool", "-a"};
        // Within quotes a backslash protects a quote, a dollar sign or another backslash and
        // disappears itself. Quoted blanks do not split the argument.
        QTest::newRow("quoted") << "\"/opt/my tool/run\" \"say \\\"hi\\\"\" \"cost \\$5\" \"a\\\\b\""
                                << "" << QStringList{"/opt/my tool/run", "say \"hi\"", "cost $5", "a\\b"};
        // A pair of quotes with nothing inside is an argument too and must not be dropped with the
        // blanks.
        QTest::newRow("quoted empty") << "tool \"\""
                                      << "" << QStringList{"tool", ""};
        // Codes for files and URLs vanish completely, since nothing is opened; they leave no empty
        // argument behind.
        QTest::newRow("files and urls") << "tool %f %F %u %U --x"
                                        << "" << QStringList{"tool", "--x"};
        QTest::newRow("deprecated codes") << "tool %d %D %n %N %v %m"
                                          << "" << QStringList{"tool"};
        // This one code turns into two arguments, but only if the entry has an icon; the next row
        // shows it vanishing.
        QTest::newRow("icon") << "tool %i"
                              << "camera" << QStringList{"tool", "--icon", "camera"};
        QTest::newRow("no icon") << "tool %i"
                                 << "" << QStringList{"tool"};
        // The name contains a blank, yet "--name=Camera Tool" stays one argument: the line is
        // split before the codes are replaced.
        QTest::newRow("name and file")
            << "tool --name=%c --file=%k"
            << "" << QStringList{"tool", "--name=Camera Tool", "--file=/apps/t.desktop"};
        QTest::newRow("percent") << "tool 100%%"
                                 << "" << QStringList{"tool", "100%"};
        // No shell takes part, so separators and pipes are plain arguments and $HOME is not
        // replaced.
        QTest::newRow("no shell") << "tool ; rm -rf x | y $HOME"
                                  << "" << QStringList{"tool", ";", "rm", "-rf", "x", "|", "y", "$HOME"};
        // A broken line gives an empty list and not the part before the error, so "tool" alone is
        // not started.
        QTest::newRow("unclosed quote") << "tool \"open"
                                        << "" << QStringList();
        QTest::newRow("empty") << ""
                               << "" << QStringList();
        QTest::newRow("only a code") << "%U"
                                     << "" << QStringList();
    }

    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QString, icon);
        QFETCH(QStringList, expected);
        QCOMPARE(DesktopEntry::execArguments(exec, "Camera Tool", icon, "/apps/t.desktop"), expected);
    }

    void launchByPathName()
    {
        const QString bin = scratch.filePath("bin");
        const QString name = uniqueName("camlinq-launch-probe");
        QVERIFY(!probeCopy(bin, name).isEmpty());
        const QString out = scratch.filePath(name + ".out");
        const QByteArray oldPath = qgetenv("PATH");
        // The scratch folder goes in front of the old PATH, which stays searchable. The helper
        // inherits the next variable and learns from it where to write.
        qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
        qputenv("MACSYSTEM_PROBE_OUT", QFile::encodeName(out));
        const int result = osalLunchProgram(u16(name));
        // Restored before the first check, because a failing QCOMPARE leaves the function at once
        // and later tests would run with the changed PATH.
        qputenv("PATH", oldPath);
        QCOMPARE(result, 0);
        // The launch returns without waiting for the program, so the test waits for its file. The
        // helper renames the finished file into place, so once it exists it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
        const QStringList lines = readProbeOutput(out);
        QCOMPARE(lines.size(), 2); // working folder, no desktop entry, no arguments
        QCOMPARE(lines.at(1), QString());
    }

    void launchByDesktopId()
    {
        const QString id = uniqueName("org.example.LaunchProbe");
        const QString workdir = scratch.filePath("work dir");
        QDir().mkpath(workdir);
        const QString desktop = scratch.filePath("data/applications/" + id + ".desktop");
        QFile file(desktop);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The program is quoted, "%U" has to vanish and "%c" becomes the name of the entry. The
        // blank in the working folder checks that Path is taken as a whole.
        file.write("[Desktop Entry]\nType=Application\nName=Launch Probe\n"
                   "Exec=\"" +
                   QByteArray(MACSYSTEM_PROBE) +
                   "\" first \"two words\" %U --name=%c\n"
                   "Path=" +
                   workdir.toUtf8() + "\n");
        file.close();

        // The three accepted spellings: the id, the id with its suffix, and the full path of the
        // entry. Each must lead to the same start.
        for (const QString& name : {id, id + ".desktop", desktop}) {
            // A fresh file for each round, or the result of the previous one would satisfy the
            // wait.
            const QString out = scratch.filePath(uniqueName("desktop") + ".out");
            qputenv("MACSYSTEM_PROBE_OUT", QFile::encodeName(out));
            QCOMPARE(osalLunchProgram(u16(name)), 0);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
            QCOMPARE(readProbeOutput(out),
                     (QStringList{workdir, desktop, "first", "two words", "--name=Launch Probe"}));
        }
    }

    void launchFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("entry");
        const QByteArray probe(MACSYSTEM_PROBE);
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("unknown") << uniqueName("no-such-program") << QByteArray();
        // The path exists but is a folder, so finding something there is not enough to start it.
        QTest::newRow("not executable") << scratch.filePath("data/applications") << QByteArray();
        QTest::newRow("hidden entry")
            << uniqueName("org.example.Hidden")
            << "[Desktop Entry]\nType=Application\nExec=" + probe + "\nHidden=true\n";
        QTest::newRow("link entry") << uniqueName("org.example.Link")
                                    << QByteArray(
                                           "[Desktop Entry]\nType=Link\nURL=https://camlinq.invalid/\n");
        // The quote before the program is never closed, so the whole Exec line is unusable
        // although the program exists.
        QTest::newRow("broken exec") << uniqueName("org.example.Broken")
                                     << "[Desktop Entry]\nType=Application\nExec=\"" + probe + "\n";
        QTest::newRow("missing program")
            << uniqueName("org.example.Gone")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=/no/such/prog\n");
    }

    void launchFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, entry);
        if (!entry.isEmpty()) {
            QFile file(scratch.filePath("data/applications/" + name + ".desktop"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry);
        }
        const QString out = scratch.filePath(uniqueName("fail") + ".out");
        qputenv("MACSYSTEM_PROBE_OUT", QFile::encodeName(out));
        QCOMPARE(osalLunchProgram(u16(name)), -1);
        // A wrong start would show only after a while. Some rows name the real helper, so the wait
        // gives it time to leave the file that must not appear.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(out));
    }

    void sleepAndWake()
    {
        // A private bus stands in for the system bus; only this process knows it.
        QTemporaryDir busDir;
        QVERIFY(busDir.isValid());
        const QString config = busDir.filePath("bus.conf");
        QFile conf(config);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The policy lets any client own any name and send anywhere. The test needs that to appear
        // as org.freedesktop.login1 without special rights.
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <listen>unix:path=" +
                   QFile::encodeName(busDir.filePath("bus")) +
                   "</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow user=\"*\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
        conf.close();
        QProcess daemon;
        // With --nofork the daemon remains the direct child and can be ended through QProcess. The
        // address is printed on standard output, where childLine() picks it up.
        daemon.start("dbus-daemon",
                     {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY2(daemon.waitForStarted(10000),
                 "dbus-daemon (Debian package dbus-daemon) could not be started");
        const QString address = QString::fromUtf8(childLine(daemon));
        QVERIFY2(address.startsWith("unix:"), qPrintable(address + daemon.readAllStandardError()));
        // Must be set before the first use of systemBus() in this process: Qt opens that
        // connection once and keeps it, so a later change would have no effect.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

        QDBusConnection system = QDBusConnection::systemBus();
        QVERIFY2(system.isConnected(), qPrintable(system.lastError().message()));
        // Two separate connections, so the bus sees two senders. Only the first owns the service
        // name of the login manager; the other sends the same signal without it.
        QDBusConnection login1 = QDBusConnection::connectToBus(address, "login1");
        QDBusConnection intruder = QDBusConnection::connectToBus(address, "intruder");
        QVERIFY(login1.isConnected() && intruder.isConnected());
        QVERIFY(login1.registerService("org.freedesktop.login1"));

        const char* path = "/org/freedesktop/login1";
        const char* interface = "org.freedesktop.login1.Manager";
        SignalSentinel sentinel;
        // The empty service name accepts any sender, so the sentinel also counts the signals that
        // the listener has to ignore.
        QVERIFY(system.connect(QString(), path, interface, "PrepareForSleep", &sentinel, SLOT(seen(bool))));

        // A reply on a connection means the bus has handled everything sent on it before.
        auto settle = [](QDBusConnection& connection) {
            QVERIFY(connection.interface()->isServiceRegistered("org.freedesktop.DBus").value());
        };
        // Settling after each signal fixes the order across connections: the bus has handled this
        // one before the next is sent from elsewhere.
        auto emitSleep = [&](QDBusConnection& from, bool start) {
            QDBusMessage message = QDBusMessage::createSignal(path, interface, "PrepareForSleep");
            message << start;
            QVERIFY(from.send(message));
            settle(from);
        };
        // Waits until the signal has reached this process, then lets queued deliveries run.
        auto awaitSentinel = [&](int count) {
            QTRY_COMPARE_WITH_TIMEOUT(sentinel.count, count, 10000);
            QCoreApplication::processEvents();
        };

        sleepEvents.clear();
        otherEvents.clear();
        // Only the addresses are used, to tell which registration a callback belongs to.
        int contextA = 0, contextB = 0;
        osalRegisterSystemEventListener(recordSleepEvent, &contextA);
        // Makes sure that whatever the registration has sent on this connection is in force before
        // the first signal goes out.
        settle(system);

        // Anyone may send on a bus: only the login manager's own signal counts.
        emitSleep(intruder, true);
        emitSleep(login1, true);
        emitSleep(login1, false);
        awaitSentinel(3);
        // Three signals have arrived, but the one from the other connection does not count. True
        // means that sleep is coming and false that the system is awake again.
        QTRY_COMPARE_WITH_TIMEOUT(sleepEvents.size(), 2, 10000);
        QCOMPARE(sleepEvents.at(0).event, OSAL_SYSTEM_WILL_SLEEP);
        QCOMPARE(sleepEvents.at(1).event, OSAL_SYSTEM_DID_WAKE);
        for (const SleepEvent& e : sleepEvents) {
            QCOMPARE(e.context, static_cast<void*>(&contextA));
            QVERIFY(e.onMainThread);
            QVERIFY(!e.notification);
        }

        // A second listener replaces the first.
        osalRegisterSystemEventListener(recordOtherEvent, &contextB);
        emitSleep(login1, true);
        awaitSentinel(4);
        QTRY_COMPARE_WITH_TIMEOUT(otherEvents.size(), 1, 10000);
        QCOMPARE(otherEvents.at(0).event, OSAL_SYSTEM_WILL_SLEEP);
        QCOMPARE(otherEvents.at(0).context, static_cast<void*>(&contextB));
        // The first listener has received nothing new, so the second has replaced it and was not
        // merely added.
        QCOMPARE(sleepEvents.size(), 2);

        // A null listener stops the notifications...
        osalRegisterSystemEventListener(nullptr, nullptr);
        emitSleep(login1, false);
        emitSleep(login1, true);
        // 4 signals before and 2 now make 6. The short wait after it gives a late callback the
        // chance to show up before the lists are checked.
        awaitSentinel(6);
        QTest::qWait(100);
        QCOMPARE(sleepEvents.size(), 2);
        QCOMPARE(otherEvents.size(), 1);

        // ...until one registers again.
        osalRegisterSystemEventListener(recordSleepEvent, &contextB);
        settle(system);
        emitSleep(login1, false);
        // The sentinel is not needed here, since a callback is expected and can be waited for
        // directly.
        QTRY_COMPARE_WITH_TIMEOUT(sleepEvents.size(), 3, 10000);
        QCOMPARE(sleepEvents.at(2).event, OSAL_SYSTEM_DID_WAKE);
        QCOMPARE(sleepEvents.at(2).context, static_cast<void*>(&contextB));
        QCOMPARE(otherEvents.size(), 1);

        // The contexts are local variables, so the listener is removed before they go out of
        // scope. The connections are closed while the daemon is still running.
        osalRegisterSystemEventListener(nullptr, nullptr);
        QDBusConnection::disconnectFromBus("login1");
        QDBusConnection::disconnectFromBus("intruder");
        daemon.terminate();
        QVERIFY(daemon.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestMacSystem)
#include "tst_macsystem.moc"
