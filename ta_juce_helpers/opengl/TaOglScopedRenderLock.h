#pragma once

#include "ta_juce_helpers/opengl/TaOglComponent.h"

/** Holds the render lock of the surface a drawn object belongs to for its scope, so that a
    change of what frames read (children, bounds, visibility, lists) happens between two frames;
    nothing without a surface. Message thread. */
class TaOglScopedRenderLock
{
public:
    explicit TaOglScopedRenderLock (const TaOglComponentUser& user)
        : m_surface (user.m_oglComponent.get())
    {
        if (m_surface != nullptr)
            m_surface->m_renderLock.enter();
    }

    ~TaOglScopedRenderLock()
    {
        if (m_surface != nullptr)
            m_surface->m_renderLock.exit();
    }

private:
    TaOglComponent* const m_surface;

    JUCE_DECLARE_NON_COPYABLE (TaOglScopedRenderLock)
};
