#pragma once

#include "ta_juce_helpers/processor/TaJuceObserver.h"

#include <juce_graphics/juce_graphics.h>

/** Mix-in of the displays that show an observer's values: a counted reference to the observer.

    A display's paintOgl takes its own reference with getObserver at the start of its drawing
    and drops it at the end, so the observer stays alive while a frame draws it. The reference
    is swapped under a small lock (the message thread sets it, the render thread reads it).
*/
class TaJuceDynamicDisplay
{
public:
    TaJuceDynamicDisplay() = default;

    /** A new reference to the observer, or null. */
    TaJuceObserver::Ptr getObserver() const
    {
        const juce::SpinLock::ScopedLockType lock (m_observerLock);
        return m_observer;
    }

    /** Replaces the observer (the new one is retained before the old one is released). */
    void setObserver (TaJuceObserver* observer)
    {
        TaJuceObserver::Ptr newObserver (observer);
        {
            const juce::SpinLock::ScopedLockType lock (m_observerLock);
            std::swap (m_observer, newObserver);
        }
        // The old reference goes here, outside the lock.
    }

    juce::Colour m_displayColour { 0xff000000 };

private:
    mutable juce::SpinLock m_observerLock;
    TaJuceObserver::Ptr m_observer;
};
