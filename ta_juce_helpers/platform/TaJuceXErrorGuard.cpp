// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's X window
// system and Xlib's own display record (Xlibint.h) are seen here only.
#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlibint.h>

 #include <array>
 #include <atomic>
 #include <cstring>
 #include <mutex>

 #include <dlfcn.h>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** A connection's hook for one error code (Xlib's wire-to-error vector): _XError calls it with
    the connection locked, before the process's handler; False drops the error. */
using ErrorHook = Bool (*) (::Display*, XErrorEvent*, xError*);
using SetErrorHook = ErrorHook (*) (::Display*, int, ErrorHook);
using CloseHook = int (*) (::Display*, XExtCodes*);
using SetCloseHook = CloseHook (*) (::Display*, int, CloseHook);
using AddExtension = XExtCodes* (*) (::Display*);
using LockDisplay = void (*) (::Display*);

constexpr int numErrorCodes = 256;                  // a byte; 0 is no error
constexpr int shmAttach = 1, shmAttachFd = 6;       // MIT-SHM's attach requests
constexpr double lineIntervalMs = 1000.0;           // one line per kind and second at most

/** GLX's own error codes that name a drawable or window the server does not have (glxproto.h:
    offsets from the extension's first error). */
constexpr int glxBadDrawable = 2, glxBadCurrentWindow = 5, glxBadCurrentDrawable = 11, glxBadWindow = 12;

/** A display the guard is on: the hooks it replaced there (asked first), and its errors. */
struct GuardedDisplay
{
    GuardedDisplay()
    {
        for (auto& hook : replaced)
            hook = nullptr;
    }

    std::atomic<::Display*> display { nullptr };
    std::atomic<bool> juces { false };              // counted per kind and in the totals too
    std::array<std::atomic<ErrorHook>, numErrorCodes> replaced;
    std::atomic<std::uint64_t> caught { 0 };
    std::atomic<std::uint32_t> first { 0 };         // the first error's kind (its key), 0: none
};

/** The errors of one kind: error code, request's major code and, for an extension's request,
    its minor code. The counts are the hook's; the line times the log writer's. */
struct Kind
{
    std::atomic<std::uint32_t> key { 0 };           // 0: free
    std::atomic<std::uint64_t> sinceLine { 0 }, total { 0 };
    std::atomic<unsigned long> lastResource { 0 };
    double lastLineMs = 0.0;                        // under GuardState::logging
    bool hadLine = false;
};

/** Xlib calls the hook on whichever thread reads an error, whenever, also while the process
    ends. */
struct GuardState
{
    std::mutex installing;                          // one install at a time
    std::atomic<::Display*> current { nullptr };    // JUCE's, guarded: the fast path's answer
    std::array<GuardedDisplay, 8> displays;
    std::array<Kind, 64> kinds;
    Kind unsorted;                                  // every kind slot taken
    std::atomic<std::uint64_t> caught { 0 }, missingWindows { 0 };

    std::mutex logging;
    std::atomic<std::uint64_t> caughtWhenLogged { 0 };
    std::atomic<bool> linesWaiting { false };
};

GuardState& state()
{
    static GuardState s;
    return s;
}

juce::X11Symbols& jucesXlib() { return *juce::X11Symbols::getInstance(); }

/** A function of libX11, as JUCE or the GL library loaded it (kept loaded from the first look
    on), where JUCE's table of them may be gone: it goes with JUCE's window system, which a host
    may shut down while a guarded connection of ours still lives. */
void* xlibFunction (const char* name)
{
    static void* const library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return library != nullptr ? ::dlsym (library, name) : nullptr;
}

GuardedDisplay* findGuarded (::Display* display) noexcept
{
    for (auto& guarded : state().displays)
        if (guarded.display.load() == display)
            return &guarded;
    return nullptr;
}

/** The extension initialised on `display` whose requests have this major code, or null. The
    list only grows while the connection lives (Xlib reads it without a lock too). */
const _XExtension* extensionOfRequest (::Display* display, int majorCode) noexcept
{
    for (const auto* e = display->ext_procs; e != nullptr; e = e->next)
        if (e->codes.major_opcode == majorCode && e->name != nullptr)
            return e;
    return nullptr;
}

bool isSharedMemoryAttach (::Display* display, const XErrorEvent& event) noexcept
{
    if (event.request_code < 128 || (event.minor_code != shmAttach && event.minor_code != shmAttachFd))
        return false;
    const auto* e = extensionOfRequest (display, event.request_code);
    return e != nullptr && std::strcmp (e->name, "MIT-SHM") == 0;
}

bool namesAMissingWindow (::Display* display, const XErrorEvent& event) noexcept
{
    const int code = event.error_code;
    if (code == BadWindow || code == BadDrawable)
        return true;

    for (const auto* e = display->ext_procs; e != nullptr; e = e->next)
        if (e->name != nullptr && std::strcmp (e->name, "GLX") == 0 && e->codes.first_error > 0)
        {
            const int own = code - e->codes.first_error;
            return own == glxBadDrawable || own == glxBadCurrentWindow || own == glxBadCurrentDrawable || own == glxBadWindow;
        }
    return false;
}

/** A kind of error as one number (never 0): error code, request's major and minor code. */
std::uint32_t keyOf (const XErrorEvent& event) noexcept
{
    const std::uint32_t minor = event.request_code >= 128 ? event.minor_code : 0;
    return 1u + (((std::uint32_t) event.error_code << 16) | ((std::uint32_t) event.request_code << 8) | minor);
}

int errorCodeOf (std::uint32_t key) noexcept     { return (int) (((key - 1) >> 16) & 0xff); }
int requestCodeOf (std::uint32_t key) noexcept   { return (int) (((key - 1) >> 8) & 0xff); }
int minorCodeOf (std::uint32_t key) noexcept     { return (int) ((key - 1) & 0xff); }

/** Counts one error of a guarded connection: atomics only (Xlib holds the connection's lock;
    any thread). */
void count (GuardedDisplay& guarded, ::Display* display, const XErrorEvent& event) noexcept
{
    const auto key = keyOf (event);
    std::uint32_t none = 0;
    guarded.first.compare_exchange_strong (none, key);
    guarded.caught.fetch_add (1);      // after the first's kind: getErrors reads this first
    if (! guarded.juces.load())
        return;

    auto& s = state();
    if (namesAMissingWindow (display, event))
        s.missingWindows.fetch_add (1);

    Kind* found = &s.unsorted;
    for (auto& kind : s.kinds)
    {
        auto held = kind.key.load();
        if (held == 0)
        {
            std::uint32_t expected = 0;
            held = kind.key.compare_exchange_strong (expected, key) ? key : expected;
        }
        if (held == key)
        {
            found = &kind;
            break;
        }
    }
    found->lastResource = event.resourceid;
    found->total.fetch_add (1);
    found->sinceLine.fetch_add (1);

    // Last: the log writer reads this first, and the counts above are in place by then.
    s.caught.fetch_add (1);
}

Bool guardError (::Display* display, XErrorEvent* event, xError* wire)
{
    auto* guarded = findGuarded (display);
    if (guarded != nullptr)
        if (const auto previous = guarded->replaced[event->error_code].load(); previous != nullptr && previous != guardError)
            if (! previous (display, event, wire))
                return False;       // an earlier hook took it

    if (isSharedMemoryAttach (display, *event))
        return True;                // to the handler set around the attach

    if (guarded != nullptr)         // else raised by the rest of the connection's close
        count (*guarded, display, *event);
    return False;
}

/** A guarded display closes: one opened later at the same address is guarded anew. The hooks
    stay in the closing record, which goes with it, and drop what the rest of the close raises.
    Atomics only: JUCE may close its display holding its X lock. */
int displayCloses (::Display* display, XExtCodes*)
{
    auto& s = state();
    if (auto* guarded = findGuarded (display))
        guarded->display = nullptr;
    auto* expected = display;
    s.current.compare_exchange_strong (expected, nullptr);
    return 0;
}

/** "BadWindow (invalid Window parameter)", from Xlib's own tables, on the message thread. */
juce::String errorName (::Display* display, int errorCode)
{
    char text[96] = {};
    if (display != nullptr)
        jucesXlib().xGetErrorText (display, errorCode, text, (int) sizeof (text));
    return text[0] != 0 ? juce::String (text) : "error " + juce::String (errorCode);
}

/** "X_GetProperty (20)", "X_GLXSwapBuffers (GLX 11)". */
juce::String requestName (::Display* display, int major, int minor)
{
    if (display == nullptr)
        return "request " + juce::String (major) + "." + juce::String (minor);

    juce::String number, lookUp;
    if (major < 128)
    {
        number = juce::String (major);
        lookUp = number;
    }
    else if (const auto* e = extensionOfRequest (display, major))
    {
        number = juce::String (e->name) + " " + juce::String (minor);
        lookUp = juce::String (e->name) + "." + juce::String (minor);
    }
    else
    {
        return "request " + juce::String (major) + "." + juce::String (minor);
    }

    char text[96] = {};
    jucesXlib().xGetErrorDatabaseText (display, "XRequest", lookUp.toRawUTF8(), "", text, (int) sizeof (text));
    return text[0] != 0 ? juce::String (text) + " (" + number + ")" : "request " + number;
}

juce::String describe (::Display* display, std::uint32_t key, std::uint64_t count, std::uint64_t total, unsigned long resource)
{
    return "WARNING: X error caught on JUCE's X connection, kept from the process's handler: "
           + errorName (display, errorCodeOf (key)) + " on " + requestName (display, requestCodeOf (key), minorCodeOf (key)) + ", "
           + juce::String ((juce::int64) count) + " time(s) since its last line (" + juce::String ((juce::int64) total)
           + " in all; resource 0x" + juce::String::toHexString ((juce::int64) resource) + ")";
}

/** Puts the guard on `display` unless it is on already (`juces`: JUCE's display, whose errors
    count per kind and in the totals too). */
void guard (::Display* display, bool juces)
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.installing);
    static const auto setErrorHook = reinterpret_cast<SetErrorHook> (xlibFunction ("XESetWireToError"));
    static const auto setCloseHook = reinterpret_cast<SetCloseHook> (xlibFunction ("XESetCloseDisplay"));
    static const auto addExtension = reinterpret_cast<AddExtension> (xlibFunction ("XAddExtension"));
    static const auto lockDisplay = reinterpret_cast<LockDisplay> (xlibFunction ("XLockDisplay"));
    static const auto unlockDisplay = reinterpret_cast<LockDisplay> (xlibFunction ("XUnlockDisplay"));

    auto* slot = findGuarded (display);
    if (slot == nullptr)
    {
        if (setErrorHook == nullptr || setCloseHook == nullptr || addExtension == nullptr || lockDisplay == nullptr || unlockDisplay == nullptr)
        {
            static std::once_flag warned;
            std::call_once (warned, [] { juce::Logger::writeToLog ("WARNING: libX11 without connection error hooks: X errors of our X connections reach the process's handler"); });
            return;
        }
        for (auto& guarded : s.displays)
        {
            ::Display* expected = nullptr;
            if (guarded.display.compare_exchange_strong (expected, display))
            {
                slot = &guarded;
                break;
            }
        }
        if (slot == nullptr)
        {
            juce::Logger::writeToLog ("WARNING: too many X connections guarded: X errors of one of ours reach the process's handler");
            return;
        }
        slot->juces = false;
        slot->caught = 0;
        slot->first = 0;

        // Under the connection's lock no other thread reads an error of it meanwhile: every
        // code's hook is in place, with what it replaced, before the next error is read.
        lockDisplay (display);
        for (int code = 1; code < numErrorCodes; ++code)
        {
            slot->replaced[(size_t) code] = nullptr;
            slot->replaced[(size_t) code] = setErrorHook (display, code, guardError);
        }
        if (auto* codes = addExtension (display))
            setCloseHook (display, codes->extension, displayCloses);
        unlockDisplay (display);
    }
    if (juces)
    {
        slot->juces = true;
        s.current = display;
    }
}
} // namespace
#endif

void TaJuceXErrorGuard::guardJucesDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;
    if (auto* display = windowSystem->getDisplay(); display != nullptr && state().current.load() != display)
        guard (display, true);
   #endif
}

void TaJuceXErrorGuard::guardConnection (void* display)
{
   #if JUCE_LINUX || JUCE_BSD
    if (display != nullptr)
        guard (static_cast<::Display*> (display), false);
   #else
    juce::ignoreUnused (display);
   #endif
}

TaJuceXErrorGuard::ConnectionErrors TaJuceXErrorGuard::getErrors (void* display)
{
    ConnectionErrors errors;
   #if JUCE_LINUX || JUCE_BSD
    const auto* guarded = display != nullptr ? findGuarded (static_cast<::Display*> (display)) : nullptr;
    if (guarded == nullptr)
        return errors;
    static const auto sync = reinterpret_cast<int (*) (::Display*, Bool)> (xlibFunction ("XSync"));
    sync (static_cast<::Display*> (display), False);
    errors.caught = guarded->caught.load();
    if (const auto first = guarded->first.load(); first != 0)
    {
        errors.firstErrorCode = errorCodeOf (first);
        errors.firstRequestCode = requestCodeOf (first);
    }
   #else
    juce::ignoreUnused (display);
   #endif
    return errors;
}

void TaJuceXErrorGuard::logCaughtErrors()
{
   #if JUCE_LINUX || JUCE_BSD
    auto& s = state();
    const auto caught = s.caught.load();
    if (caught == s.caughtWhenLogged.load() && ! s.linesWaiting.load())
        return;

    const std::lock_guard<std::mutex> lock (s.logging);
    s.caughtWhenLogged = caught;

    // Names from JUCE's display while it is the one guarded (this thread is the one that closes it).
    ::Display* display = nullptr;
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (windowSystem->isX11Available() && findGuarded (windowSystem->getDisplay()) != nullptr)
            display = windowSystem->getDisplay();

    const double now = juce::Time::getMillisecondCounterHiRes();
    bool waiting = false;
    const auto writeLine = [&] (Kind& kind, std::uint32_t key)
    {
        if (kind.sinceLine.load() == 0)
            return;
        if (kind.hadLine && now - kind.lastLineMs < lineIntervalMs)
        {
            waiting = true;
            return;
        }
        kind.hadLine = true;
        kind.lastLineMs = now;
        const auto count = kind.sinceLine.exchange (0);
        juce::Logger::writeToLog (key != 0 ? describe (display, key, count, kind.total.load(), kind.lastResource.load())
                                           : "WARNING: X errors caught on JUCE's X connection, kept from the process's handler: "
                                                 + juce::String ((juce::int64) count) + " more of other kinds");
    };

    for (auto& kind : s.kinds)
        if (const auto key = kind.key.load(); key != 0)
            writeLine (kind, key);
    writeLine (s.unsorted, 0);
    s.linesWaiting = waiting;
   #endif
}

std::uint64_t TaJuceXErrorGuard::getCaughtCount() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return state().caught.load();
   #else
    return 0;
   #endif
}

std::uint64_t TaJuceXErrorGuard::getMissingWindowCount() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return state().missingWindows.load();
   #else
    return 0;
   #endif
}

bool TaJuceXErrorGuard::isGuarding (void* display) noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return display != nullptr && findGuarded (static_cast<::Display*> (display)) != nullptr;
   #else
    juce::ignoreUnused (display);
    return false;
   #endif
}
