/*
 * Acts as the editor's frame and as its Linux run loop. resizeView sizes the host's window first
 * and then tells the view. The plug-in's descriptor handlers and timers are kept in two vectors,
 * and serve() polls and fires them once per call on the host's thread.
 */
#include "PlainPlugFrame.h"

#include <algorithm>

#include <poll.h>

namespace plainhost
{
using namespace Steinberg;

double PlainPlugFrame::serve()
{
    double longest = 0;
    // timed runs one callback and keeps the longest duration, in milliseconds, among all the
    // callbacks of this turn.
    const auto timed = [&longest] (auto&& callback)
    {
        const auto start = Clock::now();
        callback();
        longest = std::max (longest, std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    };

    std::vector<pollfd> fds;
    for (auto& h : handlers)
        fds.push_back ({ h.fd, POLLIN, 0 });
    // A timeout of 0 makes poll return at once, so serve() never waits for a descriptor.
    if (! fds.empty() && ::poll (fds.data(), fds.size(), 0) > 0)
    {
        // fds and before are both built from the same unchanged list, so index i names the same
        // handler in each, even if a callback then changes handlers.
        const auto before = handlers;     // a callback may register or unregister
        for (size_t i = 0; i < fds.size() && i < before.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                timed ([&] { before[i].handler->onFDIsSet (before[i].fd); });
    }
    const auto now = Clock::now();
    // Iterating a copy lets onTimer add or remove timers. The next due time is set from now before
    // the callback runs: a 100 ms timer due at 100 but served at 130 is next due at 230.
    const auto due = timers;
    for (auto& timer : due)
        if (timer.due <= now)
        {
            for (auto& t : timers)
                if (t.handler == timer.handler)
                    t.due = now + t.period;
            timed ([&] { timer.handler->onTimer(); });
        }
    return longest;
}

tresult PLUGIN_API PlainPlugFrame::resizeView (IPlugView* view, ViewRect* r)
{
    if (r == nullptr)
        return kInvalidArgument;
    // resizeHostWindow may be empty, in which case only the view is told its new size.
    if (resizeHostWindow)
        resizeHostWindow (r->getWidth(), r->getHeight());
    if (view != nullptr)
        view->onSize (r);
    return kResultTrue;
}

tresult PLUGIN_API PlainPlugFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API PlainPlugFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Removes every entry registered for this handler, whatever its descriptor.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return kResultTrue;
}

tresult PLUGIN_API PlainPlugFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms)
{
    // The first firing comes one period after registration, not at once.
    const std::chrono::milliseconds period ((long long) ms);
    timers.push_back ({ handler, period, Clock::now() + period });
    return kResultTrue;
}

tresult PLUGIN_API PlainPlugFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return kResultTrue;
}

tresult PLUGIN_API PlainPlugFrame::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, IPlugFrame_iid))
    {
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    if (sameIid (iid, Linux::IRunLoop_iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace plainhost
