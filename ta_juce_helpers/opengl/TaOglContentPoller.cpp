#include "ta_juce_helpers/opengl/TaOglContentPoller.h"

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"

#include <algorithm>

void TaOglContentPoller::add (TaOglChildComponent* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component != nullptr && std::find (m_polled.begin(), m_polled.end(), component) == m_polled.end())
        m_polled.push_back (component);
}

void TaOglContentPoller::remove (TaOglChildComponent* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    m_polled.erase (std::remove (m_polled.begin(), m_polled.end(), component), m_polled.end());
}

void TaOglContentPoller::poll()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The list may change during a call (a component that goes).
    for (size_t i = 0; i < m_polled.size(); ++i)
    {
        auto* component = m_polled[i];
        auto* surface = component->m_oglComponent.get();
        if (surface != nullptr && isDrawnOn (*component, *surface) && component->hasNewContent())
            component->requestFrame();
    }
}

bool TaOglContentPoller::isDrawnOn (const juce::Component& component, const juce::Component& surface)
{
    // Frames draw a component only while it and every parent up to the surface are visible.
    for (auto* c = &component; c != &surface; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    return true;
}
