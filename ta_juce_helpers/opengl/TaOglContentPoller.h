#pragma once

#include <juce_events/juce_events.h>

#include <vector>

class TaOglChildComponent;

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

    /** Asks every polled display whether it has something new; a frame is requested for each
        that has. */
    void poll();

private:
    std::vector<TaOglChildComponent*> m_polled;
};
