#pragma once

// The scratch settings and files every test works in: each test process has its own scratch
// folder (TA_TEST_SCRATCH) with its home folder and both settings hives (see
// TestEnvironment.cpp). This header gives the pieces tests share on top of that: a capture
// of the log, scratch folders and raw file access, and ScratchSettingsTest, a fixture whose
// tests start and end with both hives of the process-wide settings store empty.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"
#include "support/TaLogCapture.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace tatest
{
/** The names of the hidden files (".name") anywhere under a folder. */
inline juce::StringArray hiddenFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (f.getFileName().startsWithChar ('.'))
            names.add (f.getFileName());
    return names;
}

/** This test process's scratch folder. */
inline juce::File scratchRoot()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", "/nonexistent"));
}

/** A fresh, empty folder inside this test process's scratch folder. */
inline juce::File makeScratchFolder (const juce::String& label)
{
    const char* scratch = std::getenv ("TA_TEST_SCRATCH");
    auto base = juce::File (juce::String (scratch != nullptr ? scratch : "/tmp")).getChildFile ("settings-tests");
    base.createDirectory();
    auto folder = base.getNonexistentChildFile (label, "", false);
    folder.createDirectory();
    return folder;
}

inline juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

/** Writes the bytes in place (an empty string leaves an empty file). */
inline bool writeRawFile (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (f == nullptr)
        return false;

    const bool ok = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose (f) == 0 && ok;
}

inline std::string readRawFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Tests that start and end with both hives of the process-wide settings store empty (they
    lie in the scratch folder; nothing outside it is ever cleared). */
class ScratchSettingsTest : public ::testing::Test
{
protected:
    using Store = TaJuceSettingsStore;

    Store& store = Store::getInstance();
    juce::File userRoot = store.getRoot (Store::currentUser);
    juce::File machineRoot = store.getRoot (Store::localMachine);

    void SetUp() override
    {
        const auto scratch = scratchRoot();
        ASSERT_TRUE (scratch.isDirectory());
        ASSERT_TRUE (userRoot.isAChildOf (scratch)) << userRoot.getFullPathName();
        ASSERT_TRUE (machineRoot.isAChildOf (scratch)) << machineRoot.getFullPathName();
        clearSettings();
    }

    void TearDown() override    { clearSettings(); }

    /** Removes both hives (their folders too). */
    void clearSettings()
    {
        for (auto& root : { userRoot, machineRoot })
        {
            ::chmod (root.getFullPathName().toRawUTF8(), 0755);
            root.deleteRecursively();
        }
    }

    /** Writes a value below "SOFTWARE\" of one hive. */
    void put (Store::Hive hive, const juce::String& key, const juce::String& name, std::uint32_t type, const std::string& bytes)
    {
        ASSERT_EQ (store.setValue (hive, "SOFTWARE\\" + key, name, type, bytes.data(), bytes.size()), Store::WriteResult::ok);
    }

    /** The bytes of a value below "SOFTWARE\" of one hive, when it is there. */
    std::optional<std::string> stored (Store::Hive hive, const juce::String& key, const juce::String& name,
                                       std::uint32_t* type = nullptr)
    {
        juce::MemoryBlock data;
        std::uint32_t t = 0;

        if (! store.getValue (hive, "SOFTWARE\\" + key, name, data, t))
            return std::nullopt;

        if (type != nullptr)
            *type = t;

        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
};
} // namespace tatest
