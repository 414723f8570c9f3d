#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

//==============================================================================
/**
    The content of one settings hive in memory: keys with typed values.

    Key paths are made of components separated by backslashes ("SOFTWARE\TARVO Audio\Velidor_1").
    Key paths and value names are compared without case; the spelling of the first creation is
    kept. A key exists when it was created explicitly or when any key below it exists, so the
    parent of "SOFTWARE\TARVO Audio\Velidor_1" is the key "SOFTWARE\Tarvo Audio".

    The text form that parse() reads and serialise() writes is described in docs/settings-store.md.
*/
class TaJuceSettingsHive
{
public:
    /** Limits that keep untrusted files from making us allocate without bound. */
    static constexpr size_t maxFileBytes     = 8 * 1024 * 1024;
    static constexpr size_t maxValueBytes    = 1024 * 1024;
    static constexpr size_t maxNameBytes     = 16383;
    static constexpr size_t maxKeyPathBytes  = 4096;

    /** The format version written by serialise(). */
    static constexpr int formatVersion = 1;

    struct Value
    {
        juce::String name;          // spelling as first written
        std::uint32_t type = 0;     // registry value type (1 string, 3 binary, 4 dword, ...)
        juce::MemoryBlock data;     // raw bytes

        Value() = default;
        Value (const Value&) = default;
        Value (Value&&) = default;
        Value& operator= (Value&&) = default;
        Value& operator= (const Value& other);      // (MemoryBlock's own copies empty blocks with memcpy (null, null, 0))

        /** Compares the bytes without calling memcmp on empty blocks. */
        bool hasData (const void* bytes, size_t numBytes) const noexcept;

        bool operator== (const Value& other) const noexcept;
        bool operator!= (const Value& other) const noexcept    { return ! operator== (other); }
    };

    struct Key
    {
        juce::String path;                          // normalised spelling as first created
        std::map<juce::String, Value> values;       // by case-folded name

        bool operator== (const Key& other) const noexcept;
    };

    /** Splits a path at backslashes and joins its non-empty components again with one backslash
        each (so "A\\B\" becomes "A\B"). */
    static juce::String normaliseKeyPath (const juce::String& keyPath);

    /** The form in which paths and names are compared. */
    static juce::String foldCase (const juce::String& text);

    /** True when the key path (normalised) may be stored: not empty, within maxKeyPathBytes and
        free of control characters. */
    static bool isValidKeyPath (const juce::String& normalisedPath);

    /** True when a value name may be stored (within maxNameBytes). */
    static bool isValidValueName (const juce::String& name);

    /** Strict UTF-8 check: no overlong forms, surrogates or code points above U+10FFFF. NUL
        bytes are allowed. */
    static bool isValidUtf8 (const void* data, size_t numBytes) noexcept;

    bool hasKey (const juce::String& keyPath) const;
    const Value* findValue (const juce::String& keyPath, const juce::String& name) const;

    /** Creates the key when needed. Returns false (and changes nothing) for an invalid path. */
    bool createKey (const juce::String& keyPath);

    /** Creates the key when needed and sets the value. Returns false (and changes nothing) when
        the path, the name or the size is invalid. */
    bool setValue (const juce::String& keyPath, const juce::String& name,
                   std::uint32_t type, const void* data, size_t numBytes);

    enum class RemoveResult { removed, valueNotFound, keyNotFound };
    RemoveResult removeValue (const juce::String& keyPath, const juce::String& name);

    const std::map<juce::String, Key>& getKeys() const noexcept     { return m_keys; }
    size_t getNumValues() const noexcept;

    bool operator== (const TaJuceSettingsHive& other) const noexcept   { return m_keys == other.m_keys; }
    bool operator!= (const TaJuceSettingsHive& other) const noexcept   { return ! operator== (other); }

    //==============================================================================
    struct ParseResult
    {
        enum class Status
        {
            ok,             // every line understood
            damaged,        // some lines could not be read; the others are in the hive
            empty,          // zero bytes
            unrecognised,   // no valid header line: nothing was read
            newerFormat,    // written by a newer version of the format: nothing was read
            tooLarge        // more than maxFileBytes: nothing was read
        };

        Status status = Status::ok;
        int numProblems = 0;            // lines that could not be read
        juce::String firstProblem;      // e.g. "line 7: bad hex byte"

        bool isOk() const noexcept      { return status == Status::ok; }
        juce::String describe() const;
    };

    /** Parses the text form from memory. Whatever can be read goes into 'out' (which is cleared
        first); never throws on bad input. */
    static ParseResult parse (const void* data, size_t numBytes, TaJuceSettingsHive& out);

    /** The text form of this hive. */
    std::string serialise() const;

private:
    std::map<juce::String, Key> m_keys;    // by case-folded path
};

//==============================================================================
/**
    The settings store that stands in for the Windows registry: two hives (current user and
    local machine), each a folder that holds one hive file, replaced atomically on every change.

    Writes take an in-process lock and an inter-process lock (flock on a lock file next to the
    hive file), read the current file, change it and replace it through a temporary file and a
    rename, so writers in several threads and processes lose nothing and readers never see a
    half-written file. Reads take no inter-process lock; a parsed hive is reused while its file
    is unchanged (same inode, size, modification and change times).

    A file that cannot be read or parsed gives "not found" for the values it no longer yields,
    with one "WARNING:" line in the log per file state. A write never silently drops a file it
    could not parse: the file is first moved aside to a ".corrupt" backup (logged as "ERROR:").
    Writes that fail for lack of permission (the machine-wide hive for an ordinary user) fail
    without a log line; other write failures are logged.

    Writes do file I/O and may wait for another process: never call them on the audio thread.
*/
class TaJuceSettingsStore
{
public:
    enum Hive
    {
        currentUser  = 0,
        localMachine = 1
    };

    /** Value types, numbered as the registry numbers them. */
    enum ValueType : std::uint32_t
    {
        typeNone            = 0,
        typeString          = 1,
        typeExpandString    = 2,
        typeBinary          = 3,
        typeDword           = 4,
        typeDwordBigEndian  = 5,
        typeLink            = 6,
        typeMultiString     = 7,
        typeQword           = 11
    };

    enum class ReadResult { found, notFound, bufferTooSmall };
    enum class WriteResult { ok, accessDenied, failed, invalidArgument };
    enum class DeleteResult { deleted, valueNotFound, keyNotFound, accessDenied, failed };

    /** The file names inside a hive folder. */
    static constexpr const char* hiveFileName = "settings.hive";
    static constexpr const char* lockFileName = "settings.lock";

    TaJuceSettingsStore (const juce::File& currentUserRoot, const juce::File& localMachineRoot);
    ~TaJuceSettingsStore();

    /** The process-wide store on the default roots (see getDefaultRoot). */
    static TaJuceSettingsStore& getInstance();

    /** The environment variable TA_SETTINGS_HKCU or TA_SETTINGS_HKLM when set, otherwise
        ~/.config/TARVO Audio/Settings for the current user and /var/lib/TARVO Audio/Settings
        for the local machine. */
    static juce::File getDefaultRoot (Hive hive);

    juce::File getRoot (Hive hive) const;
    juce::File getHiveFile (Hive hive) const;

    //==============================================================================
    bool keyExists (Hive hive, const juce::String& keyPath);

    /** Copies a value into the caller's buffer, like RegQueryValueEx: found (storedSize and type
        set, bytes copied), notFound, or bufferTooSmall (storedSize and type set, nothing copied). */
    ReadResult readValue (Hive hive, const juce::String& keyPath, const juce::String& name,
                          void* buffer, size_t capacity, size_t& storedSize, std::uint32_t& type);

    /** Returns true and the value's bytes and type when it exists. */
    bool getValue (Hive hive, const juce::String& keyPath, const juce::String& name,
                   juce::MemoryBlock& data, std::uint32_t& type);

    /** A snapshot of the whole hive as it is on disk now (empty when the file is missing or
        unreadable). */
    std::shared_ptr<const TaJuceSettingsHive> getHive (Hive hive);

    //==============================================================================
    WriteResult createKey (Hive hive, const juce::String& keyPath);

    WriteResult setValue (Hive hive, const juce::String& keyPath, const juce::String& name,
                          std::uint32_t type, const void* data, size_t numBytes);

    DeleteResult deleteValue (Hive hive, const juce::String& keyPath, const juce::String& name);

private:
    struct HiveState;
    struct LoadedFile;

    std::shared_ptr<const TaJuceSettingsHive> readCurrent (HiveState&);
    static LoadedFile loadFile (const HiveState&);

    /** Runs 'change' on the current content under both locks and writes the result back when
        it reports a change. 'change' returns false when there is nothing to write. */
    template <typename Change>
    WriteResult modify (Hive hive, Change&& change);

    std::unique_ptr<HiveState> m_hives[2];

    JUCE_DECLARE_NON_COPYABLE (TaJuceSettingsStore)
};
