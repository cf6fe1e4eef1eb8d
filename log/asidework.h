#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

// Pure work that would hold the GUI thread up (judging or writing out a list
// of thousands) done on a thread of its own, one job at a time in the order
// given; each result is handed to `done` on the receiver's thread, and never
// once the receiver is gone. The work must not touch widgets or the receiver.
class AsideWork
{
public:
    AsideWork() { pool.setMaxThreadCount(1); }
    // Waits for a job still running: it holds only its own data.
    ~AsideWork() { pool.waitForDone(); }
    AsideWork(const AsideWork&) = delete;
    AsideWork& operator=(const AsideWork&) = delete;

    template <typename Result>
    void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done)
    {
        auto result = std::make_shared<Result>();
        // Lives on the receiver's thread: its deferred deletion, posted by
        // the job when it is done, carries the result back there.
        auto* courier = new QObject;
        courier->moveToThread(receiver->thread());
        QObject::connect(courier, &QObject::destroyed, receiver,
                         [result, done = std::move(done)] { done(std::move(*result)); });
        pool.start([courier, result, work = std::move(work)] {
            *result = work();
            courier->deleteLater();
        });
    }

private:
    QThreadPool pool;
};
