/*
 * Keeps two settings hives, one per root folder, each stored as one text file and read through a
 * cache keyed on the file's device, inode, size and timestamps. A read stats the file and either
 * returns the cached hive or reloads and parses it, logging a problem only when its text changes.
 * Writes go through modify, which takes a per-process mutex and then an flock on a separate lock
 * file, rereads the current content and backs up a damaged file. It then applies a change
 * function, replaces the file atomically and primes the cache from the written descriptor. Readers
 * get shared snapshots of const hives, and a write installs a new hive instead of changing the old
 * one.
 */
#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/platform/TaJucePosixFile.h"
#include "ta_juce_helpers/platform/TaJuceSettingsHiveText.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

//==============================================================================
// The store on disk
//==============================================================================
namespace
{
// Identity and version of the file as seen by stat; two stamps are equal only when every field
// matches, so a replaced file (new inode) and an edited one (new size or times) both count as
// changed.
struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    // -1 so a default stamp does not equal that of a real empty file.
    off_t size = -1;
    long long mtimeNs = 0, ctimeNs = 0;

    static FileStamp of (const struct stat& st) noexcept
    {
        FileStamp s;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        // Times in nanoseconds, so a rewrite within the same second still changes the stamp when
        // the file system keeps finer times.
        s.mtimeNs = (long long) st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        s.ctimeNs = (long long) st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
        return s;
    }

    bool operator== (const FileStamp& o) const noexcept
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};

// One shared empty hive, returned for absent and unreadable files so that those cases still give a
// non-null snapshot.
const std::shared_ptr<const TaJuceSettingsHive>& emptyHive()
{
    static const std::shared_ptr<const TaJuceSettingsHive> empty { std::make_shared<TaJuceSettingsHive>() };
    return empty;
}

} // namespace

// Result of one read of the hive file: whether it exists, an errno if reading failed, the stamp
// and mode used for caching and for keeping permissions on a rewrite, and the parsed hive with its
// parse status.
struct TaJuceSettingsStore::LoadedFile
{
    bool exists = false;
    int readError = 0;                     // errno when the file exists but could not be read
    juce::String readErrorText;
    FileStamp stamp;                       // valid when exists
    mode_t mode = 0644;

    // The file stays open while it is cached: its inode cannot be reused by a later file, so an
    // equal stamp really means the same file.
    std::shared_ptr<TaJuceFileDescriptor> openFile;
    TaJuceSettingsHiveText::ParseResult parse;
    // Starts as the shared empty hive, so a failure before parsing leaves an empty, non-null hive.
    std::shared_ptr<const TaJuceSettingsHive> hive = emptyHive();

    // Empty for a missing file or a clean parse; readCurrent logs this text each time it changes.
    juce::String describeProblem() const
    {
        if (! exists)
            return {};

        if (readError != 0)
            return "cannot be read (" + readErrorText + ")";

        return parse.isOk() ? juce::String() : parse.describe();
    }
};

// Paths and state of one hive; the store holds two, index 0 for the current user and index 1 for
// the local machine.
struct TaJuceSettingsStore::HiveState
{
    juce::File root, file, lockFile;

    std::mutex cacheMutex;      // guards the three members below
    bool haveCache = false;
    LoadedFile cache;           // the file as last read, good while its stamp is unchanged
    // Last problem text logged, so the same problem is logged once until it changes or clears.
    juce::String lastReadProblem;

    std::mutex writeMutex;      // one writer per process at a time; flock orders the processes
};

// Only sets up paths; nothing touches the disk until the first read or write.
TaJuceSettingsStore::TaJuceSettingsStore (const juce::File& currentUserRoot, const juce::File& localMachineRoot)
{
    const juce::File roots[2] = { currentUserRoot, localMachineRoot };

    for (int i = 0; i < 2; ++i)
    {
        m_hives[i] = std::make_unique<HiveState>();
        m_hives[i]->root = roots[i];
        m_hives[i]->file = roots[i].getChildFile (hiveFileName);
        m_hives[i]->lockFile = roots[i].getChildFile (lockFileName);
    }
}

TaJuceSettingsStore::~TaJuceSettingsStore() = default;

TaJuceSettingsStore& TaJuceSettingsStore::getInstance()
{
    // Made once: timers and frames read settings outside any instance.
    static TaJuceSettingsStore instance { getDefaultRoot (currentUser), getDefaultRoot (localMachine) };
    return instance;
}

juce::File TaJuceSettingsStore::getDefaultRoot (Hive hive)
{
    // A non-empty environment variable overrides the default root; a relative value is resolved
    // against the working directory at the time of the call, which for getInstance is its first
    // use.
    if (const char* env = std::getenv (hive == currentUser ? "TA_SETTINGS_HKCU" : "TA_SETTINGS_HKLM"))
    {
        if (*env != 0)
        {
            const auto path = juce::String::fromUTF8 (env);

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);

            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
    }

    // Otherwise the current-user hive lives under the user's application data folder and the
    // machine-wide hive under a fixed folder in /var/lib.
    if (hive == currentUser)
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("TARVO Audio").getChildFile ("Settings");

    return juce::File ("/var/lib/TARVO Audio/Settings");
}

// Any value other than localMachine maps to index 0.
juce::File TaJuceSettingsStore::getRoot (Hive hive) const       { return m_hives[hive == localMachine ? 1 : 0]->root; }
juce::File TaJuceSettingsStore::getHiveFile (Hive hive) const   { return m_hives[hive == localMachine ? 1 : 0]->file; }

//==============================================================================
TaJuceSettingsStore::LoadedFile TaJuceSettingsStore::loadFile (const HiveState& state)
{
    // Reads and parses the hive file without the cache. A missing file gives exists false and the
    // empty hive, and a read error gives exists true with readError set. The final stamp comes
    // from fstat on the open descriptor, so it describes the file whose bytes were read.
    LoadedFile result;
    const auto path = state.file.getFullPathName();
    const auto* rawPath = path.toRawUTF8();

    // Records an errno and its text and returns the result as filled so far, keeping exists and
    // any stamp already set.
    auto fail = [&result] (int err, const juce::String& text)
    {
        result.readError = err;
        result.readErrorText = text;
        return result;
    };

    struct stat st;

    if (::stat (rawPath, &st) != 0)
    {
        const int err = errno;

        // A missing file, or a missing folder on its path, means no settings rather than an error.
        if (err == ENOENT || err == ENOTDIR)
            return result;

        result.exists = true;
        return fail (err, ta::errorText (err));
    }

    result.exists = true;
    result.stamp = FileStamp::of (st);
    result.mode = st.st_mode;

    if (! S_ISREG (st.st_mode))
        return fail (EISDIR, "it is not a regular file");

    // O_NONBLOCK: a FIFO swapped in after the stat must not hang us.
    const int fd = ::open (rawPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
    {
        const int err = errno;

        // The file vanished between stat and open, so it is treated as absent.
        if (err == ENOENT)
            return LoadedFile();

        return fail (err, ta::errorText (err));
    }

    // Held by the result; when the result is cached the descriptor stays open with it.
    result.openFile = std::make_shared<TaJuceFileDescriptor> (fd);

    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        return fail (EISDIR, "it is not a regular file");

    // Restamped from the open file, since the path may now name a different file than the one stat
    // saw.
    result.stamp = FileStamp::of (st);
    result.mode = st.st_mode;

    // Size is checked here from fstat and again while reading, since the file can grow between the
    // two.
    if ((std::uint64_t) st.st_size > TaJuceSettingsHiveText::maxFileBytes)
    {
        result.parse.status = TaJuceSettingsHiveText::ParseResult::Status::tooLarge;
        return result;
    }

    std::vector<char> bytes;
    bytes.reserve ((size_t) st.st_size + 1);
    char chunk[65536];

    for (;;)
    {
        // Reads to end of file in 64 KiB chunks, retrying after EINTR.
        const auto n = ::read (fd, chunk, sizeof (chunk));

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            const int err = errno;
            return fail (err, ta::errorText (err));
        }

        if (n == 0)
            break;

        if (bytes.size() + (size_t) n > TaJuceSettingsHiveText::maxFileBytes)
        {
            result.parse.status = TaJuceSettingsHiveText::ParseResult::Status::tooLarge;
            return result;
        }

        bytes.insert (bytes.end(), chunk, chunk + n);
    }

    auto hive = std::make_shared<TaJuceSettingsHive>();
    // Even a damaged parse keeps the hive with what could be read; describeProblem reports the
    // rest.
    result.parse = TaJuceSettingsHiveText::parse (bytes.data(), bytes.size(), *hive);
    result.hive = std::move (hive);
    return result;
}

// Returns the current snapshot of a hive, reloading only when the stat stamp differs from the
// cached one. Logging happens after the cache mutex is released, and only when the problem text
// differs from the last one logged.
std::shared_ptr<const TaJuceSettingsHive> TaJuceSettingsStore::readCurrent (HiveState& state)
{
    juce::String message;
    std::shared_ptr<const TaJuceSettingsHive> hive;

    {
        std::lock_guard<std::mutex> lock (state.cacheMutex);
        struct stat st;

        if (::stat (state.file.getFullPathName().toRawUTF8(), &st) != 0)
        {
            const int err = errno;
            // A stat failure drops the cache, so the next successful stat reloads.
            state.haveCache = false;
            state.cache = LoadedFile();

            if (err == ENOENT || err == ENOTDIR)
            {
                // A missing file clears the remembered problem, so a problem that comes back later
                // is logged again.
                state.lastReadProblem.clear();
                return emptyHive();
            }

            hive = emptyHive();
            message = "cannot be read (" + ta::errorText (err) + ")";
        }
        else if (state.haveCache && FileStamp::of (st) == state.cache.stamp)
        {
            // Unchanged stamp: the cached snapshot is returned without opening the file.
            return state.cache.hive;
        }
        else
        {
            state.cache = loadFile (state);
            state.haveCache = state.cache.exists;   // also an unreadable file: no retry until it changes
            hive = state.cache.hive;
            message = state.cache.describeProblem();
        }

        // One line per problem, not one per read (the editor reads some values every frame).
        if (message == state.lastReadProblem)
            message.clear();
        else
            state.lastReadProblem = message;
    }

    if (message.isNotEmpty())
        juce::Logger::writeToLog ("WARNING: settings file \"" + ta::escapeControlCharacters (state.file.getFullPathName()) + "\" "
                                    + ta::escapeControlCharacters (message)
                                    + "; the values it cannot give are treated as not set");

    return hive;
}

std::shared_ptr<const TaJuceSettingsHive> TaJuceSettingsStore::getHive (Hive hive)
{
    // Each call stats the file; readValue and getValue take one snapshot each, so a value's size,
    // type and bytes come from the same read.
    return readCurrent (*m_hives[hive == localMachine ? 1 : 0]);
}

bool TaJuceSettingsStore::keyExists (Hive hive, const juce::String& keyPath)
{
    return getHive (hive)->hasKey (keyPath);
}

TaJuceSettingsStore::ReadResult TaJuceSettingsStore::readValue (Hive hive, const juce::String& keyPath,
                                                                const juce::String& name, void* buffer,
                                                                size_t capacity, size_t& storedSize,
                                                                std::uint32_t& type)
{
    const auto snapshot = getHive (hive);
    const auto* value = snapshot->findValue (keyPath, name);

    if (value == nullptr)
        return ReadResult::notFound;

    // storedSize and type are set even when the buffer is too small, so a caller can retry with
    // the right capacity; a null buffer is accepted only for an empty value.
    storedSize = value->data.getSize();
    type = value->type;

    if (storedSize > capacity || (buffer == nullptr && storedSize > 0))
        return ReadResult::bufferTooSmall;

    if (storedSize > 0)
        std::memcpy (buffer, value->data.getData(), storedSize);

    return ReadResult::found;
}

bool TaJuceSettingsStore::getValue (Hive hive, const juce::String& keyPath, const juce::String& name,
                                    juce::MemoryBlock& data, std::uint32_t& type)
{
    const auto snapshot = getHive (hive);

    if (const auto* value = snapshot->findValue (keyPath, name))
    {
        data.replaceAll (value->data.getData(), value->data.getSize());
        type = value->type;
        return true;
    }

    return false;
}

//==============================================================================
template <typename Change>
TaJuceSettingsStore::WriteResult TaJuceSettingsStore::modify (Hive hive, Change&& change)
{
    // Applies change to the current content and writes only if it reports a change or the file was
    // damaged or empty. When the root folder is absent, change runs first on an empty probe hive
    // and, if that reports a change, again on the real content, so it must give its answer from
    // the hive it is handed each time.
    auto& state = *m_hives[hive == localMachine ? 1 : 0];
    // Serialises writers within this process; the flock below serialises processes, and the cache
    // mutex is held only briefly inside.
    std::lock_guard<std::mutex> writeLock (state.writeMutex);

    auto logError = [&state] (const juce::String& what)
    {
        juce::Logger::writeToLog ("ERROR: settings file \"" + ta::escapeControlCharacters (state.file.getFullPathName()) + "\": "
                                    + ta::escapeControlCharacters (what));
    };

    auto failWith = [&] (int err, const juce::String& what)
    {
        // Permission errors return accessDenied without a log line; other errors are logged and
        // return failed.
        if (ta::isAccessError (err))
            return WriteResult::accessDenied;   // e.g. the machine-wide hive for an ordinary user

        logError (what + " (" + ta::errorText (err) + ")");
        return WriteResult::failed;
    };

    // Nothing to do and no folder yet: leave the disk alone.
    {
        struct stat st;

        // When the root is absent and the change does nothing to an empty hive, such as deleting a
        // value, the call returns ok without creating any folder.
        if (::stat (state.root.getFullPathName().toRawUTF8(), &st) != 0)
        {
            TaJuceSettingsHive probe;

            if (! change (probe))
                return WriteResult::ok;
        }
    }

    if (const int err = ta::makeDirectories (state.root))
        return failWith (err, "cannot create the folder \"" + state.root.getFullPathName() + "\"");

    // The lock is taken on a separate file because the hive file is replaced by rename, which
    // would leave a lock on it attached to the old inode.
    const int lockFd = ::open (state.lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (lockFd < 0)
    {
        const int err = errno;
        return failWith (err, "cannot open the lock file");
    }

    // Closes the lock file on every return, which also releases the flock.
    const TaJuceFileDescriptor lockCloser (lockFd);

    // Wait for other processes, but never forever: a writer holds the lock for milliseconds.
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        // Polls with a non-blocking lock every millisecond for up to 10 seconds instead of
        // blocking.
        while (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const int err = errno;

            if (err != EWOULDBLOCK && err != EINTR)
                return failWith (err, "cannot lock the lock file");

            if (std::chrono::steady_clock::now() > deadline)
            {
                logError ("another process has held the settings lock for more than 10 seconds; the change was not saved");
                return WriteResult::failed;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // Current content, read under the lock (the cached copy is good while the file is unchanged).
    LoadedFile current;
    bool haveCurrent = false;

    {
        std::lock_guard<std::mutex> lock (state.cacheMutex);
        struct stat st;

        // The cache is reused only if its stamp still matches now that the lock is held, since
        // another process may have written the file before the lock was granted; otherwise the
        // file is reloaded.
        if (state.haveCache && ::stat (state.file.getFullPathName().toRawUTF8(), &st) == 0
             && FileStamp::of (st) == state.cache.stamp)
        {
            // A copy of the cache entry, so the cache mutex is not held during the rest of the
            // write.
            current = state.cache;
            haveCurrent = true;
        }
    }

    if (! haveCurrent)
        current = loadFile (state);

    bool mustWrite = false;
    TaJuceSettingsHive content;

    if (current.exists)
    {
        // An existing file that cannot be read is never overwritten.
        if (current.readError != 0)
            return failWith (current.readError, "cannot be read, so it was not changed");

        using Status = TaJuceSettingsHiveText::ParseResult::Status;
        const auto status = current.parse.status;

        // A newer format is left alone, since rewriting it in this format could lose what it
        // holds.
        if (status == Status::newerFormat)
        {
            logError ("written by a newer version (" + current.parse.firstProblem + "); not changed");
            return WriteResult::failed;
        }

        if (status == Status::ok)
        {
            // A copy; the cached hive stays unchanged for readers that hold it.
            content = *current.hive;
        }
        else
        {
            // Never drop a file we could not read fully: keep it as a backup first.
            if (status != Status::empty)
            {
                juce::File backup;

                // Tries the file name plus ".corrupt", then ".corrupt-2" up to ".corrupt-1000",
                // taking the first that lstat reports absent.
                for (int i = 1; i <= 1000 && backup == juce::File(); ++i)
                {
                    auto candidate = state.file.getSiblingFile (state.file.getFileName()
                                                                  + (i == 1 ? ".corrupt" : ".corrupt-" + juce::String (i)));
                    struct stat st;

                    if (::lstat (candidate.getFullPathName().toRawUTF8(), &st) != 0 && errno == ENOENT)
                        backup = candidate;
                }

                if (backup == juce::File())
                {
                    logError ("is damaged (" + current.parse.describe() + ") and no backup name is free; not changed");
                    return WriteResult::failed;
                }

                // A hard link keeps the damaged file in place until the new one replaces it, so a
                // failure further on leaves everything as it was (plus the backup).
                const auto* from = state.file.getFullPathName().toRawUTF8();
                const auto* to = backup.getFullPathName().toRawUTF8();

                if (::link (from, to) != 0)
                {
                    const int linkError = errno;

                    // An access error other than EPERM is final; EPERM and any other error fall
                    // through to a rename.
                    if (ta::isAccessError (linkError) && linkError != EPERM)
                        return failWith (linkError, "is damaged and could not be backed up");

                    if (::rename (from, to) != 0)   // a file system without hard links
                    {
                        const int err = errno;
                        return failWith (err, "is damaged (" + current.parse.describe() + ") and could not be backed up");
                    }
                }

                logError ("was damaged (" + current.parse.describe() + "); kept a copy in \"" + backup.getFullPathName()
                            + "\" and kept the " + juce::String ((juce::int64) current.hive->getNumValues())
                            + " values that could still be read");
            }

            content = *current.hive;
            // An empty or damaged file counts as a change, so even a change that does nothing
            // rewrites it as a clean file.
            mustWrite = true;
        }
    }

    if (change (content))
        mustWrite = true;

    if (! mustWrite)
        return WriteResult::ok;

    const auto text = TaJuceSettingsHiveText::serialise (content);

    // Refuses to write a file that parse and loadFile would refuse as too large.
    if (text.size() > TaJuceSettingsHiveText::maxFileBytes)
    {
        logError ("the settings would exceed " + juce::String ((juce::int64) TaJuceSettingsHiveText::maxFileBytes)
                    + " bytes; the change was not saved");
        return WriteResult::failed;
    }

    // A temporary file next to the hive replaces it. The permissions of the file it replaces
    // are kept (the owner can always write).
    TaJuceFileReplaceOptions options;
    // Keeps the old permission bits and adds owner read and write, so mode 0440 becomes 0640; a
    // new file gets 0644.
    options.permissions = current.exists ? (int) ((current.mode & 07777) | 0600) : 0644;
    const auto written = ta::replaceFileAtomically (state.file, text.data(), text.size(), options);

    if (! written.ok())
        return failWith (written.error, written.failedStep);

    {
        std::lock_guard<std::mutex> lock (state.cacheMutex);
        struct stat st;

        // fstat after the rename: some file systems change the inode's ctime on a rename.
        if (::fstat (written.file->get(), &st) == 0)
        {
            LoadedFile loaded;
            loaded.exists = true;
            loaded.stamp = FileStamp::of (st);
            loaded.mode = st.st_mode;
            loaded.openFile = written.file;
            // The cache is primed with the written content and stamp, so the next read matches it
            // without reparsing the file.
            loaded.hive = std::make_shared<TaJuceSettingsHive> (std::move (content));
            state.cache = std::move (loaded);
            state.haveCache = true;
            state.lastReadProblem.clear();
        }
        else
        {
            // Without a stamp the cache is dropped and the next read reloads from disk.
            state.haveCache = false;
        }
    }

    return WriteResult::ok;
}

TaJuceSettingsStore::WriteResult TaJuceSettingsStore::createKey (Hive hive, const juce::String& keyPath)
{
    // An invalid path is refused before modify, so no folder or lock file is created for it.
    if (! TaJuceSettingsHive::isValidKeyPath (TaJuceSettingsHive::normaliseKeyPath (keyPath)))
        return WriteResult::invalidArgument;

    return modify (hive, [&] (TaJuceSettingsHive& h)
    {
        if (h.hasKey (keyPath) && h.getKeys().count (TaJuceSettingsHive::foldCase (TaJuceSettingsHive::normaliseKeyPath (keyPath))) != 0)
            return false;

        // Returning false when the key already exists leaves the file untouched.
        return h.createKey (keyPath);
    });
}

TaJuceSettingsStore::WriteResult TaJuceSettingsStore::setValue (Hive hive, const juce::String& keyPath,
                                                                const juce::String& name, std::uint32_t type,
                                                                const void* data, size_t numBytes)
{
    // Validates on a scratch hive first, so a bad key path, name or size is logged and refused
    // without touching the disk.
    TaJuceSettingsHive check;

    if (! check.setValue (keyPath, name, type, data, numBytes))
    {
        juce::Logger::writeToLog ("ERROR: settings value \"" + ta::escapeControlCharacters (name) + "\" of key \"" + ta::escapeControlCharacters (keyPath)
                                    + "\" was not saved: invalid key path, name or size ("
                                    + juce::String ((juce::int64) numBytes) + " bytes)");
        return WriteResult::invalidArgument;
    }

    return modify (hive, [&] (TaJuceSettingsHive& h)
    {
        if (const auto* existing = h.findValue (keyPath, name))
            if (existing->type == type && existing->hasData (data, numBytes))
                return false;   // unchanged: no need to rewrite the file

        return h.setValue (keyPath, name, type, data, numBytes);
    });
}

TaJuceSettingsStore::DeleteResult TaJuceSettingsStore::deleteValue (Hive hive, const juce::String& keyPath,
                                                                    const juce::String& name)
{
    // Set by the change function on each call; when modify calls it on an empty probe and stops
    // there, the probe's answer is the one reported.
    auto removeResult = TaJuceSettingsHive::RemoveResult::keyNotFound;

    const auto written = modify (hive, [&] (TaJuceSettingsHive& h)
    {
        removeResult = h.removeValue (keyPath, name);
        return removeResult == TaJuceSettingsHive::RemoveResult::removed;
    });

    // Write failures take priority over what the removal found.
    switch (written)
    {
        case WriteResult::ok:               break;
        case WriteResult::accessDenied:     return DeleteResult::accessDenied;
        case WriteResult::failed:
        case WriteResult::invalidArgument:  return DeleteResult::failed;
    }

    switch (removeResult)
    {
        case TaJuceSettingsHive::RemoveResult::removed:         return DeleteResult::deleted;
        case TaJuceSettingsHive::RemoveResult::valueNotFound:   return DeleteResult::valueNotFound;
        case TaJuceSettingsHive::RemoveResult::keyNotFound:     return DeleteResult::keyNotFound;
    }

    // Reached only for a value outside the enumerators.
    return DeleteResult::failed;
}
