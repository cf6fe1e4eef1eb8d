/*
 * Exercises RefCountedSingleton through a class that keeps the instance pointer, the holder count
 * and the mutex as statics and passes them to each acquire() and release(). Two more counters
 * record how often an object was made and destroyed. They run on for the whole process, so the
 * first test can expect absolute numbers while the second has to compare differences.
 */
#include "log/refcountedsingleton.h"

#include <QtTest>

namespace
{
// Counts its lives; its destructor locks dataMutex as the network objects' do.
class Counted
{
public:
    static Counted* acquire()
    {
        // The lambda is run only when there is no instance yet, so created counts real
        // constructions and not calls. Being inside a member function, it may use the private
        // constructor.
        return RefCountedSingleton<Counted>::acquire(instCounted, refCount, dataMutex, [] {
            ++created;
            return new Counted();
        });
    }
    static void release() { RefCountedSingleton<Counted>::release(instCounted, refCount, dataMutex); }
    ~Counted()
    {
        // A QMutex is not recursive. If release() deleted the object while still holding
        // dataMutex, this line would block for ever.
        QMutexLocker lock(&dataMutex);
        ++destroyed;
    }

    static Counted* instCounted;
    static int refCount;
    static QMutex dataMutex;
    static int created;
    static int destroyed;

private:
    Counted() = default;
};

Counted* Counted::instCounted = nullptr;
int Counted::refCount = 0;
QMutex Counted::dataMutex;
int Counted::created = 0;
int Counted::destroyed = 0;
} // namespace

class TestRefCountedSingleton : public QObject
{
    Q_OBJECT

private slots:
    // One instance for every holder, deleted with the last release, a new one
    // on the next acquire; a release without a holder changes nothing.
    void countsHoldersAndDeletesWithTheLast()
    {
        // Without a holder the count must stay at 0; at -1 the next acquire() would bring it to 0
        // with a live object.
        Counted::release();
        QCOMPARE(Counted::refCount, 0);
        QCOMPARE(Counted::destroyed, 0);

        Counted* first = Counted::acquire();
        QCOMPARE(Counted::acquire(), first);
        QCOMPARE(Counted::instCounted, first);
        QCOMPARE(Counted::refCount, 2);
        QCOMPARE(Counted::created, 1);

        Counted::release();
        QCOMPARE(Counted::refCount, 1);
        QCOMPARE(Counted::destroyed, 0);
        QCOMPARE(Counted::instCounted, first);

        Counted::release(); // the destructor locks dataMutex: no deadlock
        QCOMPARE(Counted::refCount, 0);
        QCOMPARE(Counted::destroyed, 1);
        QCOMPARE(Counted::instCounted, nullptr);

        Counted::release();
        QCOMPARE(Counted::refCount, 0);
        QCOMPARE(Counted::destroyed, 1);

        QVERIFY(Counted::acquire() != nullptr);
        QCOMPARE(Counted::created, 2);
        QCOMPARE(Counted::refCount, 1);
        Counted::release();
        QCOMPARE(Counted::destroyed, 2);
    }

    // Holders on many threads at once share one instance and leave none behind.
    void concurrentHoldersShareOneInstance()
    {
        const int createdBefore = Counted::created;
        const int destroyedBefore = Counted::destroyed;
        // The anchor keeps the count at 1 or more while the threads run. Without it the object
        // could be deleted and made again between two holders, and neither the address nor the
        // number of constructions would be predictable.
        Counted* anchor = Counted::acquire();
        QVector<QThread*> threads;
        QAtomicInt mismatches = 0;
        // 8 threads make 2000 matched pairs each, 16000 in all, so the count must come back to the
        // 1 of the anchor.
        for (int t = 0; t < 8; ++t)
            threads << QThread::create([&] {
                for (int i = 0; i < 2000; ++i) {
                    if (Counted::acquire() != anchor)
                        ++mismatches;
                    Counted::release();
                }
            });
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        QCOMPARE(int(mismatches), 0);
        QCOMPARE(Counted::refCount, 1);
        Counted::release();
        QCOMPARE(Counted::created - createdBefore, 1);
        QCOMPARE(Counted::destroyed - destroyedBefore, 1);
    }
};

QTEST_GUILESS_MAIN(TestRefCountedSingleton)
#include "tst_refcountedsingleton.moc"
