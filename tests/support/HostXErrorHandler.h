#pragma once

// Stands in for a host's X error handler in display tests. Xlib has one error handler per
// process, and the host owns it: a GTK host ends the process on any X error it did not ask
// for, from whichever connection it came (its own, or the plug-in's). Include after JUCE's
// headers (Xlib's macros).

#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <vector>

namespace tatest
{
/** While it lives, the process's X error handler: records every error that reaches it (what an
    earlier one recorded is forgotten). */
class HostXErrorHandler
{
public:
    struct ReachedError
    {
        Display* display;
        int errorCode, requestCode, minorCode;
    };

    HostXErrorHandler()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex());
            errors().clear();
        }
        m_previous = XSetErrorHandler (record);
    }

    ~HostXErrorHandler()    { XSetErrorHandler (m_previous); }

    static std::vector<ReachedError> reached()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return errors();
    }

    static std::string describe()
    {
        std::string text;
        for (const auto& e : reached())
            text += "X error " + std::to_string (e.errorCode) + " (request " + std::to_string (e.requestCode)
                  + "." + std::to_string (e.minorCode) + ")\n";
        return text;
    }

    HostXErrorHandler (const HostXErrorHandler&) = delete;
    HostXErrorHandler& operator= (const HostXErrorHandler&) = delete;

private:
    static int record (Display* display, XErrorEvent* event)
    {
        const std::lock_guard<std::mutex> lock (mutex());
        errors().push_back ({ display, (int) event->error_code, (int) event->request_code, (int) event->minor_code });
        return 0;
    }

    static std::mutex& mutex()                      { static std::mutex m; return m; }
    static std::vector<ReachedError>& errors()      { static std::vector<ReachedError> e; return e; }

    XErrorHandler m_previous;
};
} // namespace tatest
