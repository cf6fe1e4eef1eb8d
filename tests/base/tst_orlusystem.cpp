#include "orluinterprocesslock.h"
#include "orlumacsystem.h"
#include "orlusystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
QString uniqueName(const char* what)
{
    return QString("%1-%2-%3")
        .arg(what)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->bounded(100000));
}

QStringList messages;
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

// Whether the system-wide name is free right now: taken and given back at once.
bool nameIsFree(const QString& systemName)
{
    OsalIpcLockHandle* probe = osalIpcLock(reinterpret_cast<const uint16_t*>(systemName.utf16()));
    osalIpcUnlock(probe);
    return probe != nullptr;
}
} // namespace

class TestOrluSystem : public QObject
{
    Q_OBJECT

private slots:
    void reentrantLock()
    {
        const QString name = uniqueName("reentrant");
        const QString systemName = "OrluLock" + name;
        OrluInterProcessLock lock(name);
        QVERIFY(nameIsFree(systemName)); // nothing is taken by the constructor
        QVERIFY(lock.lock());
        QVERIFY(lock.lock());
        QVERIFY(!nameIsFree(systemName));
        lock.unlock();
        QVERIFY(!nameIsFree(systemName));
        lock.unlock();
        QVERIFY(nameIsFree(systemName));
        lock.unlock(); // on a free object: nothing
        QVERIFY(nameIsFree(systemName));
        QVERIFY(lock.lock());
        QVERIFY(!nameIsFree(systemName));
        lock.unlock();
        QVERIFY(nameIsFree(systemName));
    }

    void sameNameExcludes()
    {
        const QString name = uniqueName("same");
        OrluInterProcessLock first(name);
        OrluInterProcessLock second(name);
        QVERIFY(first.lock());
        QVERIFY(!second.lock());
        QVERIFY(!second.lock());
        // A refused object holds nothing: its unlock cannot release the first's name.
        second.unlock();
        QVERIFY(!nameIsFree("OrluLock" + name));
        first.unlock();
        QVERIFY(second.lock());
        QVERIFY(!first.lock());
        second.unlock();
        // The refused lock() calls were not counted: one unlock frees it.
        QVERIFY(nameIsFree("OrluLock" + name));
    }

    void destructorReleases()
    {
        const QString name = uniqueName("destroyed");
        {
            OrluInterProcessLock lock(name);
            QVERIFY(lock.lock());
            QVERIFY(lock.lock());
            QVERIFY(lock.lock());
        }
        QVERIFY(nameIsFree("OrluLock" + name));
        // The name given is not itself the system name.
        OsalIpcLockHandle* bare = osalIpcLock(reinterpret_cast<const uint16_t*>(name.utf16()));
        QVERIFY(bare);
        OrluInterProcessLock lock(name);
        QVERIFY(lock.lock());
        osalIpcUnlock(bare);
    }

    void freeSpace()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const qint64 free = OrluSystem::freeSpace(dir.path());
        const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
        QVERIFY(free >= 0);
        QVERIFY2(qAbs(free - expected) <= qMax(expected / 100, qint64(64) << 20),
                 qPrintable(QString("%1 vs %2").arg(free).arg(expected)));

        // A missing folder is answered here, without the system layer's error line.
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        const qint64 missing = OrluSystem::freeSpace(dir.filePath("missing"));
        qInstallMessageHandler(previous);
        QCOMPARE(missing, qint64(-1));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QCOMPARE(OrluSystem::freeSpace(QString()), qint64(-1));
        QFile file(dir.filePath("plain-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(OrluSystem::freeSpace(file.fileName()), qint64(-1)); // not a folder
    }
};

QTEST_GUILESS_MAIN(TestOrluSystem)
#include "tst_orlusystem.moc"
