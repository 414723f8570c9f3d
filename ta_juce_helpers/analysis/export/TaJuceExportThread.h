#pragma once

/** Exports write files (and JUCE's replacement retries for up to half a second): they run on
    the message thread or a worker, never on the OpenGL render thread (a GL context is current
    on it) nor on a real-time audio thread (scheduled SCHED_FIFO or SCHED_RR, as hosts run
    them). */
namespace TaJuceExportThread
{
bool isAllowed() noexcept;
}
