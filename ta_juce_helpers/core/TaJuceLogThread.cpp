#include "ta_juce_helpers/core/TaJuceLogThread.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace
{
// The one instance and the lock that guards its creation and its end.
TaSpinLock g_logThreadInstance;
TaJuceLogThread* g_logThread = nullptr;

// Handles only grow, over the whole process (also across a restarted thread), so a handle
// of an ended log never names a later one.
std::atomic<int> g_nextLogHandle { 0 };

/** The line as UTF-8 followed by CR LF, with every LF inside it that no CR precedes written
    as CR LF. */
void appendLine (std::string& text, const juce::String& line)
{
    const auto* utf8 = line.toRawUTF8();
    char previous = 0;

    for (const char* p = utf8; *p != 0; ++p)
    {
        if (*p == '\n' && previous != '\r')
            text += '\r';

        text += *p;
        previous = *p;
    }

    text += "\r\n";
}

/** Appends the bytes to the file, creating it when absent, without ever waiting for a reader:
    a pipe that no process has open for reading counts as a file that does not open, and a
    pipe that is full takes what fits. Returns the number of bytes written; complete is true
    when all of them were and the file closed cleanly. */
std::size_t appendToFile (const juce::String& path, const char* data, std::size_t size, bool& complete)
{
    complete = false;

    if (path.isEmpty())
        return 0;

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);

    if (fd < 0)
        return 0;

    std::size_t written = 0;
    bool failed = false;

    while (written < size)
    {
        const auto n = ::write (fd, data + written, size - written);

        if (n > 0)
            written += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
        {
            failed = true;      // a full pipe (EAGAIN), no space left, a size limit, an I/O error
            break;
        }
    }

    if (::close (fd) != 0 && errno != EINTR)
        failed = true;

    complete = ! failed;
    return written;
}

/** Queues the note of the lines dropped since the last one (log's lock held). */
void addDropNote (LogInfo& log)
{
    const auto note = "WARNING: " + juce::String (log.droppedLines)
                    + " log lines were dropped here: the file could not be written";
    log.pending.add (note);
    log.pendingBytes += LogInfo::queuedSize (note);
    log.droppedLines = 0;
}
} // namespace

//==============================================================================
TaJuceLogThread::TaJuceLogThread()
    : juce::Thread ("Logging Thread")
{
}

TaJuceLogThread::~TaJuceLogThread()
{
    juce::Logger::outputDebugString ("Stopping logging thread...");

    // The thread ends by itself within its flush time; the time-out is a last resort.
    stopThread (exitFlushMilliseconds + 5000);

    {
        // Callers hold this lock while they use the thread: once it is taken here, none is
        // left inside, and none can find the thread any more.
        const TaSpinLock::ScopedLock lock (g_logThreadInstance);

        if (g_logThread == this)
            g_logThread = nullptr;
    }

    // What the thread could not write in its flush time, and what was queued after its last pass.
    dropAllLogs();
    juce::Logger::outputDebugString ("Logging thread finished");
}

TaSpinLock& TaJuceLogThread::instanceLock() noexcept
{
    return g_logThreadInstance;
}

TaJuceLogThread* TaJuceLogThread::instanceWhileLocked() noexcept
{
    return g_logThread;
}

TaJuceLogThread& TaJuceLogThread::getOrCreateWhileLocked()
{
    if (g_logThread == nullptr)
    {
        g_logThread = new TaJuceLogThread();
        g_logThread->startThread();
    }

    return *g_logThread;
}

TaJuceLogThread* TaJuceLogThread::getInstanceWithoutCreating() noexcept
{
    const TaSpinLock::ScopedLock lock (g_logThreadInstance);
    return g_logThread;
}

TaJuceLogThread* getLogThread()
{
    return TaJuceLogThread::withInstance ([] (TaJuceLogThread& thread) { return &thread; });
}

//==============================================================================
int TaJuceLogThread::findLogInfoIndex (const juce::ReferenceCountedArray<LogInfo>& logs, int handle) noexcept
{
    int lo = 0;
    int hi = logs.size();

    while (lo < hi)
    {
        if (logs.getObjectPointerUnchecked (lo)->handle == handle)
            return lo;

        const int mid = (lo + hi) / 2;

        if (mid == lo)
            break;

        if (handle < logs.getObjectPointerUnchecked (mid)->handle)
            hi = mid;
        else
            lo = mid;
    }

    return -1;
}

LogInfo::Ptr TaJuceLogThread::findLog (int handle) const
{
    const TaSpinLock::ScopedLock lock (m_listLock);
    const int index = findLogInfoIndex (m_logs, handle);
    return index >= 0 ? m_logs.getObjectPointerUnchecked (index) : nullptr;
}

int TaJuceLogThread::openLog (const juce::String& name)
{
    const TaSpinLock::ScopedLock lock (m_listLock);

    for (auto* log : m_logs)
    {
        if (log->name == name)
        {
            ++log->useCount;
            return log->handle;
        }
    }

    auto* log = new LogInfo (name, g_nextLogHandle.fetch_add (1));
    m_logs.add (log);
    return log->handle;
}

void TaJuceLogThread::closeLog (int handle)
{
    const TaSpinLock::ScopedLock lock (m_listLock);
    const int index = findLogInfoIndex (m_logs, handle);

    if (index >= 0)
        --m_logs.getObjectPointerUnchecked (index)->useCount;
}

bool TaJuceLogThread::getLogStatus (int handle) const
{
    if (auto log = findLog (handle))
    {
        const TaSpinLock::ScopedLock lock (log->lock);
        return log->status;
    }

    return true;
}

bool TaJuceLogThread::logHasData (int handle) const
{
    auto log = findLog (handle);

    if (log == nullptr)
        return false;

    {
        const TaSpinLock::ScopedLock lock (log->lock);

        if (! log->pending.isEmpty())
            return true;
    }

    return log->filePath.isNotEmpty() && juce::File (log->filePath).existsAsFile();
}

void TaJuceLogThread::setLogMaxFileSize (int handle, std::int64_t size)
{
    const TaSpinLock::ScopedLock lock (m_listLock);
    const int index = findLogInfoIndex (m_logs, handle);

    if (index >= 0)
        m_logs.getObjectPointerUnchecked (index)->maxFileSize = size;
}

void TaJuceLogThread::enqueueLogLine (int handle, const juce::String& text, bool header)
{
    if (auto log = findLog (handle))
    {
        const TaSpinLock::ScopedLock lock (log->lock);

        // A header line starts a file, so only an empty queue takes it (lines dropped since
        // the last note count as queued).
        if (header && (! log->pending.isEmpty() || log->droppedLines > 0))
            return;

        const auto size = LogInfo::queuedSize (text);

        if (! log->pending.isEmpty() && log->pendingBytes + size > LogInfo::maxPendingBytes)
        {
            ++log->droppedLines;
            log->status = false;
        }
        else
        {
            if (log->droppedLines > 0)
                addDropNote (*log);

            if (header)
                log->headerPending = true;

            log->pending.add (text);
            log->pendingBytes += size;
        }
    }

    notify();
}

//==============================================================================
bool TaJuceLogThread::writeLogToFile (LogInfo& log, bool* madeProgress)
{
    if (madeProgress != nullptr)
        *madeProgress = false;

    bool newFile = true;

    if (log.filePath.isNotEmpty())
    {
        const juce::File file (log.filePath);
        newFile = ! (file.existsAsFile() && file.getSize() > 0);
    }

    juce::StringArray lines;
    bool headerWasPending = false;
    int writtenOfFirstLine = 0;

    {
        const TaSpinLock::ScopedLock lock (log.lock);
        lines = log.pending;
        headerWasPending = log.headerPending;
        writtenOfFirstLine = log.writtenOfFirstLine;
    }

    const int numLines = lines.size();

    if (numLines == 0)
        return true;

    // A header line starts a new or empty file and is written nowhere else; one whose write
    // has begun is no longer a header (it is finished wherever the file now stands).
    const int first = (headerWasPending && ! newFile && writtenOfFirstLine == 0) ? 1 : 0;

    std::string text;
    std::vector<std::size_t> lineEnds;

    for (int i = first; i < numLines; ++i)
    {
        appendLine (text, lines[i]);
        lineEnds.push_back (text.size());
    }

    // The first line goes on from where an earlier write stopped inside it.
    const auto start = juce::jmin ((std::size_t) writtenOfFirstLine, text.size());
    bool complete = true;
    const auto written = start < text.size() ? appendToFile (log.filePath, text.data() + start, text.size() - start, complete)
                                             : std::size_t { 0 };
    const auto end = start + written;

    int linesDone = 0;
    while (linesDone < (int) lineEnds.size() && lineEnds[(size_t) linesDone] <= end)
        ++linesDone;

    const auto doneBefore = linesDone > 0 ? lineEnds[(size_t) linesDone - 1] : std::size_t { 0 };
    const int writtenOfNext = linesDone < (int) lineEnds.size() ? (int) (end - doneBefore) : 0;
    const bool success = complete && linesDone == (int) lineEnds.size();
    const int removed = first + linesDone;

    if (madeProgress != nullptr)
        *madeProgress = written > 0 || removed > 0;

    const TaSpinLock::ScopedLock lock (log.lock);
    log.status = success;

    // Lines queued meanwhile stay. The header mark goes only with its line: a failed write
    // keeps it, so that a retry into a file that has content meanwhile leaves it out.
    for (int i = 0; i < removed; ++i)
        log.pendingBytes -= LogInfo::queuedSize (log.pending[i]);

    log.pending.removeRange (0, removed);
    log.writtenOfFirstLine = writtenOfNext;

    if (headerWasPending && (removed > 0 || writtenOfNext > 0))
        log.headerPending = false;

    // The lines dropped while the queue was full come after every line queued before them;
    // a line taken after them has placed the note already.
    if (log.droppedLines > 0 && removed > 0)
        addDropNote (log);

    return success;
}

void TaJuceLogThread::flushPendingLogs()
{
    juce::Array<int> failedHandles;

    while (! threadShouldExit())
    {
        LogInfo::Ptr busiest;

        {
            const TaSpinLock::ScopedLock lock (m_listLock);
            int mostLines = 0;

            for (auto* log : m_logs)
            {
                if (failedHandles.contains (log->handle))
                    continue;

                const TaSpinLock::ScopedLock logLock (log->lock);

                if (log->pending.size() > mostLines)
                {
                    mostLines = log->pending.size();
                    busiest = log;
                }
            }
        }

        if (busiest == nullptr)
            return;

        if (! writeLogToFile (*busiest))
            failedHandles.add (busiest->handle);
    }
}

void TaJuceLogThread::removeUnusedLogs()
{
    const TaSpinLock::ScopedLock lock (m_listLock);

    for (int i = m_logs.size(); --i >= 0;)
    {
        auto* log = m_logs.getObjectPointerUnchecked (i);

        if (log->useCount > 0)
            continue;

        bool empty = false;

        {
            const TaSpinLock::ScopedLock logLock (log->lock);
            empty = log->pending.isEmpty();
        }

        if (empty)
            m_logs.remove (i);
    }
}

void TaJuceLogThread::run()
{
    juce::Logger::outputDebugString ("Logging thread started");

    // A log file may be a pipe whose reader has gone: that write fails instead of ending
    // the process.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

    while (! threadShouldExit())
    {
        wait (1000);

        if (threadShouldExit())
            break;

        juce::Thread::sleep (50);

        flushPendingLogs();
        removeUnusedLogs();
    }

    // What is left when the flush time is over stays queued until the destructor, which drops
    // it together with what callers queued meanwhile, and reports both.
    flushAtExit();
    juce::Logger::outputDebugString ("Logging thread complete");
}

void TaJuceLogThread::flushAtExit()
{
    const auto start = juce::Time::getMillisecondCounter();
    auto lastProgress = start;

    for (;;)
    {
        // The files are written with no lock held.
        juce::ReferenceCountedArray<LogInfo> logs;

        {
            const TaSpinLock::ScopedLock lock (m_listLock);
            logs = m_logs;
        }

        bool anyLeft = false;

        for (auto* log : logs)
        {
            bool progress = false;

            if (! writeLogToFile (*log, &progress))
                anyLeft = true;

            if (progress)
                lastProgress = juce::Time::getMillisecondCounter();
        }

        const auto now = juce::Time::getMillisecondCounter();

        // A pipe that is read takes more within moments; a file that fails stays failed.
        if (! anyLeft || now - start >= (juce::uint32) exitFlushMilliseconds || now - lastProgress >= exitIdleMilliseconds)
            return;

        juce::Thread::sleep (5);
    }
}

void TaJuceLogThread::dropAllLogs()
{
    juce::ReferenceCountedArray<LogInfo> logs;

    {
        const TaSpinLock::ScopedLock lock (m_listLock);
        logs.swapWith (m_logs);
    }

    for (auto* log : logs)
    {
        std::int64_t unwritten = 0;

        {
            const TaSpinLock::ScopedLock lock (log->lock);
            unwritten = log->pending.size() + log->droppedLines;
        }

        if (unwritten > 0)
            juce::Logger::outputDebugString ("WARNING: the logging thread ended with " + juce::String (unwritten)
                                               + " lines not written to " + ta::escapeControlCharacters (log->filePath).quoted());
    }
}

//==============================================================================
int openLog (const juce::String& name)
{
    return TaJuceLogThread::withInstance ([&] (TaJuceLogThread& thread) { return thread.openLog (name); });
}

void closeLog (int handle)
{
    TaJuceLogThread::ifRunning ([&] (TaJuceLogThread& thread) { thread.closeLog (handle); });
}

bool getLogStatus (int handle)
{
    return TaJuceLogThread::withInstance ([&] (TaJuceLogThread& thread) { return thread.getLogStatus (handle); });
}

bool logHasData (int handle)
{
    return TaJuceLogThread::withInstance ([&] (TaJuceLogThread& thread) { return thread.logHasData (handle); });
}

void setLogMaxFileSize (int handle, std::int64_t size)
{
    TaJuceLogThread::withInstance ([&] (TaJuceLogThread& thread) { thread.setLogMaxFileSize (handle, size); });
}

void enqueueLogLine (int handle, const juce::String& text, bool header)
{
    TaJuceLogThread::withInstance ([&] (TaJuceLogThread& thread) { thread.enqueueLogLine (handle, text, header); });
}
