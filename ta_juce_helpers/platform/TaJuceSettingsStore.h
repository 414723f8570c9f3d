#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/platform/TaJuceSettingsHive.h"

#include <cstdint>
#include <memory>

//==============================================================================
/**
    The settings store that stands in for the Windows registry: two hives (current user and
    local machine), each a folder that holds one hive file (in TaJuceSettingsHiveText's form),
    replaced atomically on every change (ta::replaceFileAtomically).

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
