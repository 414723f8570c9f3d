// The logging thread and its loggers: nothing lost, order kept, CR LF line ends, header lines,
// files that do not open or fill up, pipes that block, what is kept and dropped when a file
// cannot take its lines, start on first use, calls while the thread ends, lines queued while
// the thread writes, and the bounded flush at shutdown and its report.
#include <gtest/gtest.h>

#include "ta_juce_helpers/core/TaJuceLogThread.h"
#include "ta_juce_helpers/core/TaJuceLogger.h"
#include "support/TaLogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using ta_test::waitUntil;

std::string readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Ends the logging thread as JUCE's shutdown does; everything queued is written once it
    returns. */
void shutDownLogThread()
{
    delete TaJuceLogThread::getInstanceWithoutCreating();
}

/** Splits CR LF terminated text into lines; fails the test on a line end that is not CR LF
    or a stray CR. */
std::vector<std::string> crlfLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;

    while (start < text.size())
    {
        const auto lf = text.find ('\n', start);

        if (lf == std::string::npos)
        {
            ADD_FAILURE() << "text does not end in a line end: " << text.substr (start);
            break;
        }

        if (lf == start || text[lf - 1] != '\r')
        {
            ADD_FAILURE() << "LF without CR at byte " << lf;
            break;
        }

        auto line = text.substr (start, lf - 1 - start);
        EXPECT_EQ (line.find ('\r'), std::string::npos) << "stray CR in " << line;
        lines.push_back (line);
        start = lf + 1;
    }

    return lines;
}

/** The complete lines of text that the logging thread may still be writing: everything up to
    the last line end, split as crlfLines does. For polling; the checks that follow read the
    whole file with crlfLines. */
std::vector<std::string> crlfLinesSoFar (const std::string& text)
{
    const auto lastLf = text.rfind ('\n');
    return lastLf == std::string::npos ? std::vector<std::string>() : crlfLines (text.substr (0, lastLf + 1));
}

/** Waits until the thread has finished two more passes (each pass writes, then removes unused
    logs), seen through a probe log of its own. */
void waitForTwoPasses (const juce::File& folder)
{
    static std::atomic<int> probeNumber { 0 };
    const auto probe = folder.getChildFile ("probe" + juce::String (++probeNumber) + ".log");
    TaJuceLogger logger;
    ASSERT_TRUE (logger.open (probe.getFullPathName()));

    for (int pass = 1; pass <= 2; ++pass)
    {
        logger.logMessage ("pass");
        ASSERT_TRUE (waitUntil ([&] { return (int) crlfLinesSoFar (readFile (probe)).size() == pass; }));
    }
}

/** Points a symbolic link at a target, replacing what it pointed at in one step. */
void pointLinkAt (const juce::File& link, const juce::String& target)
{
    const auto temporary = link.getSiblingFile (link.getFileName() + ".new");
    temporary.deleteFile();
    ASSERT_EQ (::symlink (target.toRawUTF8(), temporary.getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
    ASSERT_EQ (::rename (temporary.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
}

/** Collects what the process writes to its standard error (JUCE's debugger output on Linux)
    while it exists. */
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush (stderr);
        m_saved = ::dup (STDERR_FILENO);
        std::FILE* file = std::tmpfile();
        m_fd = ::dup (::fileno (file));
        std::fclose (file);
        ::dup2 (m_fd, STDERR_FILENO);
    }

    ~StandardErrorCapture()     { restore(); ::close (m_fd); }

    /** Ends the capture and returns what was written. */
    std::string text()
    {
        restore();
        std::string result;
        char buffer[4096];
        ::lseek (m_fd, 0, SEEK_SET);

        for (ssize_t n; (n = ::read (m_fd, buffer, sizeof (buffer))) > 0;)
            result.append (buffer, (size_t) n);

        return result;
    }

private:
    void restore()
    {
        if (m_saved >= 0)
        {
            std::fflush (stderr);
            ::dup2 (m_saved, STDERR_FILENO);
            ::close (m_saved);
            m_saved = -1;
        }
    }

    int m_saved = -1, m_fd = -1;
};

/** Runs the shutdown of the logging thread on a thread of its own; true when it returned
    within the (generous) time. A shutdown that does not return is a hang, not a slow one. */
bool shutDownReturns (std::future<void>& shutdown)
{
    shutdown = std::async (std::launch::async, shutDownLogThread);
    return shutdown.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
}

class LogThreadTest : public ::testing::Test
{
protected:
    /** Opens the logger on a file that is a link to a full device (every write fails with no
        space left) until letTheFileTakeLines points it at m_realFile. */
    void openOnAFullDevice (TaJuceLogger& logger)
    {
        pointLinkAt (m_link, "/dev/full");
        ASSERT_TRUE (logger.open (m_link.getFullPathName()));
    }

    void letTheFileTakeLines()      { pointLinkAt (m_link, m_realFile.getFullPathName()); }

    juce::File m_folder = ta_test::makeScratchFolder ("logs");
    juce::File m_link = m_folder.getChildFile ("full.log");
    juce::File m_realFile = m_folder.getChildFile ("real.log");
};
} // namespace

//==============================================================================
TEST_F (LogThreadTest, StartsOnFirstUseAndWritesEverythingQueuedAtShutdown)
{
    shutDownLogThread();
    ASSERT_EQ (TaJuceLogThread::getInstanceWithoutCreating(), nullptr);

    const auto fileA = m_folder.getChildFile ("a.log");
    const auto fileB = m_folder.getChildFile ("b.log");
    TaJuceLogger loggerA, loggerB;
    ASSERT_TRUE (loggerA.open (fileA.getFullPathName()));

    auto* thread = TaJuceLogThread::getInstanceWithoutCreating();
    ASSERT_NE (thread, nullptr);
    EXPECT_TRUE (thread->isThreadRunning());
    EXPECT_EQ (thread->getThreadName(), "Logging Thread");

    ASSERT_TRUE (loggerB.open (fileB.getFullPathName()));
    EXPECT_EQ (TaJuceLogThread::getInstanceWithoutCreating(), thread);

    for (int i = 0; i < 2000; ++i)
    {
        loggerA.logMessage ("a " + juce::String (i));
        loggerB.logMessage ("b " + juce::String (i));
    }

    shutDownLogThread();
    EXPECT_EQ (TaJuceLogThread::getInstanceWithoutCreating(), nullptr);

    for (auto [file, prefix] : { std::pair (fileA, std::string ("a ")), std::pair (fileB, std::string ("b ")) })
    {
        const auto lines = crlfLines (readFile (file));
        ASSERT_EQ (lines.size(), 2000u) << prefix;

        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (lines[(size_t) i], prefix + std::to_string (i));
    }

    // A logger whose log ended with the thread starts a new thread and writes nothing.
    loggerA.logMessage ("after shutdown");
    EXPECT_NE (TaJuceLogThread::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (loggerA.getStatus());      // no such log any more
    EXPECT_FALSE (loggerA.hasLogData());
    shutDownLogThread();
    EXPECT_EQ (crlfLines (readFile (fileA)).size(), 2000u);
}

TEST_F (LogThreadTest, LoggersOfOneNameShareALogThatGoesWhenTheLastClosedAndNothingIsPending)
{
    const auto name = m_folder.getChildFile ("shared.log").getFullPathName();
    const int first = openLog (name);
    const int second = openLog (name);
    const int other = openLog (m_folder.getChildFile ("other.log").getFullPathName());
    EXPECT_EQ (first, second);
    EXPECT_NE (first, other);
    EXPECT_GT (other, first);

    auto* thread = getLogThread();
    closeLog (first);
    enqueueLogLine (first, "still open", false);
    waitForTwoPasses (m_folder);
    EXPECT_NE (thread->findLog (first), nullptr) << "one user is left";
    EXPECT_EQ (crlfLines (readFile (juce::File (name))), std::vector<std::string> { "still open" });

    closeLog (second);
    EXPECT_TRUE (waitUntil ([&] { return thread->findLog (first) == nullptr; }));
    EXPECT_NE (thread->findLog (other), nullptr);

    // Calls with a handle that names no log do nothing and give their defaults.
    enqueueLogLine (first, "lost", false);
    EXPECT_TRUE (getLogStatus (first));
    EXPECT_FALSE (logHasData (first));
    EXPECT_EQ (crlfLines (readFile (juce::File (name))).size(), 1u);
    closeLog (other);
}

TEST_F (LogThreadTest, AFileThatCannotBeOpenedSetsStatusFalseAndKeepsItsLinesForTheNextTry)
{
    const auto missingFolder = m_folder.getChildFile ("not-yet");
    const auto blockedFile = missingFolder.getChildFile ("blocked.log");
    const auto goodFile = m_folder.getChildFile ("good.log");

    TaJuceLogger blocked, good;
    ASSERT_TRUE (blocked.open (blockedFile.getFullPathName()));
    ASSERT_TRUE (good.open (goodFile.getFullPathName()));
    EXPECT_TRUE (blocked.getStatus());
    EXPECT_FALSE (blocked.hasLogData());

    for (int i = 0; i < 50; ++i)
        blocked.logMessage ("kept " + juce::String (i));

    EXPECT_TRUE (blocked.hasLogData());
    ASSERT_TRUE (waitUntil ([&] { return ! blocked.getStatus(); }));

    // The failing log, though it has the most lines, does not hold up the others.
    for (int i = 0; i < 5; ++i)
        good.logMessage ("good " + juce::String (i));

    ASSERT_TRUE (waitUntil ([&] { return crlfLinesSoFar (readFile (goodFile)).size() == 5; }));
    EXPECT_TRUE (good.getStatus());
    EXPECT_FALSE (blocked.getStatus());
    EXPECT_TRUE (blocked.hasLogData());

    // Its lines stay queued after its last logger closed, and go out once the file opens.
    const int handle = blocked.getHandle();
    blocked.open (m_folder.getChildFile ("elsewhere.log").getFullPathName());
    ASSERT_TRUE (missingFolder.createDirectory());
    ASSERT_TRUE (waitUntil ([&] { return crlfLinesSoFar (readFile (blockedFile)).size() == 50; }));

    const auto lines = crlfLines (readFile (blockedFile));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (lines[(size_t) i], "kept " + std::to_string (i));

    EXPECT_TRUE (waitUntil ([&] { return getLogThread()->findLog (handle) == nullptr; }));
}

TEST_F (LogThreadTest, HeaderLineOnlyStartsANewOrEmptyFileAndLinesEndInCrLf)
{
    struct Case
    {
        const char* name;
        const char* existing;           // nullptr: no file
        bool startBlocked;              // the folder appears only after every line was queued
        std::vector<std::pair<bool, std::string>> lines;   // (header, text)
        const char* expected;
    };

    const std::vector<Case> cases {
        { "new file",           nullptr, false, { { true, "H" }, { false, "a" }, { false, "b" } },   "H\r\na\r\nb\r\n" },
        { "empty file",         "",      false, { { true, "H" }, { false, "a" } },                   "H\r\na\r\n" },
        { "file with content",  "old\r\n", false, { { true, "H" }, { false, "a" } },                 "old\r\na\r\n" },
        { "header behind lines", nullptr, true, { { false, "a" }, { true, "H" }, { false, "b" } },   "a\r\nb\r\n" },
        { "line ends inside",   nullptr, false, { { false, "x\ny\r\nz" }, { false, "" }, { false, "end\n" } },
                                "x\r\ny\r\nz\r\n\r\nend\r\n\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = ta_test::makeScratchFolder ("header");
        const auto file = (c.startBlocked ? folder.getChildFile ("later") : folder).getChildFile ("h.log");

        if (c.existing != nullptr)
        {
            ASSERT_TRUE (file.replaceWithData (c.existing, std::strlen (c.existing)));
        }

        {
            TaJuceLogger logger;
            ASSERT_TRUE (logger.open (file.getFullPathName()));

            for (const auto& [header, text] : c.lines)
                header ? logger.logHeaderLine (text) : logger.logMessage (text);

            if (c.startBlocked)
            {
                ASSERT_TRUE (waitUntil ([&] { return ! logger.getStatus(); }));
                ASSERT_TRUE (file.getParentDirectory().createDirectory());
            }

            ASSERT_TRUE (waitUntil ([&] { return readFile (file).size() == std::strlen (c.expected); }));
        }

        EXPECT_EQ (readFile (file), c.expected);
    }
}

TEST_F (LogThreadTest, AHeaderWhoseWriteFailedIsLeftOutWhenTheFileHasContentAtTheRetry)
{
    const auto folder = m_folder.getChildFile ("later");
    const auto file = folder.getChildFile ("h.log");

    TaJuceLogger logger;
    ASSERT_TRUE (logger.open (file.getFullPathName()));
    logger.logHeaderLine ("HEADER");
    logger.logMessage ("line");
    ASSERT_TRUE (waitUntil ([&] { return ! logger.getStatus(); }));

    // Another program starts the file meanwhile.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("theirs\r\n"));

    ASSERT_TRUE (waitUntil ([&] { return logger.getStatus(); }));
    EXPECT_EQ (readFile (file), "theirs\r\nline\r\n");
}

TEST_F (LogThreadTest, AWriterNeverBlocksOnAPipeThatNobodyReads)
{
    const auto fifo = m_folder.getChildFile ("pipe.log");
    const auto other = m_folder.getChildFile ("other.log");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    TaJuceLogger pipeLogger, otherLogger;
    ASSERT_TRUE (pipeLogger.open (fifo.getFullPathName()));
    ASSERT_TRUE (otherLogger.open (other.getFullPathName()));

    // Nobody has the pipe open: it counts as a file that does not open, and every line stays
    // queued. More than the pipe holds is queued meanwhile.
    const std::string longText (200, 'p');
    const int capacity = 1 << 16;
    const int fillLines = 2 * capacity / (int) longText.size() + 10;
    int expectedLines = 1 + fillLines;

    pipeLogger.logMessage ("first");
    for (int i = 0; i < fillLines; ++i)
        pipeLogger.logMessage ("fill " + juce::String (i) + " " + longText);

    ASSERT_TRUE (waitUntil ([&] { return ! pipeLogger.getStatus(); }));

    // Once the thread has tried the pipe after the last line was queued, its next try takes
    // every line in one write.
    waitForTwoPasses (m_folder);

    // A reader opens the pipe and reads nothing: the logging thread fills it and keeps the rest.
    struct Reader
    {
        ~Reader()   { if (fd >= 0) ::close (fd); }     // a failed check must not leave the thread stuck
        int fd = -1;
    } pipeReader;

    pipeReader.fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    const int reader = pipeReader.fd;
    ASSERT_GE (reader, 0);
    const int pipeSize = ::fcntl (reader, F_GETPIPE_SZ);
    ASSERT_GT (pipeSize, 0);
    ASSERT_LE (pipeSize, capacity);

    ASSERT_TRUE (waitUntil ([&] { int queued = 0; ::ioctl (reader, FIONREAD, &queued); return queued >= pipeSize; }));

    // With the pipe full (the rest of the lines waiting), writers on several threads queue lines on
    // both logs and ask for their state, and all of them return.
    constexpr int numWriters = 4, linesPerWriter = 500;
    std::vector<std::future<void>> writers;

    for (int w = 0; w < numWriters; ++w)
        writers.push_back (std::async (std::launch::async, [&, w]
        {
            for (int i = 0; i < linesPerWriter; ++i)
            {
                const auto line = "w" + juce::String (w) + " " + juce::String (i);
                pipeLogger.logMessage (line);
                otherLogger.logMessage (line);
                pipeLogger.getStatus();
                pipeLogger.hasLogData();
            }
        }));

    for (auto& writer : writers)
        ASSERT_EQ (writer.wait_for (std::chrono::seconds (60)), std::future_status::ready) << "a writer blocked";

    expectedLines += numWriters * linesPerWriter;

    // The reader drains the pipe: every line arrives once, in each writer's order.
    std::string received;
    auto countLines = [&] { return (int) std::count (received.begin(), received.end(), '\n'); };
    ASSERT_TRUE (waitUntil ([&]
    {
        char buffer[65536];
        for (;;)
        {
            const auto n = ::read (reader, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            received.append (buffer, (size_t) n);
        }
        return countLines() >= expectedLines;
    }));

    const auto lines = crlfLines (received);
    ASSERT_EQ ((int) lines.size(), expectedLines);
    EXPECT_EQ (lines[0], "first");

    for (int i = 0; i < fillLines; ++i)
        ASSERT_EQ (lines[(size_t) i + 1], "fill " + std::to_string (i) + " " + longText);

    std::map<std::string, int> nextOfWriter;
    for (size_t i = (size_t) fillLines + 1; i < lines.size(); ++i)
    {
        const auto space = lines[i].find (' ');
        const auto writer = lines[i].substr (0, space);
        ASSERT_EQ (std::stoi (lines[i].substr (space + 1)), nextOfWriter[writer]++) << lines[i];
    }

    EXPECT_TRUE (waitUntil ([&] { return (int) crlfLinesSoFar (readFile (other)).size() == numWriters * linesPerWriter; }));
}

TEST (LogThreadStress, ManyThreadsThroughSharedAndSeparateLoggersLoseNoLineAndKeepEachWritersOrder)
{
    const auto folder = ta_test::makeScratchFolder ("stress");
    const juce::StringArray names { folder.getChildFile ("one.log").getFullPathName(),
                                    folder.getChildFile ("two.log").getFullPathName(),
                                    folder.getChildFile ("three.log").getFullPathName() };

    // One logger per file shared by several threads, and loggers of their own for the others.
    std::vector<std::unique_ptr<TaJuceLogger>> shared;
    for (auto& name : names)
    {
        shared.push_back (std::make_unique<TaJuceLogger>());
        ASSERT_TRUE (shared.back()->open (name));
        shared.back()->logHeaderLine ("HEADER " + name);
    }

    constexpr int numThreads = 9, linesPerThread = 1500;
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            const auto& name = names[t % names.size()];
            TaJuceLogger own;
            const bool useOwn = t >= names.size();

            if (useOwn)
                own.open (name);

            TaJuceLogger& logger = useOwn ? own : *shared[(size_t) t];

            while (! go)
                std::this_thread::yield();

            for (int i = 0; i < linesPerThread; ++i)
            {
                logger.logMessage ("t" + juce::String (t) + " " + juce::String (i));

                if (i % 100 == 0)
                {
                    logger.logHeaderLine ("late header");   // something is always queued or written
                    logger.getStatus();
                    logger.hasLogData();
                }
            }
        });

    go = true;
    for (auto& thread : threads)
        thread.join();

    shared.clear();
    shutDownLogThread();

    std::map<std::string, int> nextOfThread;
    for (auto& name : names)
    {
        const auto lines = crlfLines (readFile (juce::File (name)));
        ASSERT_FALSE (lines.empty());
        EXPECT_EQ (lines[0], "HEADER " + name.toStdString());

        for (size_t i = 1; i < lines.size(); ++i)
        {
            ASSERT_NE (lines[i], "late header");
            const auto space = lines[i].find (' ');
            const auto thread = lines[i].substr (0, space);
            ASSERT_EQ (std::stoi (lines[i].substr (space + 1)), nextOfThread[thread]++) << lines[i];
        }
    }

    ASSERT_EQ ((int) nextOfThread.size(), numThreads);
    for (auto& [thread, count] : nextOfThread)
        EXPECT_EQ (count, linesPerThread) << thread;
}

TEST (LogThreadLookup, FindsEveryHandleInASortedListWithGaps)
{
    juce::ReferenceCountedArray<LogInfo> logs;
    EXPECT_EQ (TaJuceLogThread::findLogInfoIndex (logs, 0), -1);

    const std::vector<int> handles { 0, 2, 5, 7, 9, 12 };
    for (int h : handles)
        logs.add (new LogInfo ("log" + juce::String (h), h));

    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ (TaJuceLogThread::findLogInfoIndex (logs, handles[i]), (int) i) << handles[i];

    for (int missing : { -1, 1, 3, 6, 8, 10, 13, 100 })
        EXPECT_EQ (TaJuceLogThread::findLogInfoIndex (logs, missing), -1) << missing;
}

//==============================================================================
TEST_F (LogThreadTest, LinesWhoseWriteFailedStayQueuedAndTheStatusSaysSoUntilTheyAreWritten)
{
    TaJuceLogger logger;
    openOnAFullDevice (logger);

    for (int i = 0; i < 200; ++i)
        logger.logMessage ("line " + juce::String (i));

    ASSERT_TRUE (waitUntil ([&] { return ! logger.getStatus(); })) << "the writes failed";
    waitForTwoPasses (m_folder);
    EXPECT_FALSE (logger.getStatus());
    EXPECT_TRUE (logger.hasLogData());

    letTheFileTakeLines();
    ASSERT_TRUE (waitUntil ([&] { return crlfLinesSoFar (readFile (m_realFile)).size() >= 200; }));
    EXPECT_TRUE (waitUntil ([&] { return logger.getStatus(); }));

    const auto lines = crlfLines (readFile (m_realFile));
    ASSERT_EQ (lines.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ (lines[(size_t) i], "line " + std::to_string (i));
}

TEST_F (LogThreadTest, ADiskThatFillsInTheMiddleOfAWriteLosesNoLineAndRepeatsNone)
{
    // The file size limit of the process stands for a disk that fills up: a write stops at the
    // limit, and the next ones fail.
    const auto file = m_folder.getChildFile ("filling.log");
    std::string expected;
    std::vector<juce::String> lines;

    for (int i = 0; i < 200; ++i)
    {
        lines.push_back ("line " + juce::String (i).paddedLeft ('0', 3) + " " + juce::String::repeatedString ("x", 30));
        expected += lines.back().toStdString() + "\r\n";
    }

    constexpr rlim_t limit = 3001;      // inside a line
    ASSERT_LT (limit, expected.size());

    struct FileSizeLimit
    {
        FileSizeLimit()
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            previousSignal = std::signal (SIGXFSZ, SIG_IGN);
        }

        ~FileSizeLimit()    { lift(); std::signal (SIGXFSZ, previousSignal); }

        bool set (rlim_t bytes)
        {
            rlimit r = saved;
            r.rlim_cur = bytes;
            return ::setrlimit (RLIMIT_FSIZE, &r) == 0;
        }

        void lift()         { ::setrlimit (RLIMIT_FSIZE, &saved); }

        rlimit saved {};
        void (*previousSignal) (int) = SIG_DFL;
    } sizeLimit;

    ASSERT_TRUE (sizeLimit.set (limit));

    TaJuceLogger logger;
    ASSERT_TRUE (logger.open (file.getFullPathName()));

    for (auto& line : lines)
        logger.logMessage (line);

    ASSERT_TRUE (waitUntil ([&] { return ! logger.getStatus(); })) << "the write stopped at the limit";
    waitForTwoPasses (m_folder);
    EXPECT_EQ (readFile (file), expected.substr (0, limit)) << "the retries add nothing while the disk is full";
    EXPECT_FALSE (logger.getStatus());

    sizeLimit.lift();
    ASSERT_TRUE (waitUntil ([&] { return readFile (file).size() >= expected.size(); }));
    EXPECT_EQ (readFile (file), expected) << "the rest follows once, from where the write stopped";
    EXPECT_TRUE (waitUntil ([&] { return logger.getStatus(); }));
}

TEST_F (LogThreadTest, AFileThatCannotTakeItsLinesKeepsAFewMegabytesAndLogsHowManyItDropped)
{
    TaJuceLogger logger;
    openOnAFullDevice (logger);

    // 6 MiB of lines while nothing can be written.
    const auto padding = juce::String::repeatedString ("d", 1000);
    constexpr int total = 6 * 1024;

    for (int i = 0; i < total; ++i)
        logger.logMessage ("line " + juce::String (i).paddedLeft ('0', 5) + " " + padding);

    EXPECT_FALSE (logger.getStatus());
    letTheFileTakeLines();

    // The lines kept go out; then a line logged now follows the note of what was dropped.
    ASSERT_TRUE (waitUntil ([&] { return logger.getStatus() && ! readFile (m_realFile).empty(); }));
    logger.logMessage ("after");
    ASSERT_TRUE (waitUntil ([&] { const auto l = crlfLinesSoFar (readFile (m_realFile)); return ! l.empty() && l.back() == "after"; }));

    const auto lines = crlfLines (readFile (m_realFile));
    ASSERT_GE (lines.size(), 3u);
    const size_t kept = lines.size() - 2;

    for (size_t i = 0; i < kept; ++i)
        ASSERT_EQ (lines[i], "line " + juce::String ((int) i).paddedLeft ('0', 5).toStdString() + " " + padding.toStdString());

    EXPECT_GE (kept * 1000, 1024u * 1024u) << "at least a megabyte is kept";
    EXPECT_LT (kept, (size_t) total) << "not everything is kept";
    EXPECT_EQ (lines[kept], "WARNING: " + std::to_string (total - (int) kept) + " log lines were dropped here: the file could not be written");
}

TEST_F (LogThreadTest, TheShutdownReportCountsTheLinesLeftAndTheLinesDropped)
{
    // 5 MB of lines while nothing can be written: about 4 MB stay queued, the rest are dropped.
    // None of them reaches the file, and the report at the end counts them all.
    TaJuceLogger logger;
    openOnAFullDevice (logger);
    const auto padding = juce::String::repeatedString ("d", 100000);
    constexpr int total = 50;

    for (int i = 0; i < total; ++i)
        logger.logMessage ("line " + juce::String (i) + " " + padding);

    EXPECT_FALSE (logger.getStatus()) << "some were dropped";
    StandardErrorCapture debugOutput;
    shutDownLogThread();
    const auto report = debugOutput.text();
    const auto expected = "WARNING: the logging thread ended with " + std::to_string (total)
                        + " lines not written to \"" + m_link.getFullPathName().toStdString() + "\"";
    EXPECT_NE (report.find (expected), std::string::npos) << report;
}

TEST_F (LogThreadTest, ShutdownFlushesForABoundedTimeThenDropsWhatIsLeftAndSaysSo)
{
    // The log is a pipe that a reader holds open: it reads slowly while six threads keep
    // logging more than it takes, or it reads nothing at all.
    struct Case
    {
        const char* name;
        bool slowReaderAndSixWriters;
    };

    const Case cases[] = { { "six writers outpace a slow reader", true }, { "a reader that never reads", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = ta_test::makeScratchFolder ("shutdown");
        const auto path = folder.getChildFile ("pipe.log").getFullPathName();
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);

        // Whatever the checks find, nothing is left stuck or running for the cases that follow.
        struct Activity
        {
            ~Activity()
            {
                stop = true;
                for (auto& thread : threads)
                    thread.join();
                if (reader >= 0)
                    ::close (reader);
                if (shutdown.valid())
                    shutdown.wait();
                shutDownLogThread();    // the writers' last lines may have started a new thread
            }

            int reader = -1;
            std::atomic<bool> stop { false };
            std::vector<std::thread> threads;
            std::future<void> shutdown;
        } activity;

        activity.reader = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE (activity.reader, 0);
        const int reader = activity.reader;

        TaJuceLogger logger;
        ASSERT_TRUE (logger.open (path));

        // About 1.1 MB: more than the slow reader takes in the time the flush may last, even
        // should the writers below be held up.
        for (int i = 0; i < 10000; ++i)
            logger.logMessage ("line " + juce::String (i) + " " + juce::String::repeatedString ("p", 100));

        // Until the pipe takes no more: the thread's last write to it was refused. The writer
        // writes without waiting, and a pipe refuses a write (EAGAIN) only when every page of it
        // is in use; that makes the log's status false, and nothing else does here (the queue
        // is far below LogInfo::maxPendingBytes, and the pipe opens, its reader being open), nor
        // does anything make it true again before the reader reads. How many bytes the pipe
        // holds then is no measure: a write that does not fit the rest of its last page begins
        // a page of its own, so a pipe filled in small batches takes fewer than F_GETPIPE_SZ
        // (65,269 of 65,536 seen under the address sanitizer on a busy machine).
        ASSERT_TRUE (waitUntil ([&] { return ! getLogStatus (logger.getHandle()); }));

        if (c.slowReaderAndSixWriters)
        {
            // At most 0.2 MB/s out, about 2 MB/s in.
            activity.threads.emplace_back ([&]
            {
                char buffer[4096];
                while (! activity.stop)
                {
                    [[maybe_unused]] const auto n = ::read (reader, buffer, sizeof (buffer));
                    juce::Thread::sleep (20);
                }
            });

            for (int w = 0; w < 6; ++w)
                activity.threads.emplace_back ([&, w]
                {
                    TaJuceLogger own;
                    own.open (path);

                    for (int i = 0; ! activity.stop; ++i)
                    {
                        own.logMessage ("w" + juce::String (w) + " " + juce::String (i) + " " + juce::String::repeatedString ("w", 60));
                        if (i % 5 == 4)
                            juce::Thread::sleep (1);
                    }
                });

            juce::Thread::sleep (500);
        }

        // Asked to end (as its destructor asks it), the thread ends by itself: its flush stops
        // at its time limit (1.5 s) while the writers outpace the reader, and when nothing could
        // be written for a moment. The bound here is generous; past it, the destructor's last
        // resort would kill the thread and end the test process.
        auto* thread = TaJuceLogThread::getInstanceWithoutCreating();
        ASSERT_NE (thread, nullptr);
        thread->signalThreadShouldExit();
        thread->notify();
        const bool endedInTime = waitUntil ([&] { return ! thread->isThreadRunning(); }, 10000);
        EXPECT_TRUE (endedInTime) << "the flush at shutdown went on";

        if (! endedInTime)
        {
            // No more lines come, and the pipe is read as fast as it is written: a flush without
            // a time limit ends once the queue is empty.
            activity.stop = true;
            for (auto& t : activity.threads)
                t.join();
            activity.threads.clear();

            char buffer[65536];
            ASSERT_TRUE (waitUntil ([&] { while (::read (reader, buffer, sizeof (buffer)) > 0) {} return ! thread->isThreadRunning(); }));
        }

        StandardErrorCapture debugOutput;
        EXPECT_TRUE (shutDownReturns (activity.shutdown)) << "the shutdown did not return";
        EXPECT_NE (debugOutput.text().find ("WARNING: the logging thread ended with "), std::string::npos)
            << "what was left is reported";
    }
}

namespace
{
std::string concurrentLine (int writer, int index)
{
    return "w" + std::to_string (writer) + " " + std::to_string (index) + " " + std::string (32, (char) ('a' + writer));
}

/** Six writers queue lines on one log for a while, paced so that the thread writes and removes
    lines in every pass while more are queued; then the thread ends (writing the rest) and the
    file is read back. Ends the process: exit status 0 when every line arrived once, whole and
    in its writer's order, else 1 with what was wrong on standard error. */
[[noreturn]] void writeWhileTheThreadWritesThenExit (const juce::String& path)
{
    constexpr int numWriters = 6;
    std::atomic<bool> stop { false };
    std::vector<int> counts (numWriters, 0);
    std::vector<std::thread> writers;

    for (int w = 0; w < numWriters; ++w)
        writers.emplace_back ([&, w]
        {
            TaJuceLogger logger;
            logger.open (path);
            int i = 0;

            for (; ! stop; ++i)
            {
                logger.logMessage (concurrentLine (w, i));

                if (i % 32 == 31)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            counts[(size_t) w] = i;
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    stop = true;

    for (auto& writer : writers)
        writer.join();

    shutDownLogThread();

    const auto text = readFile (juce::File (path));
    std::vector<int> next (numWriters, 0);
    std::string problems;
    int numProblems = 0;
    auto problem = [&] (const std::string& what)
    {
        if (++numProblems <= 5)
            problems += what + "\n";
    };

    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find ("\r\n", start);

        if (end == std::string::npos)
        {
            problem ("the file ends inside a line");
            break;
        }

        const auto line = text.substr (start, end - start);
        start = end + 2;
        const int writer = line.size() > 1 && line[0] == 'w' ? line[1] - '0' : -1;

        if (writer < 0 || writer >= numWriters)
            problem ("a line of no writer: " + line);
        else if (line != concurrentLine (writer, next[(size_t) writer]))
            problem ("writer " + std::to_string (writer) + "'s line " + std::to_string (next[(size_t) writer]) + " is lost or torn: " + line);
        else
            ++next[(size_t) writer];
    }

    for (int w = 0; w < numWriters; ++w)
        if (next[(size_t) w] != counts[(size_t) w])
            problem ("writer " + std::to_string (w) + ": " + std::to_string (next[(size_t) w]) + " of "
                     + std::to_string (counts[(size_t) w]) + " lines in order");

    if (numProblems > 5)
        problems += std::to_string (numProblems - 5) + " more\n";

    std::fputs (problems.c_str(), stderr);
    std::fflush (stderr);
    std::_Exit (problems.empty() ? 0 : 1);
}
} // namespace

TEST (LogThreadStress, LinesQueuedWhileTheThreadWritesArriveOnceWholeAndInOrder)
{
    // The writers run in a child process (a death test's): a queue changed without its lock
    // there may corrupt memory and end that process, which fails the check here instead of
    // ending the test run. The child has only the forking thread, so the logging thread must not
    // run here: it starts anew in the child.
    shutDownLogThread();
    const auto path = ta_test::makeScratchFolder ("concurrent").getChildFile ("one.log").getFullPathName();
    EXPECT_EXIT (writeWhileTheThreadWritesThenExit (path), ::testing::ExitedWithCode (0), "");
}

TEST (LogThreadStress, CallsOnManyThreadsWhileTheThreadEndsAgainAndAgainTouchNothingThatIsGone)
{
    const auto folder = ta_test::makeScratchFolder ("ending");
    std::atomic<bool> stop { false };
    std::vector<std::thread> callers;

    for (int t = 0; t < 6; ++t)
        callers.emplace_back ([&, t]
        {
            const auto name = folder.getChildFile ("t" + juce::String (t) + ".log").getFullPathName();
            TaJuceLogger logger;
            logger.open (name);

            for (int i = 0; ! stop; ++i)
            {
                logger.getStatus();
                logger.hasLogData();
                logger.setMaxFileSize (1 << 20);

                if (i % 64 == 0)
                    logger.logMessage ("t" + juce::String (t) + " " + juce::String (i));

                if (i % 512 == 0)
                    logger.open (name);
            }
        });

    for (int round = 0; round < 40; ++round)
    {
        juce::Thread::sleep (5);
        shutDownLogThread();
    }

    stop = true;
    for (auto& caller : callers)
        caller.join();

    shutDownLogThread();
    EXPECT_EQ (TaJuceLogThread::getInstanceWithoutCreating(), nullptr);
}
