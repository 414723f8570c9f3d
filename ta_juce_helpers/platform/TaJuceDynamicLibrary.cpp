#include "ta_juce_helpers/platform/TaJuceDynamicLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

TaJuceDynamicLibrary::~TaJuceDynamicLibrary()
{
    close();
}

bool TaJuceDynamicLibrary::isLoadablePath (const juce::String& path)
{
    if (path.isEmpty() || ! path.startsWithChar ('/') || path.containsChar (0))
        return false;

    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool TaJuceDynamicLibrary::open (const juce::String& path)
{
    close();

    if (! isLoadablePath (path))
    {
        m_lastError = "not an absolute path to a regular file: " + path;
        return false;
    }

    m_handle = ::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (m_handle == nullptr)
    {
        const char* message = ::dlerror();
        m_lastError = message != nullptr ? juce::String::fromUTF8 (message) : juce::String ("unknown error");
        return false;
    }

    m_lastError.clear();
    return true;
}

void TaJuceDynamicLibrary::close()
{
    if (m_handle != nullptr)
    {
        ::dlclose (m_handle);
        m_handle = nullptr;
    }
}

void* TaJuceDynamicLibrary::findFunction (const char* name) const
{
    return m_handle != nullptr ? ::dlsym (m_handle, name) : nullptr;
}
