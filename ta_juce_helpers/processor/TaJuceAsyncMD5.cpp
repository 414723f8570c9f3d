#include "ta_juce_helpers/processor/TaJuceAsyncMD5.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{
    void logWarning (const juce::String& text)
    {
        juce::Logger::writeToLog ("WARNING: TaJuceAsyncMD5: " + ta::escapeControlCharacters (text));
    }

    /** Passes reads through to the hashed stream, counts the bytes, notes read errors
        and ends the data early once the worker is asked to stop. juce::MD5 reads it in
        512-byte pieces, so a stop request is seen within one piece. */
    class GuardedInput  : public juce::InputStream
    {
    public:
        explicit GuardedInput (juce::InputStream& sourceToUse) : source (sourceToUse) {}

        juce::int64 getTotalLength() override   { return source.getTotalLength(); }
        bool isExhausted() override             { return cancelled || source.isExhausted(); }
        juce::int64 getPosition() override      { return source.getPosition(); }
        bool setPosition (juce::int64) override { return false; }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            if (juce::Thread::currentThreadShouldExit())
            {
                cancelled = true;
                return 0;
            }

            const int numRead = source.read (destBuffer, maxBytesToRead);

            if (numRead < 0 || numRead > maxBytesToRead)
            {
                readError = true;
                return 0;
            }

            bytesRead += numRead;
            return numRead;
        }

        juce::InputStream& source;
        juce::int64 bytesRead = 0;
        bool cancelled = false;
        bool readError = false;
    };
}

//==============================================================================
ProcessInputStream::ProcessInputStream (juce::InputStream* streamToHash, juce::int64 numBytes, bool shouldDeleteStream)
    : stream (streamToHash), byteCount (numBytes), deleteStream (shouldDeleteStream)
{
    jassert (stream != nullptr);

    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (stream))
    {
        sourceFile = fileStream->getFile();
        fileSizeAtStart = sourceFile.getSize();
        fileTimeAtStart = sourceFile.getLastModificationTime();
    }

    if (byteCount >= 0)
    {
        expectedBytes = byteCount;
    }
    else
    {
        // Take the length now: a file that keeps growing must not keep the job busy,
        // and a file cut short must not pass as complete.
        const auto total = stream->getTotalLength();

        if (total >= 0)
            expectedBytes = juce::jmax ((juce::int64) 0, total - stream->getPosition());
    }
}

ProcessInputStream::~ProcessInputStream()
{
    if (deleteStream)
        delete stream;
}

juce::String ProcessInputStream::describeSource() const
{
    if (sourceFile != juce::File())
        return "\"" + sourceFile.getFullPathName() + "\"";

    return "an input stream";
}

TaJuceAsyncMD5::ItemToProcess::Outcome ProcessInputStream::process (juce::MD5& digestOut)
{
    GuardedInput input (*stream);
    const juce::MD5 result (input, expectedBytes);

    if (input.cancelled)
        return Outcome::cancelled;

    juce::String problem;
    auto* fileStream = dynamic_cast<juce::FileInputStream*> (stream);

    if (input.readError)
        problem = "the stream reported a read error";
    else if (fileStream != nullptr && fileStream->failedToOpen())
        problem = "the file could not be opened";
    else if (fileStream != nullptr && fileStream->getStatus().failed())
        problem = "read error: " + fileStream->getStatus().getErrorMessage();
    else if (expectedBytes >= 0 && input.bytesRead < expectedBytes)
        problem = "only " + juce::String (input.bytesRead) + " of " + juce::String (expectedBytes)
                    + " bytes could be read";
    else if (sourceFile != juce::File()
              && (sourceFile.getSize() != fileSizeAtStart
                   || sourceFile.getLastModificationTime() != fileTimeAtStart))
        problem = "the file changed while it was being read";

    if (problem.isNotEmpty())
    {
        logWarning ("no checksum of " + describeSource() + ": " + problem);
        return Outcome::failed;
    }

    digestOut = result;
    return Outcome::complete;
}

//==============================================================================
TaJuceAsyncMD5::TaJuceAsyncMD5()
    : juce::Thread ("TaJuceAsyncMD5")
{
}

TaJuceAsyncMD5::TaJuceAsyncMD5 (const juce::File& file)
    : TaJuceAsyncMD5()
{
    const auto path = file.getFullPathName();
    juce::String problem;
    struct stat info {};

    // Check the kind of file before opening it: opening a FIFO would block this
    // thread, and a device such as /dev/zero would never end.
    if (path.isEmpty())
        problem = "no file given";
    else if (::stat (path.toRawUTF8(), &info) != 0)
        problem = juce::String (std::strerror (errno));
    else if (! S_ISREG (info.st_mode))
        problem = "not a regular file";
    else
    {
        auto input = std::make_unique<juce::FileInputStream> (file);

        if (input->openedOk())
        {
            queueInputStream (input.release());
            return;
        }

        problem = input->getStatus().getErrorMessage();
        if (problem.isEmpty())
            problem = "the file could not be opened";
    }

    lastStatus.store (Status::failed, std::memory_order_release);
    logWarning ("cannot checksum \"" + path + "\": " + problem);
}

TaJuceAsyncMD5::~TaJuceAsyncMD5()
{
    stopThread (10000);

    // The worker has ended: nothing else touches the queue now. OwnedArray deletes
    // from the last job to the first.
    queue.clear();
    numQueued.store (0, std::memory_order_release);
}

void TaJuceAsyncMD5::stopForGood()
{
    {
        const juce::ScopedLock sl (queueLock);
        stopped = true;
    }

    {
        // A start decided before the flag was set has started its thread once this lock is
        // ours (stopThread ends it); a later one sees the flag.
        const juce::ScopedLock sl (startLock);
        stopThread (10000);
    }

    juce::OwnedArray<ItemToProcess> unfinished;

    {
        const juce::ScopedLock sl (queueLock);
        unfinished.swapWith (queue);   // they never finish: numQueued keeps counting them
        workerActive = false;
    }
}

void TaJuceAsyncMD5::queueInputStream (juce::InputStream* stream, juce::int64 byteCount, bool deleteStream)
{
    if (stream == nullptr)
    {
        logWarning ("no stream to checksum");
        return;
    }

    auto item = std::make_unique<ProcessInputStream> (stream, byteCount, deleteStream);
    bool mustStart = false;

    {
        const juce::ScopedLock sl (queueLock);

        if (! stopped)
        {
            queue.add (item.release());
            numQueued.store (queue.size(), std::memory_order_release);

            // A running worker looks at the queue under this lock before it ends, so it
            // either takes this job or has already given up the worker role.
            mustStart = ! workerActive;
            workerActive = true;
        }
    }

    if (item != nullptr)
    {
        // (the job, and with it an owned stream, is deleted here)
        logWarning ("the checksum thread has ended for good: " + item->describeSource() + " is not hashed");
        return;
    }

    if (! mustStart)
        return;

    const juce::ScopedLock sl (startLock);

    if (stopped)
    {
        markWorkerStopped();   // stopForGood() takes the jobs
        return;
    }

    // A run that has just drained the queue may still be on its way out; JUCE only
    // starts a thread whose previous run has ended.
    waitForThreadToExit (-1);

    if (! startThread (juce::Thread::Priority::normal))
    {
        juce::Logger::writeToLog ("ERROR: TaJuceAsyncMD5: the checksum thread could not be started");
        markWorkerStopped();
    }
}

juce::MD5 TaJuceAsyncMD5::getDigest() const
{
    const juce::ScopedLock sl (queueLock);
    return digest;
}

juce::String TaJuceAsyncMD5::getChecksumText() const
{
    if (getNumQueuedItems() > 0)
        return "...";

    return getDigest().toHexString().toUpperCase();
}

void TaJuceAsyncMD5::run()
{
    while (! threadShouldExit())
    {
        ItemToProcess* item = nullptr;

        {
            const juce::ScopedLock sl (queueLock);

            if (queue.isEmpty())
            {
                // Drained: end the thread; the next job starts it again.
                workerActive = false;
                return;
            }

            item = queue.getFirst();
        }

        juce::MD5 result;
        const auto outcome = item->process (result);

        if (outcome == ItemToProcess::Outcome::cancelled)
            break;

        if (outcome == ItemToProcess::Outcome::complete)
            removeFirstItem (result, Status::complete);
        else
            removeFirstItem (juce::MD5(), Status::failed);
    }

    // Asked to stop: jobs left in the queue stay there (the destructor deletes them).
    markWorkerStopped();
}

void TaJuceAsyncMD5::removeFirstItem (const juce::MD5& newDigest, Status newStatus)
{
    std::unique_ptr<ItemToProcess> finished;

    {
        const juce::ScopedLock sl (queueLock);
        digest = newDigest;
        lastStatus.store (newStatus, std::memory_order_release);
        finished.reset (queue.removeAndReturn (0));   // the array shrinks its storage as it empties
        numQueued.store (queue.size(), std::memory_order_release);
    }
}

void TaJuceAsyncMD5::markWorkerStopped()
{
    const juce::ScopedLock sl (queueLock);
    workerActive = false;
}
