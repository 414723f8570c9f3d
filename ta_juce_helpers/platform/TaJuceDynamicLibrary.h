#pragma once

#include <juce_core/juce_core.h>

/** A shared library loaded at run time (dlopen), the counterpart of LoadLibrary and
    GetProcAddress.

    Only an absolute path to an existing regular file is loaded, so that no search path and no
    device or folder decides which code runs. The library stays loaded until close() or the
    destructor; forget() leaves it loaded for the rest of the process.
*/
class TaJuceDynamicLibrary
{
public:
    TaJuceDynamicLibrary() = default;
    ~TaJuceDynamicLibrary();

    /** True for an absolute path that names an existing regular file (after symbolic links). */
    static bool isLoadablePath (const juce::String& path);

    /** Loads the library (closing one held before); false when the path is not loadable or
        the loader refused it (getLastError tells why). */
    bool open (const juce::String& path);

    bool isOpen() const noexcept    { return m_handle != nullptr; }

    void close();

    /** Drops the handle without unloading: code of the library may still run or be referred to
        after this object is gone. */
    void forget() noexcept          { m_handle = nullptr; }

    /** The address of an exported symbol, null when absent or when nothing is loaded. */
    void* findFunction (const char* name) const;

    /** The loader's message for the last failed open. */
    const juce::String& getLastError() const noexcept   { return m_lastError; }

private:
    void* m_handle = nullptr;
    juce::String m_lastError;

    JUCE_DECLARE_NON_COPYABLE (TaJuceDynamicLibrary)
};
