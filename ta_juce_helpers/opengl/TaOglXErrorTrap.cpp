// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): Xlib's types and
// JUCE's loaded Xlib functions are seen here only.
#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xproto.h>
 #include <dlfcn.h>

namespace
{
/** A connection's hook for one error code (Xlib's wire-to-error vector, Xlibint.h): _XError
    calls it with the connection locked, before the process's handler; False drops the error. */
using ErrorHook = Bool (*) (::Display*, XErrorEvent*, xError*);
using SetErrorHook = ErrorHook (*) (::Display*, int, ErrorHook);
using CloseHook = int (*) (::Display*, XExtCodes*);
using SetCloseHook = CloseHook (*) (::Display*, int, CloseHook);
using AddExtension = XExtCodes* (*) (::Display*);

constexpr int firstErrorCode = 1, numErrorCodes = 256;     // a byte; 0 is no error
constexpr int shmAttach = 1, shmAttachFd = 6;              // MIT-SHM's attach requests

/** The trap's hooks on one connection. A code's hook stays in the connection's chain when
    another library set its own on top of it while the trap lived: it then hands that code's
    errors on to what it replaced, until the connection closes, and the entry is kept till then. */
struct HookedConnection
{
    HookedConnection()
    {
        for (auto& hook : handedOn)
            hook = nullptr;
    }

    std::atomic<::Display*> display { nullptr };
    std::array<std::atomic<ErrorHook>, numErrorCodes> handedOn;     // null: not in that code's chain
    std::atomic<bool> watched { false };                            // its close is watched
};

/** Xlib calls the hooks on whichever thread reads an error, whenever. */
struct TrapState
{
    std::mutex oneAtATime;                  // held while a trap lives
    std::atomic<::Display*> trapped { nullptr };
    std::atomic<int> shmOpcode { -1 };      // the trapped connection's MIT-SHM requests
    std::atomic<int> caught { 0 }, firstError { 0 }, firstRequest { 0 };
    std::array<HookedConnection, 8> connections;
};

TrapState& state()
{
    static TrapState s;
    return s;
}

/** A function of libX11 that JUCE does not load: libX11 as JUCE and the GL libraries loaded it. */
void* xlibFunction (const char* name)
{
    static void* const library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return library != nullptr ? ::dlsym (library, name) : nullptr;
}

/** The Xlib functions the trap calls, from libX11 itself: JUCE's table of them goes with JUCE's
    window system, which a host may shut down while the driver's first use still traps its own
    connection. */
struct XlibCalls
{
    int (*xSync) (::Display*, Bool);
    Bool (*xQueryExtension) (::Display*, const char*, int*, int*, int*);
    void (*xLockDisplay) (::Display*);
    void (*xUnlockDisplay) (::Display*);
};

const XlibCalls& xlib()
{
    static const XlibCalls calls { reinterpret_cast<decltype (XlibCalls::xSync)> (xlibFunction ("XSync")),
                                   reinterpret_cast<decltype (XlibCalls::xQueryExtension)> (xlibFunction ("XQueryExtension")),
                                   reinterpret_cast<decltype (XlibCalls::xLockDisplay)> (xlibFunction ("XLockDisplay")),
                                   reinterpret_cast<decltype (XlibCalls::xUnlockDisplay)> (xlibFunction ("XUnlockDisplay")) };
    return calls;
}

HookedConnection* findHooked (::Display* display)
{
    for (auto& connection : state().connections)
        if (connection.display.load() == display)
            return &connection;
    return nullptr;
}

bool isSharedMemoryAttach (const XErrorEvent& event)
{
    return (int) event.request_code == state().shmOpcode.load()
            && (event.minor_code == shmAttach || event.minor_code == shmAttachFd);
}

Bool hookError (::Display* display, XErrorEvent* event, xError* wire)
{
    auto& s = state();
    if (display != nullptr && display == s.trapped.load() && ! isSharedMemoryAttach (*event))
    {
        if (s.caught.fetch_add (1) == 0)
        {
            s.firstError = (int) event->error_code;
            s.firstRequest = (int) event->request_code;
        }
        return False;
    }

    if (auto* hooked = findHooked (display))
        if (const auto next = hooked->handedOn[event->error_code].load(); next != nullptr && next != hookError)
            return next (display, event, wire);
    return True;
}

/** A kept entry's connection closes: its hooks go with it. */
int connectionCloses (::Display* display, XExtCodes*)
{
    if (auto* hooked = findHooked (display))
    {
        for (auto& hook : hooked->handedOn)
            hook = nullptr;
        hooked->watched = false;
        hooked->display = nullptr;
    }
    return 0;
}

void watchClose (::Display* display, HookedConnection& hooked)
{
    static const auto addExtension = reinterpret_cast<AddExtension> (xlibFunction ("XAddExtension"));
    static const auto setCloseHook = reinterpret_cast<SetCloseHook> (xlibFunction ("XESetCloseDisplay"));
    if (hooked.watched.exchange (true) || addExtension == nullptr || setCloseHook == nullptr)
        return;
    if (auto* codes = addExtension (display))
        setCloseHook (display, codes->extension, connectionCloses);
}

SetErrorHook setErrorHookFunction()
{
    static const auto function = reinterpret_cast<SetErrorHook> (xlibFunction ("XESetWireToError"));
    return function;
}
}
#endif

TaOglXErrorTrap::TaOglXErrorTrap (void* display)
    : m_display (display)
{
   #if JUCE_LINUX || JUCE_BSD
    // Xlib's functions as JUCE loaded them: loaded once JUCE's window system exists.
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        m_display = nullptr;
    const auto setErrorHook = setErrorHookFunction();
    if (m_display == nullptr || setErrorHook == nullptr || xlib().xSync == nullptr || xlib().xQueryExtension == nullptr
         || xlib().xLockDisplay == nullptr || xlib().xUnlockDisplay == nullptr)
    {
        if (m_display != nullptr)
            juce::Logger::writeToLog ("WARNING: OpenGL: libX11 without connection error hooks: X errors not trapped");
        m_display = nullptr;
        return;
    }

    auto& s = state();
    s.oneAtATime.lock();
    auto* connection = static_cast<::Display*> (m_display);

    // What the connection sent before the trap is answered first: its errors are not ours.
    // Xlib's lock is taken after that: libX11 1.8 has a thread that reads an error for the
    // process's handler wait for the thread holding that lock, which waits for its reply.
    xlib().xSync (connection, False);
    int opcode = 0, firstEvent = 0, firstError = 0;
    const bool shm = xlib().xQueryExtension (connection, "MIT-SHM", &opcode, &firstEvent, &firstError);
    xlib().xLockDisplay (connection);

    auto* hooked = findHooked (connection);
    for (size_t i = 0; i < s.connections.size() && hooked == nullptr; ++i)
        if (s.connections[i].display.load() == nullptr)
        {
            hooked = &s.connections[i];
            hooked->display = connection;
        }
    if (hooked == nullptr)
    {
        xlib().xUnlockDisplay (connection);
        s.oneAtATime.unlock();
        juce::Logger::writeToLog ("WARNING: OpenGL: too many X connections hooked: X errors not trapped");
        m_display = nullptr;
        return;
    }
    m_slot = (int) (hooked - s.connections.data());

    s.shmOpcode = shm ? opcode : -1;
    s.caught = 0;
    s.firstError = 0;
    s.firstRequest = 0;

    for (int code = firstErrorCode; code < numErrorCodes; ++code)
        if (hooked->handedOn[(size_t) code].load() == nullptr)
            hooked->handedOn[(size_t) code] = setErrorHook (connection, code, hookError);

    s.trapped = connection;
    xlib().xUnlockDisplay (connection);
   #endif
}

TaOglXErrorTrap::~TaOglXErrorTrap()
{
   #if JUCE_LINUX || JUCE_BSD
    if (m_display == nullptr)
        return;

    auto& s = state();
    auto* connection = static_cast<::Display*> (m_display);
    const auto setErrorHook = setErrorHookFunction();

    // The replies to everything sent so far first: errors still on their way are the trap's.
    xlib().xSync (connection, False);
    xlib().xLockDisplay (connection);
    s.trapped = nullptr;

    // Exactly what was replaced goes back. Where another hook was set on top of ours, that one
    // stays, and ours under it hands every error on from now on.
    auto& hooked = s.connections[(size_t) m_slot];
    bool stillHooked = false;
    for (int code = firstErrorCode; code < numErrorCodes; ++code)
        if (const auto replaced = hooked.handedOn[(size_t) code].load(); replaced != nullptr)
        {
            const auto current = setErrorHook (connection, code, replaced);
            if (current == hookError)
            {
                hooked.handedOn[(size_t) code] = nullptr;
            }
            else
            {
                setErrorHook (connection, code, current);
                stillHooked = true;
            }
        }

    if (stillHooked)
    {
        watchClose (connection, hooked);
    }
    else
    {
        hooked.watched = false;
        hooked.display = nullptr;
    }

    xlib().xUnlockDisplay (connection);
    s.oneAtATime.unlock();
   #endif
}

int TaOglXErrorTrap::getErrorCount()
{
   #if JUCE_LINUX || JUCE_BSD
    if (m_display == nullptr)
        return 0;
    xlib().xSync (static_cast<::Display*> (m_display), False);
    return state().caught.load();
   #else
    return 0;
   #endif
}

int TaOglXErrorTrap::getFirstErrorCode() const
{
   #if JUCE_LINUX || JUCE_BSD
    return m_display != nullptr ? state().firstError.load() : 0;
   #else
    return 0;
   #endif
}

int TaOglXErrorTrap::getFirstRequestCode() const
{
   #if JUCE_LINUX || JUCE_BSD
    return m_display != nullptr ? state().firstRequest.load() : 0;
   #else
    return 0;
   #endif
}
