#pragma once
// Files written on a worker thread, in the order they were asked for: the crash-recovery copies
// and the copies the syntax check reads, whose encoding and writing would otherwise hold the
// window for a large document every few seconds. A job's bytes are made on the worker from what the
// caller handed over (a text snapshot, never the live document), written atomically, and the
// outcome told on the main thread. A removal queued after a write of the same file removes what
// that write left, so a copy dropped at a save or a close never comes back.
//
//     BackgroundFileWriter().Write(copy, [snapshot] (QByteArray& B, QString& E) {
//         return snapshot.ToBytes(B, esDefault, &E); }, [](const QString& Error) { ... });
//     BackgroundFileWriter().Flush();   // before the folder is deleted at a clean end
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TBackgroundWriter {
public:
    // Makes the bytes on the worker; false with the reason in Error when there are none.
    using TMake = std::function<bool(QByteArray& Bytes, QString& Error)>;
    // Told on the main thread: empty Error when the file was written, and how long the worker
    // spent making and writing the bytes.
    using TDone = std::function<void(const QString& Error, qint64 TookMs)>;

    TBackgroundWriter() = default;
    ~TBackgroundWriter();
    TBackgroundWriter(const TBackgroundWriter&) = delete;
    TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

    // Other work on the worker, in order with the writes (an append to a journal); false with
    // the reason in Error when it failed.
    using TWork = std::function<bool(QString& Error)>;

    // Writes File atomically with mode 0600 (it holds unsaved text).
    void Write(const QString& File, TMake Make, TDone Done = {});
    void Do(TWork Work, TDone Done = {});
    void Remove(const QString& File);
    // Returns once every job asked for so far is done.
    void Flush();
    // Flush, then ends the worker; a later job starts it again.
    void Stop();
    // Jobs done so far (for the tests).
    int Written() const;

private:
    struct TJob {
        QString File;
        TMake Make; // none (and no Work): a removal
        TDone Done;
        TWork Work;
    };
    void Run();
    void Post(TJob Job);

    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TJob> FJobs;
    bool FBusy = false;
    bool FStopping = false;
    int FWritten = 0;
    std::thread FThread;
};

// The program's writer of document copies; the program stops it as it ends.
TBackgroundWriter& BackgroundFileWriter();
