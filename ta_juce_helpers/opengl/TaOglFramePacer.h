#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TaOglComponent;

/** The clock of one OpenGL surface: frames are drawn at the vertical blanks of the display the
    surface's window is on, at most as many a second as the display refreshes (60 where that
    cannot be known), whatever the driver does with the swap interval.

    Surfaces do not repaint continuously. At a vertical blank the surface draws a frame when
    something asked for one since its last frame ("I changed": TaOglComponentUser::requestFrame,
    or JUCE's repaint of anything in its drawn tree) or while something animates ("I am
    animating until": TaOglComponentUser::animateFor, or a paintOgl that asks for the next
    frame). A surface with nothing changed and nothing animating draws nothing.

    The blanks come from JUCE's own window (juce::VBlankAttachment: on Linux a timer of the
    window's peer at the display's rate, 100 a second where the rate is unknown), so pacing adds
    no timer of its own; a schedule keeps the frames at the allowed rate whatever the blanks'
    rate. A surface without a window has no blanks and draws no frames. Each blank first tells
    the surface (TaOglComponent::windowBlanked: the first attaches its context), then hands X
    events waiting in Xlib's queue to JUCE (the surface's TaOglEventLoopWake).

    Threads: the message thread (blanks, ticks); the requests it reads are atomics of the
    surface, written from any thread.
*/
class TaOglFramePacer
{
public:
    /** The frame rate where the display's refresh rate is unknown (as under Xvfb). */
    static constexpr double fallbackFramesPerSecond = 60.0;

    explicit TaOglFramePacer (TaOglComponent& surface);

    /** The frames a second allowed now: the refresh rate of the display that shows the
        surface, or fallbackFramesPerSecond. */
    double getFramesPerSecond() const;

    /** One vertical blank at nowMs (juce::Time::getMillisecondCounterHiRes): the surface
        draws a frame when it wants one and the budget allows it. Called by the blanks; tests
        call it to step without a window. */
    void tick (double nowMs);

    /** Blanks seen since construction. */
    juce::uint64 getNumTicks() const noexcept    { return m_ticks; }

    /** When frames may be drawn at a rate: one period after another (a blank that comes a
        little late makes the next frame due a little sooner, so that blanks of any rate give
        the rate on average), starting afresh after a pause. */
    class Schedule
    {
    public:
        /** True when a frame may be drawn at nowMs. */
        bool isDue (double nowMs) const noexcept    { return nowMs + 0.01 >= m_nextMs; }
        /** A frame was drawn at nowMs. */
        void frameDrawn (double nowMs, double framesPerSecond) noexcept;

    private:
        double m_nextMs = 0.0;
    };

private:
    TaOglComponent& m_surface;
    Schedule m_schedule;
    juce::uint64 m_ticks = 0;
    juce::VBlankAttachment m_blanks;

    JUCE_DECLARE_NON_COPYABLE (TaOglFramePacer)
};
