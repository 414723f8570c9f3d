#include <gtest/gtest.h>

#include "ta_juce_helpers/processor/TaJuceAsyncMD5.h"
#include "support/ScratchSettings.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using tatest::LogCapture;

const juce::String zeroDigest ("00000000000000000000000000000000");

/** Polls cond until it holds or the deadline passes (a lost job shows as a time-out). */
bool waitFor (const std::function<bool()>& cond, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! cond())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

bool waitUntilDrained (const TaJuceAsyncMD5& md5)
{
    return waitFor ([&] { return md5.getNumQueuedItems() == 0; });
}

juce::String md5Of (const std::string& bytes)
{
    return juce::MD5 (bytes.data(), bytes.size()).toHexString();
}

/** Bytes that differ from piece to piece, so a dropped or repeated piece changes the digest. */
std::string patternBytes (size_t size, juce::uint32 seed = 1)
{
    std::string bytes (size, '\0');
    juce::Random random ((juce::int64) seed);

    for (auto& b : bytes)
        b = (char) random.nextInt (256);

    return bytes;
}

//==============================================================================
/** Holds the worker inside a job until released, so a test can look at the object
    while a job is running. */
struct Gate
{
    juce::WaitableEvent started, released;
};

/** Serves its bytes only once the gate is released; gives up when the worker is
    asked to stop. */
class GatedStream  : public juce::MemoryInputStream
{
public:
    GatedStream (const std::string& bytes, std::shared_ptr<Gate> g)
        : juce::MemoryInputStream (bytes.data(), bytes.size(), true), gate (std::move (g)) {}

    int read (void* dest, int numBytes) override
    {
        gate->started.signal();

        while (! gate->released.wait (5))
            if (juce::Thread::currentThreadShouldExit())
                return 0;

        return juce::MemoryInputStream::read (dest, numBytes);
    }

private:
    std::shared_ptr<Gate> gate;
};

/** Never ends; counts reads and notes its own deletion. */
class EndlessStream  : public juce::InputStream
{
public:
    EndlessStream (std::atomic<int>& readsToUse, std::atomic<bool>& deletedToUse)
        : reads (readsToUse), deleted (deletedToUse) {}
    ~EndlessStream() override                       { deleted = true; }

    juce::int64 getTotalLength() override           { return -1; }
    bool isExhausted() override                     { return false; }
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64) override         { return false; }

    int read (void* dest, int numBytes) override
    {
        ++reads;
        std::memset (dest, 0x5a, (size_t) numBytes);
        position += numBytes;
        return numBytes;
    }

private:
    std::atomic<int>& reads;
    std::atomic<bool>& deleted;
    juce::int64 position = 0;
};

/** Gives a number of bytes, then a read error. */
class FailingStream  : public juce::InputStream
{
public:
    explicit FailingStream (int goodBytesToUse) : goodBytes (goodBytesToUse) {}

    juce::int64 getTotalLength() override           { return -1; }
    bool isExhausted() override                     { return false; }
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64) override         { return false; }

    int read (void* dest, int numBytes) override
    {
        if (position >= goodBytes)
            return -1;

        const int n = juce::jmin (numBytes, (int) (goodBytes - position));
        std::memset (dest, 'x', (size_t) n);
        position += n;
        return n;
    }

private:
    juce::int64 goodBytes, position = 0;
};

/** A memory stream that counts its deletion (every finished or dropped job deletes its stream). */
class CountedStream  : public juce::MemoryInputStream
{
public:
    CountedStream (const std::string& bytes, std::atomic<int>& deletionsToUse)
        : juce::MemoryInputStream (bytes.data(), bytes.size(), true), deletions (deletionsToUse) {}
    ~CountedStream() override                       { ++deletions; }

private:
    std::atomic<int>& deletions;
};

class AsyncMD5Test  : public ::testing::Test
{
protected:
    juce::File writeFile (const juce::String& name, const std::string& bytes)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (tatest::writeRawFile (file, bytes));
        return file;
    }

    int countLinesContaining (const juce::String& text) const
    {
        int n = 0;
        for (auto& line : log.lines())
            if (line.contains (text))
                ++n;
        return n;
    }

    juce::File folder { tatest::makeScratchFolder ("md5") };
    LogCapture log;
};
} // namespace

//==============================================================================
TEST_F (AsyncMD5Test, FileDigestsMatchKnownValuesAndJuceMD5)
{
    // RFC 1321 test suite, plus sizes around the 512-byte reading piece and a
    // multi-megabyte file that ends inside a piece.
    const std::string big = patternBytes (5 * 1024 * 1024 + 123, 7);

    struct Case { const char* name; std::string bytes; juce::String expected; };
    const Case cases[] = {
        { "empty",     "",                                   "d41d8cd98f00b204e9800998ecf8427e" },
        { "a",         "a",                                  "0cc175b9c0f1b6a831c399e269772661" },
        { "abc",       "abc",                                "900150983cd24fb0d6963f7d28e17f72" },
        { "message",   "message digest",                     "f96b697d7cb7938d525a2f31aaf161d0" },
        { "alphabet",  "abcdefghijklmnopqrstuvwxyz",         "c3fcd3d76192e4007dfb496cca67e13b" },
        { "digits",    "1234567890123456789012345678901234567890"
                       "1234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
        { "511",       patternBytes (511),                   md5Of (patternBytes (511)) },
        { "512",       patternBytes (512),                   md5Of (patternBytes (512)) },
        { "513",       patternBytes (513),                   md5Of (patternBytes (513)) },
        { "big",       big,                                  md5Of (big) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeFile (c.name, c.bytes);

        TaJuceAsyncMD5 md5 (file);
        ASSERT_TRUE (waitUntilDrained (md5));

        EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::complete);
        EXPECT_EQ (md5.getDigestHexString(), c.expected);
        EXPECT_EQ (md5.getChecksumText(), c.expected.toUpperCase());
        EXPECT_EQ (md5.getDigest(), juce::MD5 (file));
    }

    EXPECT_TRUE (log.problems().isEmpty()) << log.problems().joinIntoString ("\n");
}

TEST_F (AsyncMD5Test, ShowsDotsWhileAJobRunsAndTheLastJobsDigestAfterwards)
{
    auto gate = std::make_shared<Gate>();
    TaJuceAsyncMD5 md5;

    EXPECT_EQ (md5.getChecksumText(), zeroDigest);
    EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::none);

    md5.queueInputStream (new GatedStream ("first job", gate));
    ASSERT_TRUE (gate->started.wait (30000));

    // The second job is queued while the first is being hashed.
    md5.queueInputStream (new juce::MemoryInputStream ("abc", 3, true));

    EXPECT_EQ (md5.getNumQueuedItems(), 2);
    EXPECT_EQ (md5.getChecksumText(), "...");
    EXPECT_EQ (md5.getDigestHexString(), zeroDigest);

    gate->released.signal();
    ASSERT_TRUE (waitUntilDrained (md5));

    EXPECT_EQ (md5.getDigestHexString(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ (md5.getChecksumText(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::complete);
}

TEST_F (AsyncMD5Test, HashesTheAskedPartOfAStream)
{
    TaJuceAsyncMD5 md5;

    // A byte count limits the data.
    md5.queueInputStream (new juce::MemoryInputStream ("abcdef", 6, true), 3);
    ASSERT_TRUE (waitUntilDrained (md5));
    EXPECT_EQ (md5.getDigestHexString(), md5Of ("abc"));

    // Without one, what is left of the stream from its position.
    auto* positioned = new juce::MemoryInputStream ("xyzabc", 6, true);
    positioned->setPosition (3);
    md5.queueInputStream (positioned);
    ASSERT_TRUE (waitUntilDrained (md5));
    EXPECT_EQ (md5.getDigestHexString(), md5Of ("abc"));

    // A stream the caller keeps is left alone (a wrong delete of this stack object
    // would crash or show under the address sanitizer).
    juce::MemoryInputStream kept ("message digest", 14, false);
    md5.queueInputStream (&kept, -1, false);
    ASSERT_TRUE (waitUntilDrained (md5));
    EXPECT_EQ (md5.getDigestHexString(), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ (kept.getPosition(), 14);

    md5.queueInputStream (nullptr);
    EXPECT_EQ (md5.getNumQueuedItems(), 0);
    EXPECT_EQ (countLinesContaining ("WARNING: TaJuceAsyncMD5: no stream"), 1);
}

TEST_F (AsyncMD5Test, FilesThatCannotBeHashedQueueNothingAndWarn)
{
    const auto missing = folder.getChildFile ("missing.bin");
    const auto directory = folder.getChildFile ("a folder");
    directory.createDirectory();

    // Opening a FIFO for reading blocks until a writer comes: the caller must not hang.
    const auto fifo = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto unreadable = writeFile ("unreadable.bin", "secret");
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    struct Case { const char* name; juce::File file; bool needsNonRoot; };
    const Case cases[] = {
        { "missing",          missing,                    false },
        { "directory",        directory,                  false },
        { "fifo",             fifo,                       false },
        { "endless device",   juce::File ("/dev/zero"),   false },
        { "no file",          juce::File(),               false },
        { "unreadable",       unreadable,                 true  },   // root reads any file
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.needsNonRoot && ::geteuid() == 0)
            continue;

        log.clear();
        TaJuceAsyncMD5 md5 (c.file);

        EXPECT_EQ (md5.getNumQueuedItems(), 0);
        EXPECT_FALSE (md5.isThreadRunning());
        EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::failed);
        EXPECT_EQ (md5.getChecksumText(), zeroDigest);

        const auto problems = log.problems();
        ASSERT_EQ (problems.size(), 1);
        EXPECT_TRUE (problems[0].startsWith ("WARNING: TaJuceAsyncMD5: cannot checksum \"" + c.file.getFullPathName() + "\""))
            << problems[0];
    }
}

TEST_F (AsyncMD5Test, DataThatCannotBeReadInFullGivesAZeroDigestNotAPartialOne)
{
    struct Case { const char* name; std::function<juce::InputStream*()> make; juce::int64 byteCount; const char* message; };
    const Case cases[] = {
        { "shorter than asked", [] { return new juce::MemoryInputStream ("abc", 3, true); },  10, "only 3 of 10 bytes" },
        { "read error",         [] { return new FailingStream (1000); },                      -1, "read error" },
        { "error before count", [] { return new FailingStream (100); },                      600, "read error" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.clear();
        TaJuceAsyncMD5 md5;

        // A good digest first: a failed job must not leave it standing as if current.
        md5.queueInputStream (new juce::MemoryInputStream ("abc", 3, true));
        md5.queueInputStream (c.make(), c.byteCount);
        ASSERT_TRUE (waitUntilDrained (md5));

        EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::failed);
        EXPECT_EQ (md5.getDigestHexString(), zeroDigest);
        ASSERT_EQ (log.problems().size(), 1);
        EXPECT_TRUE (log.problems()[0].contains (c.message)) << log.problems()[0];

        // The object keeps working afterwards.
        md5.queueInputStream (new juce::MemoryInputStream ("a", 1, true));
        ASSERT_TRUE (waitUntilDrained (md5));
        EXPECT_EQ (md5.getDigestHexString(), "0cc175b9c0f1b6a831c399e269772661");
        EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::complete);
    }
}

TEST_F (AsyncMD5Test, FileChangedBeforeItIsReadFails)
{
    const std::string original = patternBytes (4096, 3);

    struct Case { const char* name; std::function<void (const juce::File&)> change; bool fails; };
    const Case cases[] = {
        { "unchanged", [] (const juce::File&) {},                                              false },
        { "truncated", [] (const juce::File& f) { ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 1000), 0); }, true },
        { "appended",  [] (const juce::File& f) { f.appendText ("more"); },                    true },
        { "rewritten", [&] (const juce::File& f)
                       {
                           tatest::writeRawFile (f, patternBytes (4096, 4));
                           f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
                       },                                                                      true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.clear();
        const auto file = writeFile (juce::String ("changing-") + c.name, original);
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));

        auto gate = std::make_shared<Gate>();
        TaJuceAsyncMD5 md5;
        md5.queueInputStream (new GatedStream ("hold", gate));
        ASSERT_TRUE (gate->started.wait (30000));

        auto stream = std::make_unique<juce::FileInputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        md5.queueInputStream (stream.release());

        c.change (file);
        gate->released.signal();
        ASSERT_TRUE (waitUntilDrained (md5));

        if (c.fails)
        {
            EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::failed);
            EXPECT_EQ (md5.getDigestHexString(), zeroDigest);
            ASSERT_EQ (log.problems().size(), 1);
            EXPECT_TRUE (log.problems()[0].contains (file.getFullPathName())) << log.problems()[0];
        }
        else
        {
            EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::complete);
            EXPECT_EQ (md5.getDigestHexString(), md5Of (original));
            EXPECT_TRUE (log.problems().isEmpty());
        }
    }
}

TEST_F (AsyncMD5Test, DestroyingWhileHashingStopsTheJobInsteadOfKillingTheThread)
{
    std::atomic<int> reads { 0 }, laterDeleted { 0 };
    std::atomic<bool> endlessDeleted { false };

    {
        TaJuceAsyncMD5 md5;
        md5.queueInputStream (new EndlessStream (reads, endlessDeleted));
        md5.queueInputStream (new CountedStream ("waiting", laterDeleted));
        md5.queueInputStream (new CountedStream ("waiting too", laterDeleted));

        ASSERT_TRUE (waitFor ([&] { return reads.load() > 100; }));
        EXPECT_EQ (md5.getChecksumText(), "...");
    }

    // A job that ignored the stop request would hold the destructor for 10 s and then
    // be killed, which JUCE logs.
    EXPECT_EQ (countLinesContaining ("killing thread by force"), 0);
    EXPECT_TRUE (endlessDeleted.load());
    EXPECT_EQ (laterDeleted.load(), 2);

    // The same with a real multi-megabyte file, destroyed at once.
    const auto file = writeFile ("large.bin", patternBytes (16 * 1024 * 1024, 9));
    for (int i = 0; i < 5; ++i)
        TaJuceAsyncMD5 md5 (file);

    EXPECT_EQ (countLinesContaining ("killing thread by force"), 0);
}

// What a checksum that is never destroyed (the plug-in file's, which frames read) does as the
// static objects go: its thread ends, what it shows stays, and nothing starts it again.
TEST_F (AsyncMD5Test, StoppedForGoodItsThreadEndsAndWhatItShowsStays)
{
    std::atomic<int> reads { 0 }, countedDeleted { 0 };
    std::atomic<bool> endlessDeleted { false };

    TaJuceAsyncMD5 md5;
    md5.queueInputStream (new juce::MemoryInputStream ("abc", 3, true));
    ASSERT_TRUE (waitUntilDrained (md5));
    md5.queueInputStream (new EndlessStream (reads, endlessDeleted));
    md5.queueInputStream (new CountedStream ("waiting", countedDeleted));
    ASSERT_TRUE (waitFor ([&] { return reads.load() > 100; }));

    md5.stopForGood();
    EXPECT_FALSE (md5.isThreadRunning());
    EXPECT_TRUE (endlessDeleted.load());          // the unfinished jobs' streams are closed ...
    EXPECT_EQ (countedDeleted.load(), 1);
    EXPECT_EQ (md5.getChecksumText(), "...");     // ... and they never finish
    EXPECT_EQ (md5.getDigestHexString(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::complete);

    // A job queued later is refused (its stream deleted) and starts no thread.
    md5.queueInputStream (new CountedStream ("late", countedDeleted));
    EXPECT_EQ (countedDeleted.load(), 2);
    EXPECT_FALSE (md5.isThreadRunning());
    EXPECT_EQ (md5.getChecksumText(), "...");
    EXPECT_EQ (countLinesContaining ("the checksum thread has ended for good"), 1);
    EXPECT_EQ (countLinesContaining ("killing thread by force"), 0);
}

TEST_F (AsyncMD5Test, ThreadEndsWhenTheQueueDrainsAndStartsAgainForTheNextJob)
{
    TaJuceAsyncMD5 md5;
    EXPECT_FALSE (md5.isThreadRunning());

    md5.queueInputStream (new juce::MemoryInputStream ("a", 1, true));
    ASSERT_TRUE (waitUntilDrained (md5));
    ASSERT_TRUE (waitFor ([&] { return ! md5.isThreadRunning(); }));
    EXPECT_EQ (md5.getDigestHexString(), "0cc175b9c0f1b6a831c399e269772661");

    md5.queueInputStream (new juce::MemoryInputStream ("abc", 3, true));
    ASSERT_TRUE (waitUntilDrained (md5));
    EXPECT_EQ (md5.getDigestHexString(), "900150983cd24fb0d6963f7d28e17f72");
}

//==============================================================================
TEST (AsyncMD5Stress, JobsQueuedWhileTheThreadEndsAreNeverLost)
{
    // A job queued right after the queue drains meets the worker on its way out:
    // it must still be processed, and once the queue reads empty the digest must be
    // that job's. Readers poll meanwhile (under the thread sanitizer this also checks
    // that the result is only shared through atomics and the lock).
    constexpr int rounds = 1500;
    std::vector<std::string> data;
    std::vector<juce::String> expected;
    std::set<juce::String> valid { zeroDigest };

    for (int i = 0; i < rounds; ++i)
    {
        data.push_back (patternBytes ((size_t) (i * 37) % 1500, (juce::uint32) i + 1));
        expected.push_back (md5Of (data.back()));
        valid.insert (expected.back());
    }

    TaJuceAsyncMD5 md5;
    std::atomic<bool> done { false };
    std::atomic<int> tornReads { 0 };
    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&]
        {
            while (! done.load())
            {
                const auto text = md5.getChecksumText();
                if (text != "..." && valid.count (text.toLowerCase()) == 0)
                    ++tornReads;
            }
        });

    int lost = 0, wrong = 0;

    for (int i = 0; i < rounds && lost == 0; ++i)
    {
        md5.queueInputStream (new juce::MemoryInputStream (data[(size_t) i].data(), data[(size_t) i].size(), true));

        // Spin rather than sleep, so the next job follows the drain as closely as possible.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (md5.getNumQueuedItems() != 0 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        if (md5.getNumQueuedItems() != 0)
            ++lost;
        else if (md5.getDigestHexString() != expected[(size_t) i])
            ++wrong;
    }

    done = true;
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (lost, 0);
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (tornReads.load(), 0);
}

TEST (AsyncMD5Stress, ManyProducersAllJobsProcessed)
{
    constexpr int producers = 4, jobsEach = 300;
    std::atomic<int> deletions { 0 };
    std::set<juce::String> valid;
    std::vector<std::string> payloads;

    for (int i = 0; i < 8; ++i)
    {
        payloads.push_back (patternBytes ((size_t) i * 300 + 1, (juce::uint32) i + 50));
        valid.insert (md5Of (payloads.back()));
    }

    {
        TaJuceAsyncMD5 md5;
        std::vector<std::thread> threads;

        for (int p = 0; p < producers; ++p)
            threads.emplace_back ([&, p]
            {
                for (int j = 0; j < jobsEach; ++j)
                {
                    md5.queueInputStream (new CountedStream (payloads[(size_t) (p + j) % payloads.size()], deletions));

                    // Now and then let the queue drain so that the thread ends and restarts.
                    if (j % 25 == 0)
                        waitFor ([&] { return md5.getNumQueuedItems() == 0; }, 20000);
                }
            });

        for (auto& t : threads)
            t.join();

        ASSERT_TRUE (waitUntilDrained (md5));
        EXPECT_EQ (deletions.load(), producers * jobsEach);
        EXPECT_EQ (md5.getLastStatus(), TaJuceAsyncMD5::Status::complete);
        EXPECT_EQ (valid.count (md5.getDigestHexString()), 1u);
    }
}
