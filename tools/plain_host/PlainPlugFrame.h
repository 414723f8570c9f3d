#pragma once

// The frame a VST3 editor view is given, with the run loop a Linux host gives its views.

#include "pluginterfaces/gui/iplugview.h"

#include "PlainHostSetup.h"

#include <chrono>
#include <functional>
#include <vector>

namespace plainhost
{

/** IPlugFrame and Linux::IRunLoop: the view's size requests passed to the host's window, the
    plug-in's descriptors and timers served on the host's thread (serve()). */
class PlainPlugFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    /** The host's window sized to the view (width, height); called from resizeView. */
    std::function<void (int, int)> resizeHostWindow;

    /** One turn of the run loop: the handlers of readable descriptors, then the timers due.
        Returns the longest single callback (ms). */
    double serve();

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* r) override;
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    PLAIN_HOST_NO_REFCOUNT

private:
    using Clock = std::chrono::steady_clock;
    struct Handler { Steinberg::Linux::IEventHandler* handler; int fd; };
    struct Timer { Steinberg::Linux::ITimerHandler* handler; std::chrono::milliseconds period; Clock::time_point due; };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

} // namespace plainhost
