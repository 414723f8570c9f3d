#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>

/** Computes MD5 checksums on a background thread of its own ("TaJuceAsyncMD5").

    Jobs are queued and worked through oldest first; the object keeps the digest of
    the last finished job. The thread starts with the first job, ends when the queue
    has drained and starts again with the next job.

    Threads: any thread may queue jobs and read the result. The queue, the digest and
    the status of the last job are changed under one lock, and a job leaves the queue
    in the same step that publishes its digest, so a reader that sees an empty queue
    (getNumQueuedItems() is a lock-free atomic) also sees the finished digest. Jobs
    run outside the lock: queueing never waits for a hash.

    The data hashed is outside input: a file that is missing, unreadable, not a
    regular file, cut short or changed while it is read gives a "WARNING:" line in
    the JUCE log and an all-zero digest, never a crash and never a checksum of only
    part of the data. Destroying the object stops a running job within one 512-byte
    piece.
*/
class TaJuceAsyncMD5  : public juce::Thread
{
public:
    /** One job of the queue; process runs on the worker thread. */
    class ItemToProcess
    {
    public:
        enum class Outcome
        {
            complete,   // digest written
            failed,     // the data could not be read in full (already logged)
            cancelled   // the worker was asked to stop
        };

        virtual ~ItemToProcess() = default;

        /** Hashes the job's data into digest. Checks Thread::currentThreadShouldExit()
            between pieces and returns cancelled when asked to stop. */
        virtual Outcome process (juce::MD5& digest) = 0;
    };

    /** What the last job gave. */
    enum class Status
    {
        none,       // no job has finished yet
        complete,   // the digest is the checksum of the last job's data
        failed      // the last job (or opening the file) failed; the digest is all zero
    };

    /** Makes the thread object without starting it; nothing is queued. */
    TaJuceAsyncMD5();

    /** Makes the thread object and queues the whole of file. A file that does not
        exist, is not a regular file or cannot be opened queues nothing, logs a
        warning and leaves the digest all zero (status failed). */
    explicit TaJuceAsyncMD5 (const juce::File& file);

    /** Stops the thread (waiting up to 10 s, a running job stops within one piece)
        and deletes the jobs still queued. */
    ~TaJuceAsyncMD5() override;

    /** Ends the thread for good and leaves the object readable: a running job stops within
        one piece, the jobs not finished are deleted (their streams closed) and never finish,
        so they still count in getNumQueuedItems() and the checksum text stays "..." after
        them; a job queued later is refused. The digest and the status stay as they were. */
    void stopForGood();

    /** Queues byteCount bytes of stream (all that is left of it when negative) and
        starts the worker when it is not running. With deleteStream the job owns the
        stream; otherwise the caller keeps it alive and leaves it alone until the
        job has finished. A null stream, or any stream after stopForGood(), is refused
        with a warning (and deleted when the job would have owned it). */
    void queueInputStream (juce::InputStream* stream, juce::int64 byteCount = -1, bool deleteStream = true);

    /** The digest of the last finished job; all zero before one has finished or
        when it failed. */
    juce::MD5 getDigest() const;

    /** The digest as 32 lower-case hexadecimal characters. */
    juce::String getDigestHexString() const     { return getDigest().toHexString(); }

    /** The overlay's checksum text: "..." while a job is queued, else the digest in
        upper-case hexadecimal. */
    juce::String getChecksumText() const;

    /** Jobs waiting or running (and those that stopForGood() left unfinished); read
        without a lock. */
    int getNumQueuedItems() const noexcept      { return numQueued.load (std::memory_order_acquire); }

    Status getLastStatus() const noexcept       { return lastStatus.load (std::memory_order_acquire); }

private:
    void run() override;

    /** Publishes the finished job's digest and status, removes the oldest job under
        the queue lock and deletes it outside the lock. */
    void removeFirstItem (const juce::MD5& newDigest, Status newStatus);

    /** Lets a later queueInputStream start the thread again. */
    void markWorkerStopped();

    juce::MD5 digest;                           // guarded by queueLock
    juce::OwnedArray<ItemToProcess> queue;      // guarded by queueLock
    bool workerActive = false;                  // guarded by queueLock: a run() will still look at the queue
    std::atomic<bool> stopped { false };        // stopForGood() was called: no job starts the thread again
    mutable juce::CriticalSection queueLock;
    juce::CriticalSection startLock;            // serialises restarts of the thread
    std::atomic<int> numQueued { 0 };
    std::atomic<Status> lastStatus { Status::none };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaJuceAsyncMD5)
};

//==============================================================================
/** The job that hashes (part of) an input stream, read in 512-byte pieces.

    A negative byteCount means what is left of the stream; when the stream knows its
    length, that length is taken when the job is made and exactly that many bytes
    must be read. For a file stream the file's size and modification time are noted
    when the job is made and checked again after reading: a file that changed in the
    meantime fails the job instead of giving a checksum of mixed contents.
*/
class ProcessInputStream  : public TaJuceAsyncMD5::ItemToProcess
{
public:
    ProcessInputStream (juce::InputStream* streamToHash, juce::int64 numBytes, bool shouldDeleteStream);
    ~ProcessInputStream() override;

    Outcome process (juce::MD5& digest) override;

    /** How the job names its data in log lines. */
    juce::String describeSource() const;

private:
    juce::InputStream* stream;
    juce::int64 byteCount;                      // as asked; -1 = the whole stream
    bool deleteStream;

    juce::int64 expectedBytes = -1;             // bytes that must be read; -1 = until the stream ends
    juce::File sourceFile;                      // set for file streams
    juce::int64 fileSizeAtStart = 0;
    juce::Time fileTimeAtStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessInputStream)
};
