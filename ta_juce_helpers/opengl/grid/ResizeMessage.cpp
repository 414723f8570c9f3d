/*
 * Delivers a posted bounds change on the message thread, skipping components already deleted.
 */
#include "ta_juce_helpers/opengl/grid/ResizeMessage.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

void ResizeMessage::messageCallback()
{
    auto* component = m_component.get();
    if (component == nullptr)
        return;

    TaOglComponent* surface = nullptr;
    if (auto* user = dynamic_cast<TaOglComponentUser*> (component))
        surface = user->m_oglComponent.get();

    if (surface != nullptr)
    {
        // Under the surface's render lock, the change falls between frames drawn under that lock.
        const juce::ScopedLock lock (surface->m_renderLock);
        component->setBounds (m_bounds);
    }
    else
    {
        component->setBounds (m_bounds);
    }
}
