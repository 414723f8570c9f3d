#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/platform/TaJuceSettingsHive.h"

#include <cstdint>

/*  Settings that outlive a plug-in instance, kept under registry-style keys in the settings
    store (TaJuceSettingsStore).

    'key' is the path below "SOFTWARE\" of a hive, 'name' the value name; both are compared
    without case. Reads look in the current-user hive first and then in the local-machine hive;
    writes go to the current-user hive and, when that worked, also to the local-machine hive,
    whose failure is ignored. Floats are 4-byte binary values, least significant byte first.
*/

/** Registry value types used by the framework. */
enum TaJuceRegistryType : std::uint32_t
{
    taRegBinary = TaJuceSettingsHive::typeBinary,
    taRegString = TaJuceSettingsHive::typeString,
    taRegDword  = TaJuceSettingsHive::typeDword
};

/** Values longer than this count as absent in the hive that holds them. */
constexpr size_t taJuceRegistryValueBufferSize = 20480;

/** Result codes of deleteRegistryValue and deleteProductRegistryValue. */
enum TaJuceRegistryDeleteResult : int
{
    taRegDeleted                = 1,    // deleted, or already absent, in both hives
    taRegDeleteEmptyKey         = 0,
    taRegDeleteUserKeyNotOpened = -1,
    taRegDeleteUserFailed       = -2,
    taRegDeleteMachineKeyNotOpened = -3,
    taRegDeleteMachineFailed    = -4,
    taRegDeleteUnexpectedError  = -5,
    taRegDeleteEscapedError     = -6
};

namespace ta
{
//==============================================================================
// Generic layer

/** The stored bytes (their count is the block's size); empty when the value is absent from
    both hives. */
juce::MemoryBlock readRegistryValue (const juce::String& key, const juce::String& name);

/** True and the value's first four bytes as a little-endian 32-bit integer in 'value' when the
    value exists (whatever its type); a value of 1 to 3 bytes is zero-extended. False and
    'value' untouched when it is absent. */
bool readRegistryDword (const juce::String& key, const juce::String& name, int& value);

/** The value's text (empty when absent): UTF-8 up to the first NUL or the stored size; a UTF-8
    byte-order mark is skipped, a UTF-16 byte-order mark selects UTF-16; bytes that are not
    UTF-8 are read as Latin-1. */
juce::String readRegistryString (const juce::String& key, const juce::String& name);

/** True when the write to the current-user hive succeeded. */
bool writeRegistryValue (const juce::String& key, const juce::String& name,
                         const void* bytes, size_t numBytes, std::uint32_t registryType);

bool writeRegistryFloat (const juce::String& key, const juce::String& name, float value);

/** Writes the text's UTF-8 bytes plus one NUL as a string value. */
bool writeRegistryString (const juce::String& key, const juce::String& name, const juce::String& text);

/** One of TaJuceRegistryDeleteResult. */
int deleteRegistryValue (const juce::String& key, const juce::String& name);

//==============================================================================
// Product key: "TARVO Audio\" + getProductId()

juce::String getProductRegistryKey();

/** The stored bytes of a product value; a float when the size is 4. A stored NaN or infinity
    gives an empty block; a size other than 0 or 4 is logged as a WARNING and returned as is
    (callers ignore it). */
juce::MemoryBlock readProductRegistryFloat (const juce::String& name);

/** True and the float in 'value' when exactly 4 bytes holding a finite float are stored;
    'value' untouched otherwise. */
bool readProductRegistryFloat (const juce::String& name, float& value);

juce::String readProductRegistryString (const juce::String& name);
bool writeProductRegistryFloat (const juce::String& name, float value);
bool writeProductRegistryString (const juce::String& name, const juce::String& text);
int deleteProductRegistryValue (const juce::String& name);

//==============================================================================
// Maker key: "Tarvo Audio" (the same key as the product key's parent)

juce::String getMakerRegistryKey();

/** The DWORD value, 0 when absent. */
int readMakerRegistryDword (const juce::String& name);

/** The string value, empty when absent. */
juce::String readMakerRegistryString (const juce::String& name);

/** True when the maker value "ShowDebugFeatures" exists and is not 0. */
bool isShowDebugFeaturesEnabled();

//==============================================================================
// Paths

/** The product value "Install Folder" joined with subPath. When the value is absent (or not an
    absolute path) the result is a backslash followed by subPath, which callers recognise as
    "not installed". */
juce::String getInstallFolder (const juce::String& subPath);

/** getInstallFolder (getProductFolderName() + " Manual.pdf"). */
juce::String getManualPath();
} // namespace ta
