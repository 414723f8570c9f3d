#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Whole steps of an animation that is defined in steps (the busy icon's pictures, the grid's
    gliding, hover fades), taken 60 times a second of elapsed time, so that the animation looks
    the same at any frame rate. The fraction of a step is carried to the next frame.

    An animation that starts calls restart(): the next advance takes no step, whatever time has
    passed (the surface's previous frame may be long ago). One frame counts at most
    maxElapsedMs, so a frame after a long pause does not run an animation for minutes.

    Threads: restart from any thread; advance and advanceTo from one thread (the render thread,
    or the message thread of a software paint).
*/
class TaOglStepClock
{
public:
    static constexpr int stepsPerSecond = 60;
    static constexpr juce::uint32 maxElapsedMs = 1000;

    /** The animation starts (again) now: the next advance takes no step. */
    void restart() noexcept     { m_restart.store (true, std::memory_order_release); }

    /** The steps due after elapsedMs more milliseconds of frames. */
    int advance (juce::uint32 elapsedMs) noexcept;

    /** The steps due at nowMs on a clock of the caller's (the control clock), measured from the
        previous call. */
    int advanceTo (juce::int64 nowMs) noexcept;

private:
    std::atomic<bool> m_restart { true };
    juce::int64 m_remainder = 0;      // elapsed milliseconds x stepsPerSecond not yet a step
    juce::int64 m_lastMs = 0;
};
