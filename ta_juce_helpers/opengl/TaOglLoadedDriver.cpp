// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): Xlib's types are
// seen here only.
#include "ta_juce_helpers/opengl/TaOglLoadedDriver.h"
#include "ta_juce_helpers/core/TaNeverDestroyed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <link.h>
 #include <sys/stat.h>

namespace
{
using CloseHook = int (*) (::Display*, XExtCodes*);
using SetCloseHook = CloseHook (*) (::Display*, int, CloseHook);
using AddExtension = XExtCodes* (*) (::Display*);

/** A connection whose close is watched. Never destroyed: Xlib calls the close hook whenever
    the connection closes, and a TaOglLoadedDriver reads `closed` whenever asked. */
struct WatchedConnection
{
    ::Display* display;
    // The extension number taken on this connection for the watch; with the display pointer it
    // picks out the records the close hook marks.
    int extension;
    std::atomic<bool> closed { false };
    // Records are pushed at the head and never removed, so each points to an older one.
    WatchedConnection* next;
};

std::atomic<WatchedConnection*>& watchedConnections()
{
    // The head of the push-only list that the close hook and watchClose walk without a lock.
    static TaNeverDestroyed<std::atomic<WatchedConnection*>> head { nullptr };
    return *head;
}

// Runs as a watched connection closes and marks every record of this display and extension as
// closed.
int connectionCloses (::Display* display, XExtCodes* codes)
{
    for (auto* watched = watchedConnections().load(); watched != nullptr; watched = watched->next)
        if (watched->display == display && watched->extension == codes->extension)
            watched->closed = true;
    return 0;
}

/** A function of libX11 that JUCE does not load: libX11 as JUCE and the GL libraries loaded it. */
void* xlibFunction (const char* name)
{
    // RTLD_NOLOAD only finds a libX11 already in the process and never loads one; with none, every
    // lookup gives null.
    static void* const library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return library != nullptr ? ::dlsym (library, name) : nullptr;
}

/** The close of `display`, watched from now on (once per connection). */
const std::atomic<bool>* watchClose (::Display* display)
{
    // A live record for this display is reused, so a connection gets one hook. A closed one is
    // skipped, so a new connection at a reused address gets its own watch.
    for (auto* watched = watchedConnections().load(); watched != nullptr; watched = watched->next)
        if (watched->display == display && ! watched->closed.load())
            return &watched->closed;

    static const auto addExtension = reinterpret_cast<AddExtension> (xlibFunction ("XAddExtension"));
    static const auto setCloseHook = reinterpret_cast<SetCloseHook> (xlibFunction ("XESetCloseDisplay"));
    auto* codes = addExtension != nullptr && setCloseHook != nullptr ? addExtension (display) : nullptr;
    // Unwatched, the caller keeps a null flag, and isStillLoaded then rests on the library list
    // alone.
    if (codes == nullptr)
    {
        juce::Logger::writeToLog ("WARNING: OpenGL: an X connection's close cannot be watched");
        return nullptr;
    }

    auto* watched = new WatchedConnection { display, codes->extension, {}, watchedConnections().load() };
    // On failure compare_exchange_weak loads the current head into watched->next and tries again,
    // so pushes from several threads lose no record.
    while (! watchedConnections().compare_exchange_weak (watched->next, watched))
    {
    }
    // The hook is set only after the record is in the list, so a close from now on finds it.
    setCloseHook (display, codes->extension, connectionCloses);
    return &watched->closed;
}

/** A GL driver's library: Mesa's drivers (`*_dri.so`, `libgallium*`), GLX vendor libraries. */
bool isDriverLibrary (const char* path)
{
    const char* slash = std::strrchr (path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const size_t length = std::strlen (name);
    constexpr const char* dri = "_dri.so";
    // "x_dri.so" ends with "_dri.so" and is longer than it, so it matches. A bare "_dri.so" fails
    // the length test.
    return (length > std::strlen (dri) && std::strcmp (name + length - std::strlen (dri), dri) == 0)
            || std::strncmp (name, "libgallium", 10) == 0
            || std::strncmp (name, "libGLX_", 7) == 0;
}
}
#endif

std::vector<TaOglLoadedDriver::Library> TaOglLoadedDriver::loadedLibraries()
{
    std::vector<Library> libraries;
   #if JUCE_LINUX || JUCE_BSD
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int
    {
        if (info->dlpi_name != nullptr && isDriverLibrary (info->dlpi_name))
        {
            struct stat file {};
            // Device and inode tell a file replaced at the same path from the one loaded; a file
            // stat cannot read records 0 for both.
            const bool found = ::stat (info->dlpi_name, &file) == 0;
            static_cast<std::vector<Library>*> (data)->push_back ({ (unsigned long long) info->dlpi_addr,
                                                                    found ? (unsigned long long) file.st_dev : 0,
                                                                    found ? (unsigned long long) file.st_ino : 0 });
        }
        // Returning 0 lets dl_iterate_phdr go on through every loaded object.
        return 0;
    }, &libraries);
    // Sorting by base address makes the list comparison in isStillLoaded independent of the
    // iteration order.
    std::sort (libraries.begin(), libraries.end(), [] (const Library& a, const Library& b) { return a.base < b.base; });
   #endif
    return libraries;
}

TaOglLoadedDriver TaOglLoadedDriver::now (void* display)
{
    TaOglLoadedDriver driver;
   #if JUCE_LINUX || JUCE_BSD
    if (display != nullptr)
        driver.m_closed = watchClose (static_cast<::Display*> (display));
   #endif
    driver.m_libraries = loadedLibraries();
    driver.m_taken = true;
    return driver;
}

bool TaOglLoadedDriver::isStillLoaded() const
{
    // A default-made driver, or one whose watched connection has closed, is never still loaded.
    // Otherwise any driver library loaded, unloaded, or at another base or file since now() makes
    // the lists differ.
    if (! m_taken || (m_closed != nullptr && m_closed->load()))
        return false;
    return loadedLibraries() == m_libraries;
}
