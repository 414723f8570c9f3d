#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** The gate's state. Never destroyed: the render thread and the exit handler read it while
    exit() destroys the static objects. */
struct GateState
{
    struct Attached
    {
        juce::OpenGLContext* context;
        bool detaching;
    };

    std::mutex lock;
    std::condition_variable changed;        // a thread stopped, a detach ended
    std::vector<Attached> contexts;         // under lock
    int running = 0;                        // callbacks under way, under lock
    bool stopped = false;                   // the render thread stopped for good, under lock
    std::atomic<bool> closed { false };     // written under lock
    std::atomic<bool> registered { false };
    std::atomic<std::thread::id> renderThread {};
};

GateState& gate()
{
    static auto* const state = new GateState();
    return *state;
}

/** The render thread once the gate is closed: it goes no further. */
[[noreturn]] void stopForGood (std::unique_lock<std::mutex>& held)
{
    auto& g = gate();
    g.stopped = true;
    held.unlock();
    g.changed.notify_all();

    for (;;)
        std::this_thread::sleep_for (std::chrono::hours (1));
}
} // namespace

void TaOglExitGate::contextAttached (juce::OpenGLContext& context)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    g.contexts.push_back ({ &context, false });
}

void TaOglExitGate::contextDetaching (juce::OpenGLContext& context)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    for (auto& a : g.contexts)
        if (a.context == &context)
            a.detaching = true;
}

void TaOglExitGate::contextDetached (juce::OpenGLContext& context)
{
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.contexts.erase (std::remove_if (g.contexts.begin(), g.contexts.end(),
                                          [&context] (const GateState::Attached& a) { return a.context == &context; }),
                          g.contexts.end());
    }
    g.changed.notify_all();
}

bool TaOglExitGate::isClosed() noexcept
{
    return gate().closed.load();
}

TaOglExitGate::Callback::Callback (const juce::OpenGLContext& context)
{
    auto& g = gate();
    {
        std::unique_lock<std::mutex> lock (g.lock);
        if (g.closed.load())
            stopForGood (lock);
        ++g.running;
    }

    if (context.getRawContext() == nullptr)
        return;

    g.renderThread.store (std::this_thread::get_id());
    m_registers = ! g.registered.load() && juce::OpenGLContext::getCurrentContext() == &context;
}

TaOglExitGate::Callback::~Callback()
{
    auto& g = gate();
    {
        std::unique_lock<std::mutex> lock (g.lock);
        if (g.closed.load())
            stopForGood (lock);
        --g.running;
    }

    // After the first frame drawn with its context current: the driver is loaded, juce_opengl's
    // statics are made, and so is what the driver and its shader compiler set up at their
    // first drawing (Mesa's thread queues and LLVM register exit code of their own then). The
    // handler registered now runs before all of it goes.
    if (m_registers && m_drawn && ! g.registered.exchange (true))
        std::atexit (processEnds);
}

void TaOglExitGate::processEnds()
{
    auto& g = gate();
    std::unique_lock<std::mutex> lock (g.lock);
    g.closed = true;

    // exit() from a frame: the thread cannot wait for itself.
    if (g.renderThread.load() == std::this_thread::get_id())
        return;

    // Every attached context asks for a frame, so that the thread comes to a callback and
    // stops there, whether it is idle or drawing now.
    int asked = 0;
    for (auto& a : g.contexts)
        if (! a.detaching && a.context->isAttached())
        {
            a.context->triggerRepaint();
            ++asked;
        }

    // Nothing asked for and nothing under way: JUCE's thread has nothing of ours to draw.
    const auto done = [&g, asked]
    {
        const bool detaching = std::any_of (g.contexts.begin(), g.contexts.end(),
                                            [] (const GateState::Attached& a) { return a.detaching; });
        return g.stopped || (asked == 0 && g.running == 0 && ! detaching);
    };
    g.changed.wait_for (lock, std::chrono::milliseconds (maxWaitMs), done);
}
