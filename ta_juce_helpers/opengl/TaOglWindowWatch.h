#pragma once

#include <atomic>
#include <cstdint>

namespace juce { class ComponentPeer; }

/** Whether the X windows a surface draws into still exist (Linux, X11).

    A host may destroy the window that holds an editor before it closes the editor (some do as
    the window manager closes that window), and another client may destroy the editor's own
    window or the context's child window inside it (as `xdotool windowclose` does). JUCE goes on
    with both meanwhile (its event handling, its paints, the render thread's frames), and each
    request on them fails: errors that the guard on JUCE's connection keeps from the host
    (TaJuceXErrorGuard). The surface asks this at every blank of its window, and its drawing
    ends once a window is gone.

    The server is asked only when JUCE's connection had an error that names a missing window
    since the last look (TaJuceXErrorGuard::getMissingWindowCount), never otherwise; and only
    while that guard is on the connection (the answer for a window that is gone is an error).

    Threads: noteContextWindow on the render thread; isWindowGone on the message thread.
*/
class TaOglWindowWatch
{
public:
    /** Render thread, with the surface's context current (a new context): notes the window the
        context draws into (JUCE's child of the peer's window). */
    void noteContextWindow() noexcept;

    /** Message thread, as the context closes (JUCE lets it go as the surface is hidden, taken
        off its window or put on another, and makes a new one with a window of its own): the
        context's window is no longer the surface's. */
    void forgetContextWindow() noexcept;

    /** Message thread: true once the peer's window or the context's window was found gone
        (and from then on). */
    bool isWindowGone (juce::ComponentPeer* peer);

    /** The window found gone (an X window id), or 0. Message thread. */
    unsigned long getGoneWindow() const noexcept    { return m_goneWindow; }

private:
    std::atomic<unsigned long> m_contextWindow { 0 };
    std::uint64_t m_missingSeen = 0;
    unsigned long m_goneWindow = 0;
};
