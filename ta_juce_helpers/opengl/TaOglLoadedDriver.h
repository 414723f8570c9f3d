#pragma once

#include <atomic>
#include <vector>

/** Which GL driver is loaded for an X connection. Taken once the driver's first use there is
    made, it tells later whether the driver may have been unloaded since, and so be new to the
    process again (its first use to be made again: TaOglExitGate).

    The driver (Mesa's `*_dri.so` or `libgallium*`, a GLX vendor library `libGLX_*`) is loaded
    for a connection at its first GLX use and stays loaded while that connection is open: it
    can have gone only if the connection closed since (Xlib tells: a close hook set on it when
    taken). A driver unloaded and loaded again often lands at the same address, from the same
    file, so the libraries loaded cannot tell that alone; they are compared as well, for a
    driver loaded where none was (another address or file, or absent when taken). A library
    loaded and unloaded elsewhere in the process changes neither.

    Threads: any (`now` sets the close hook through Xlib, which locks the connection itself).
*/
class TaOglLoadedDriver
{
public:
    /** Nothing taken: never the one loaded. */
    TaOglLoadedDriver() = default;

    /** The driver loaded now for `display` (a Display*, or null: the libraries alone). */
    static TaOglLoadedDriver now (void* display);

    /** Something was taken, its connection has not closed since, and the driver's libraries
        loaded are those that were. */
    bool isStillLoaded() const;

private:
    struct Library
    {
        unsigned long long base, device, inode;
        bool operator== (const Library& other) const
        {
            return base == other.base && device == other.device && inode == other.inode;
        }
    };

    static std::vector<Library> loadedLibraries();

    std::vector<Library> m_libraries;
    const std::atomic<bool>* m_closed = nullptr;    // its connection's close; never destroyed
    bool m_taken = false;
};
