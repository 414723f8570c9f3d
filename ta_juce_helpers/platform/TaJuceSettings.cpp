/*
 * Reads, writes and deletes named settings in the two hives of the shared store under one
 * process-wide lock, with per-value-kind wrappers for the product key, the maker key and install
 * paths. Every read fills one shared buffer while holding that lock and copies the bytes out
 * before letting go, so callers never see the buffer itself. Writes and deletes go straight to the
 * store without the lock, current user first and then local machine. The product and maker
 * wrappers only fix the key; the product float read adds checks of size, type and finiteness.
 */
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Every read goes through this buffer, under this lock; readers copy their result out before
// they let go of the lock.
std::uint8_t g_registryValueBuffer[taJuceRegistryValueBufferSize];

juce::CriticalSection& getRegistryLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::String fullKeyPath (const juce::String& key)
{
    return "SOFTWARE\\" + key;
}

// Reads a value into g_registryValueBuffer: current user first, then local machine. A value
// larger than the buffer counts as absent in its hive. Returns the stored size, 0 when absent.
// The caller holds the registry lock.
size_t readIntoSharedBuffer (const juce::String& key, const juce::String& name, std::uint32_t* storedType = nullptr)
{
    // Returns at the first hive that reports the value found, so a current-user value hides any
    // local-machine value of the same name, even one of a different type or size.
    auto& store = TaJuceSettingsStore::getInstance();
    const auto path = fullKeyPath (key);

    for (auto hive : { TaJuceSettingsStore::currentUser, TaJuceSettingsStore::localMachine })
    {
        size_t size = 0;
        std::uint32_t type = 0;

        if (store.readValue (hive, path, name, g_registryValueBuffer, sizeof (g_registryValueBuffer), size, type)
              == TaJuceSettingsStore::ReadResult::found)
        {
            if (storedType != nullptr)
                *storedType = type;

            // A value found with no bytes also gives 0, so to every caller an empty stored value
            // looks the same as an absent one.
            return size;
        }
    }

    return 0;
}

/** The text of a string value: UTF-16 after a UTF-16 byte-order mark, otherwise UTF-8 (or
    Latin-1 when the bytes are not UTF-8) up to the first NUL. */
juce::String decodeRegistryString (const std::uint8_t* data, size_t size)
{
    if (ta::hasUtf16ByteOrderMark (data, size))
        return ta::textFromUtf16Bytes (data, size);

    return ta::textFromUntrustedBytes (data, size);
}
} // namespace

namespace ta
{
//==============================================================================
juce::MemoryBlock readRegistryValue (const juce::String& key, const juce::String& name)
{
    const juce::ScopedLock lock (getRegistryLock());
    const auto size = readIntoSharedBuffer (key, name);
    // The block is built while the lock is still held, because the lock is released only after the
    // return value exists.
    return juce::MemoryBlock (g_registryValueBuffer, size);
}

bool readRegistryDword (const juce::String& key, const juce::String& name, int& value)
{
    const juce::ScopedLock lock (getRegistryLock());
    const auto size = readIntoSharedBuffer (key, name);

    if (size == 0)
        return false;

    std::uint32_t v = 0;

    // Assembles least significant byte first whatever the machine's order: stored bytes 01 02 give
    // 0x0201, that is 513.
    for (size_t i = 0; i < 4 && i < size; ++i)
        v |= (std::uint32_t) g_registryValueBuffer[i] << (8 * i);

    value = (int) v;
    return true;
}

juce::String readRegistryString (const juce::String& key, const juce::String& name)
{
    const juce::ScopedLock lock (getRegistryLock());
    const auto size = readIntoSharedBuffer (key, name);
    return decodeRegistryString (g_registryValueBuffer, size);
}

bool writeRegistryValue (const juce::String& key, const juce::String& name,
                         const void* bytes, size_t numBytes, std::uint32_t registryType)
{
    auto& store = TaJuceSettingsStore::getInstance();
    const auto path = fullKeyPath (key);

    if (store.setValue (TaJuceSettingsStore::currentUser, path, name, registryType, bytes, numBytes)
          != TaJuceSettingsStore::WriteResult::ok)
        return false;

    // Needs rights an ordinary user lacks: its failure is expected and ignored.
    store.setValue (TaJuceSettingsStore::localMachine, path, name, registryType, bytes, numBytes);
    return true;
}

bool writeRegistryFloat (const juce::String& key, const juce::String& name, float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, 4);
    // Splits the float's bits least significant byte first, so 1.0f (bits 0x3F800000) is stored as
    // 00 00 80 3F on any machine.
    const std::uint8_t bytes[4] = { (std::uint8_t) bits, (std::uint8_t) (bits >> 8),
                                    (std::uint8_t) (bits >> 16), (std::uint8_t) (bits >> 24) };
    return ta::writeRegistryValue (key, name, bytes, 4, taRegBinary);
}

bool writeRegistryString (const juce::String& key, const juce::String& name, const juce::String& text)
{
    // The count includes the terminating NUL that toRawUTF8 provides, so "0.5" is stored as four
    // bytes.
    return ta::writeRegistryValue (key, name, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, taRegString);
}

int deleteRegistryValue (const juce::String& key, const juce::String& name)
{
    try
    {
        // An empty key is rejected before the store is touched.
        if (key.isEmpty())
            return taRegDeleteEmptyKey;

        using Result = TaJuceSettingsStore::DeleteResult;
        auto& store = TaJuceSettingsStore::getInstance();
        const auto path = fullKeyPath (key);

        // A value already missing counts as success in either hive; unlike a write, a failure in
        // the local-machine hive is reported rather than ignored, and the local-machine hive is
        // not tried when the current-user step fails.
        switch (store.deleteValue (TaJuceSettingsStore::currentUser, path, name))
        {
            case Result::deleted:
            case Result::valueNotFound:     break;
            case Result::keyNotFound:
            case Result::accessDenied:      return taRegDeleteUserKeyNotOpened;
            case Result::failed:            return taRegDeleteUserFailed;
        }

        switch (store.deleteValue (TaJuceSettingsStore::localMachine, path, name))
        {
            case Result::deleted:
            case Result::valueNotFound:     break;
            case Result::keyNotFound:
            case Result::accessDenied:      return taRegDeleteMachineKeyNotOpened;
            case Result::failed:            return taRegDeleteMachineFailed;
        }

        return taRegDeleted;
    }
    catch (...)
    {
        // Any exception from building the path or from the store becomes a result code instead of
        // leaving the function.
        return taRegDeleteUnexpectedError;
    }
}

//==============================================================================
juce::String getProductRegistryKey()
{
    return "TARVO Audio\\" + getProductId();
}

juce::MemoryBlock readProductRegistryFloat (const juce::String& name)
{
    juce::MemoryBlock bytes;
    std::uint32_t type = 0;

    {
        // Only the copy out of the shared buffer happens under the lock; the checks and the
        // logging below work on the local copy.
        const juce::ScopedLock lock (getRegistryLock());
        const auto size = readIntoSharedBuffer (ta::getProductRegistryKey(), name, &type);
        bytes.replaceAll (g_registryValueBuffer, size);
    }

    auto ignore = [&] (const juce::String& why)
    {
        juce::Logger::writeToLog ("WARNING: setting \"" + ta::escapeControlCharacters (name) + "\" of \"SOFTWARE\\" + ta::getProductRegistryKey()
                                    + "\" " + why + "; ignored");
        return juce::MemoryBlock();
    };

    // The checks run in order: absent, then size, then type, then finiteness; each rejected case
    // logs a WARNING and returns an empty block.
    if (bytes.getSize() == 0)
        return bytes;

    if (bytes.getSize() != 4)
        return ignore ("holds " + juce::String ((juce::int64) bytes.getSize()) + " bytes, not a 4-byte number");

    // Floats are binary values; four bytes of text ("0.5" and its NUL) are not a number.
    if (type != taRegBinary)
        return ignore ("is not a binary value (type " + juce::String ((int) type) + ")");

    // Stored least significant byte first; handed out in the machine's own order.
    auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    const std::uint32_t bits = (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8)
                                | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
    float value;
    std::memcpy (&value, &bits, 4);

    // Infinity and NaN bit patterns are rejected here, so callers only ever receive finite
    // numbers.
    if (! std::isfinite (value))
        return ignore ("is not a finite number");

    bytes.replaceAll (&value, 4);
    return bytes;
}

bool readProductRegistryFloat (const juce::String& name, float& value)
{
    const auto bytes = ta::readProductRegistryFloat (name);

    // Anything but four bytes means absent or rejected, so 'value' keeps what the caller put in
    // it.
    if (bytes.getSize() != 4)
        return false;

    std::memcpy (&value, bytes.getData(), 4);
    return true;
}

juce::String readProductRegistryString (const juce::String& name)
{
    return ta::readRegistryString (ta::getProductRegistryKey(), name);
}

bool writeProductRegistryFloat (const juce::String& name, float value)
{
    return ta::writeRegistryFloat (ta::getProductRegistryKey(), name, value);
}

bool writeProductRegistryString (const juce::String& name, const juce::String& text)
{
    return ta::writeRegistryString (ta::getProductRegistryKey(), name, text);
}

int deleteProductRegistryValue (const juce::String& name)
{
    try
    {
        return ta::deleteRegistryValue (ta::getProductRegistryKey(), name);
    }
    catch (...)
    {
        // Catches what escapes before deleteRegistryValue's own handler runs, such as building the
        // product key.
        return taRegDeleteEscapedError;
    }
}

//==============================================================================
juce::String getMakerRegistryKey()
{
    return "Tarvo Audio";
}

int readMakerRegistryDword (const juce::String& name)
{
    int value = 0;
    // The result is ignored: on absence 'value' stays 0, which is what is returned.
    ta::readRegistryDword (ta::getMakerRegistryKey(), name, value);
    return value;
}

juce::String readMakerRegistryString (const juce::String& name)
{
    return ta::readRegistryString (ta::getMakerRegistryKey(), name);
}

bool isShowDebugFeaturesEnabled()
{
    int value = 0;
    // Any stored value whose first four bytes are not all zero enables the features, whatever its
    // type.
    return ta::readRegistryDword (ta::getMakerRegistryKey(), "ShowDebugFeatures", value) && value != 0;
}

//==============================================================================
juce::String getInstallFolder (const juce::String& subPath)
{
    const auto folder = ta::readProductRegistryString ("Install Folder");

    if (folder.isNotEmpty())
    {
        if (juce::File::isAbsolutePath (folder))
            return juce::File (folder).getChildFile (subPath).getFullPathName();

        // The folder reported last.
        struct Reported
        {
            juce::CriticalSection lock;
            juce::String folder;
        };
        // Remembers only the last rejected folder, under its own lock, so a repeated bad setting
        // is logged once; if the setting alternates between two bad folders, each change is logged
        // again.
        static Reported reported;
        const juce::ScopedLock lock (reported.lock);

        if (reported.folder != folder)
        {
            reported.folder = folder;
            juce::Logger::writeToLog ("WARNING: setting \"Install Folder\" of \"SOFTWARE\\" + ta::getProductRegistryKey()
                                        + "\" is not an absolute path (\"" + ta::escapeControlCharacters (folder) + "\"); ignored");
        }
    }

    // Reached both when the setting is absent and when it is relative: "Apps\X" with subPath
    // "Manual.pdf" gives "\Manual.pdf".
    return "\\" + subPath;
}

juce::String getManualPath()
{
    return ta::getInstallFolder (getProductFolderName() + " Manual.pdf");
}
} // namespace ta
