#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

struct TaJuceXcbLibrary;
struct xcb_connection_t;

/** Keeps JUCE's order of this plug-in's editor windows in step with the X pointer, so that the
    wheel and the mouse reach the editor under the pointer when several are open, each in a
    window of its host.

    JUCE 7 on X11 keeps one screen position for every window embedded in a host's window (that
    of the parent of the window it last had a crossing, a button release or a resize from), so
    it takes all open editors to lie at one place and gives a point inside two of them to the
    one it brought to the front last. A click brings its editor to the front; the wheel and
    mouse moves do not: the wheel over another editor went to the front editor's component at
    the same spot (its strips scrolled) or nowhere.

    Every editor's window is watched on an X connection of this object's own (libxcb, loaded at
    run time; JUCE's connection is not touched). When the pointer enters one, and when JUCE's
    front window changed (an editor opened or was clicked) while the pointer rests in another,
    the window under the pointer is brought to the front of JUCE's list
    (ComponentPeer::handleBroughtToFront: JUCE's order only, nothing is asked of the window
    manager); JUCE then finds the component under the pointer in it. Crossings that the pointer
    query's round trips read off the socket with the replies, or that the flush of an event
    mask's change reads while it writes, wait in xcb's queue, where the descriptor no longer
    tells of them: they are handled right after the query or the change. The crossing
    reaches the plug-in beside JUCE's own events, not in order with them: a wheel turned within
    the plug-in's event latency after the pointer crossed (a host that runs the plug-in's events
    at its idle calls hands both over at once) may still go where JUCE put it.

    One per process (juce::SharedResourcePointer); message thread only. Nothing happens without
    a display or libxcb, with fewer than two editors open, or while a modal component is shown
    (JUCE then keeps the mouse from the other windows anyway, and would raise the modal one).
*/
class TaJuceEditorWindowOrder
{
public:
    TaJuceEditorWindowOrder();
    ~TaJuceEditorWindowOrder();

    /** Watches the window of the editor's peer, again when its peer changed (none: nothing is
        watched yet). Then, when JUCE's front window changed since the last call or the window
        is new, brings the window under the pointer to the front. Call it on each tick of the
        editor and when its parents change. */
    void update (juce::Component& editor);

    /** Stops watching the editor's window (before it goes). */
    void forget (juce::Component& editor);

private:
    struct Watched
    {
        // (forget comes before the editor goes: while watched, this is never null)
        juce::Component::SafePointer<juce::Component> editor;
        std::uint32_t window = 0;
    };

    bool connect();
    void disconnect();
    void selectEnterEvents (std::uint32_t window, bool enter);
    void readEvents();
    std::vector<Watched>::iterator findEntry (juce::Component& editor);
    const Watched* findWatched (std::uint32_t window) const;
    int countWindows() const;
    /** The watched window that holds the pointer now (0: none), from the root window down.
        Events read with the replies stay in xcb's queue: the caller handles them (readEvents). */
    std::uint32_t findWindowUnderPointer() const;
    void bringToFront (std::uint32_t window);
    static juce::Component* getFrontDesktopComponent();

    const TaJuceXcbLibrary& m_xcb;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    int m_fd = -1;
    bool m_failed = false;                       // no display or no libxcb: nothing to do
    std::vector<Watched> m_watched;
    juce::Component::SafePointer<juce::Component> m_lastFront;   // JUCE's front window at the last update

    JUCE_DECLARE_NON_COPYABLE (TaJuceEditorWindowOrder)
};
