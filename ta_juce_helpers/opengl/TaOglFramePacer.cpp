/*
 * Paces one surface's frames from its window's vertical blanks. Each blank tells the surface,
 * hands queued X events on, then ticks. A tick draws only when the schedule is due and the surface
 * wants a frame, and the schedule advances only when onFrameTick reports a frame drawn.
 */
#include "ta_juce_helpers/opengl/TaOglFramePacer.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

TaOglFramePacer::TaOglFramePacer (TaOglComponent& surface)
    : m_surface (surface),
      m_blanks (&surface, [this]
                {
                    m_surface.windowBlanked();
                    m_surface.getEventLoopWake().handOverQueuedEvents();
                    tick (juce::Time::getMillisecondCounterHiRes());
                })
{
}

double TaOglFramePacer::getFramesPerSecond() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = displays.getDisplayForRect (m_surface.getScreenBounds()))
        if (display->verticalFrequencyHz.has_value() && *display->verticalFrequencyHz >= 1.0)
            return *display->verticalFrequencyHz;
    return fallbackFramesPerSecond;
}

void TaOglFramePacer::tick (double nowMs)
{
    ++m_ticks;
    if (m_schedule.isDue (nowMs) && m_surface.wantsFrame() && m_surface.onFrameTick())
        m_schedule.frameDrawn (nowMs, getFramesPerSecond());
}

void TaOglFramePacer::Schedule::frameDrawn (double nowMs, double framesPerSecond) noexcept
{
    // A hair longer than the rate's period, so that no stretch of frames (a second counted
    // from any frame) holds more than the rate's number.
    const double period = 1010.0 / juce::jmax (1.0, framesPerSecond);
    // At 60 a second the period is 1010/60 ≈ 16.83 ms. If the next frame was due at 100 and is
    // drawn at 105, the one after is due at 116.83. After a pause, with a draw at 500, the next is
    // due at 516.83 rather than soon after 116.83, so frames do not bunch up.
    m_nextMs = m_nextMs + period < nowMs ? nowMs + period : m_nextMs + period;
}
