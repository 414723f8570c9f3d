#pragma once

#include <juce_events/juce_events.h>

#include <vector>

class TaOglChildComponent;
namespace juce { class Component; }

/** The drawn displays whose content changes without any call (an observer that the audio
    thread feeds): asked whether they have something new, they ask their surface for a frame.
    One list per process (juce::SharedResourcePointer); the editors' ticks poll it
    (TaJuceEditorBase), as may any other message-thread clock.

    Threads: message thread only.
*/
class TaOglContentPoller
{
public:
    void add (TaOglChildComponent* component);
    void remove (TaOglChildComponent* component);

    /** Asks every polled display that frames draw (it and its parents up to its surface are
        visible) whether it has something new; a frame is requested for each that has. A hidden
        display costs nothing: it is drawn again, and asked again, once it is shown. */
    void poll();

    /** Whether frames of the surface draw the component: it lies on the surface and it and
        every parent up to the surface are visible. */
    static bool isDrawnOn (const juce::Component& component, const juce::Component& surface);

private:
    std::vector<TaOglChildComponent*> m_polled;
};
