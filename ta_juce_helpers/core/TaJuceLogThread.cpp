#include "ta_juce_helpers/core/TaJuceLogThread.h"

#include <atomic>
#include <cstdio>
#include <string>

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

/** Appends the bytes to the file, creating it when absent. A pipe that no process has open
    for reading counts as a file that does not open; a pipe that is open but full makes the
    write wait (on the logging thread only). */
bool appendToFile (const juce::String& path, const std::string& text)
{
    if (path.isEmpty())
        return false;

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);

    if (fd < 0)
        return false;

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    std::FILE* file = ::fdopen (fd, "ab");

    if (file == nullptr)
    {
        ::close (fd);
        return false;
    }

    std::setvbuf (file, nullptr, _IOFBF, 16384);
    std::fwrite (text.data(), 1, text.size(), file);
    std::fclose (file);
    return true;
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
    stopThread (-1);

    {
        const TaSpinLock::ScopedLock lock (g_logThreadInstance);

        if (g_logThread == this)
            g_logThread = nullptr;
    }

    juce::Logger::outputDebugString ("Logging thread finished");

    const TaSpinLock::ScopedLock lock (m_listLock);
    m_logs.clear();
}

TaJuceLogThread* TaJuceLogThread::getInstanceWithoutCreating() noexcept
{
    const TaSpinLock::ScopedLock lock (g_logThreadInstance);
    return g_logThread;
}

TaJuceLogThread* getLogThread()
{
    const TaSpinLock::ScopedLock lock (g_logThreadInstance);

    if (g_logThread == nullptr)
    {
        g_logThread = new TaJuceLogThread();
        g_logThread->startThread();
    }

    return g_logThread;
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

        if (header && ! log->pending.isEmpty())
            return;

        if (header)
            log->headerPending = true;

        log->pending.add (text);
    }

    notify();
}

//==============================================================================
bool TaJuceLogThread::writeLogToFile (LogInfo& log)
{
    bool newFile = true;

    if (log.filePath.isNotEmpty())
    {
        const juce::File file (log.filePath);
        newFile = ! (file.existsAsFile() && file.getSize() > 0);
    }

    juce::StringArray lines;
    bool headerWasPending = false;

    {
        const TaSpinLock::ScopedLock lock (log.lock);
        lines = log.pending;
        headerWasPending = log.headerPending;
    }

    const int numLines = lines.size();

    if (numLines == 0)
        return true;

    // A header line starts a new or empty file and is written nowhere else.
    std::string text;

    for (int i = (headerWasPending && ! newFile) ? 1 : 0; i < numLines; ++i)
        appendLine (text, lines[i]);

    const bool success = text.empty() || appendToFile (log.filePath, text);

    const TaSpinLock::ScopedLock lock (log.lock);
    log.status = success;

    if (success)
    {
        // Lines queued meanwhile stay. The header mark goes only with its line: a failed
        // write keeps it, so that a retry into a file that has content meanwhile leaves it out.
        log.pending.removeRange (0, numLines);

        if (headerWasPending)
            log.headerPending = false;
    }

    return success;
}

void TaJuceLogThread::flushPendingLogs()
{
    juce::Array<int> failedHandles;

    for (;;)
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
        juce::Thread::sleep (50);

        flushPendingLogs();
        removeUnusedLogs();
    }

    // Everything still queued goes out once more; the files are written with no lock held.
    juce::ReferenceCountedArray<LogInfo> logs;

    {
        const TaSpinLock::ScopedLock lock (m_listLock);
        logs = m_logs;
    }

    for (auto* log : logs)
        writeLogToFile (*log);

    {
        const TaSpinLock::ScopedLock lock (m_listLock);
        m_logs.clear();
    }

    juce::Logger::outputDebugString ("Logging thread complete");
}

//==============================================================================
int openLog (const juce::String& name)
{
    return getLogThread()->openLog (name);
}

void closeLog (int handle)
{
    const TaSpinLock::ScopedLock lock (g_logThreadInstance);

    if (g_logThread != nullptr)
        g_logThread->closeLog (handle);
}

bool getLogStatus (int handle)
{
    return getLogThread()->getLogStatus (handle);
}

bool logHasData (int handle)
{
    return getLogThread()->logHasData (handle);
}

void setLogMaxFileSize (int handle, std::int64_t size)
{
    getLogThread()->setLogMaxFileSize (handle, size);
}

void enqueueLogLine (int handle, const juce::String& text, bool header)
{
    getLogThread()->enqueueLogLine (handle, text, header);
}
