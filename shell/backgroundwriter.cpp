/*
 * Runs queued jobs one after another on a single thread. Callers push onto FJobs under FMutex and
 * signal FWake; the worker takes the front job, runs it with the mutex released and queues the
 * outcome to the application's event loop. While a job is out of the queue but unfinished only
 * FBusy shows it, so waiting for idle has to test both.
 */
#include "shell/backgroundwriter.h"

#include "foundation/myunicode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>

TBackgroundWriter::~TBackgroundWriter() {
    Stop();
}

void TBackgroundWriter::Write(const QString& File, TMake Make, TDone Done) {
    Post({File, std::move(Make), std::move(Done), TWork()});
}

void TBackgroundWriter::Do(TWork Work, TDone Done) {
    Post({QString(), TMake(), std::move(Done), std::move(Work)});
}

void TBackgroundWriter::Remove(const QString& File) {
    Post({File, TMake(), TDone(), TWork()});
}

void TBackgroundWriter::Post(TJob Job) {
    std::lock_guard<std::mutex> lock(FMutex);
    FJobs.push_back(std::move(Job));
    // Not joinable means never started, or joined by Stop. FStopping is cleared first, or the new
    // worker would end at the first empty queue while FThread still looked started.
    if (!FThread.joinable()) {
        FStopping = false;
        FThread = std::thread([this] { Run(); });
    }
    FWake.notify_one();
}

void TBackgroundWriter::Flush() {
    std::unique_lock<std::mutex> lock(FMutex);
    FIdle.wait(lock, [this] { return FJobs.empty() && !FBusy; });
}

void TBackgroundWriter::Stop() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FThread.joinable())
            return;
        FStopping = true;
        FWake.notify_one();
    }
    // Joined outside the lock, since the worker needs FMutex to take the jobs still queued.
    FThread.join();
    FThread = std::thread();
}

int TBackgroundWriter::Written() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FWritten;
}

void TBackgroundWriter::Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        // Stopping finishes what was asked first: a copy queued before the end is written.
        FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
        if (FJobs.empty()) {
            FIdle.notify_all();
            return;
        }
        TJob job = std::move(FJobs.front());
        FJobs.pop_front();
        FBusy = true;
        lock.unlock();
        QElapsedTimer took;
        took.start();
        QString error;
        if (job.Work) {
            // An empty error means success to Done, so a failure without a reason is given a text.
            if (!job.Work(error) && error.isEmpty())
                error = QStringLiteral("The work was not done.");
        } else if (job.Make) {
            QByteArray bytes;
            if (job.Make(bytes, error))
                WriteFileAtomic(job.File, bytes, true, error);
        } else if (QFile::exists(job.File)) {
            QFile::remove(job.File);
        }
        if (job.Done) {
            // Without an application object there is no event loop to post to, and the outcome is
            // dropped.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [done = std::move(job.Done), error, ms = took.elapsed()] { done(error, ms); },
                    Qt::QueuedConnection);
        }
        lock.lock();
        FBusy = false;
        ++FWritten;
        if (FJobs.empty())
            FIdle.notify_all();
    }
}

TBackgroundWriter& BackgroundFileWriter() {
    static TBackgroundWriter writer;
    return writer;
}
