#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

/** A minimal editor that owns a surface the size of the editor, for the drawing layer's tests:
    its underlay clears the frame to black, its timer state is an atomic. */
class TestOglEditor : public juce::Component,
                      public TaOglEditorInterface
{
public:
    explicit TestOglEditor (int w = 160, int h = 120)
    {
        addAndMakeVisible (m_surface);
        setSize (w, h);
        m_surface.setOwner (this);
    }

    ~TestOglEditor() override
    {
        // Teardown order: rendering off under the render lock, timer stopped, context detached.
        m_surface.stopRendering();
        m_timerRunning = false;
        m_surface.detachOpenGLContext();
    }

    void resized() override
    {
        const juce::ScopedLock lock (m_surface.m_renderLock);
        m_surface.setBounds (getLocalBounds());
        m_surface.m_needsViewportReset = true;
    }

    TaOglComponent* getOglComponent() noexcept override     { return &m_surface; }
    TaJuceProcessorBase* getProcessor() noexcept override   { return nullptr; }
    juce::Component& getEditorComponent() noexcept override { return *this; }
    bool isEditorTimerRunning() const noexcept override     { return m_timerRunning.load(); }
    void startEditorTimer() override                        { m_timerRunning = true; ++m_timerStarts; }

    void renderUnderlay() override
    {
        TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }

    /** Adds a drawn child under the render lock and gives it this editor as owner. */
    void addDrawnChild (TaOglChildComponent& child)
    {
        const juce::ScopedLock lock (m_surface.m_renderLock);
        m_surface.addAndMakeVisible (child);
        child.setOwner (this);
    }

    TaOglComponent m_surface;
    std::atomic<bool> m_timerRunning { true };
    std::atomic<int> m_timerStarts { 0 };
};

/** A drawn component whose paintOgl runs a function. */
class LambdaChild : public TaOglChildComponent
{
public:
    explicit LambdaChild (std::function<void (LambdaChild&)> paintFunction = {})
        : m_paint (std::move (paintFunction)) {}

    void paintOgl (juce::uint32 elapsedMs) override
    {
        m_lastElapsedMs = elapsedMs;
        ++m_paints;
        if (m_paint)
            m_paint (*this);
    }
    juce::String getTypeName() override     { return "LambdaChild"; }

    std::function<void (LambdaChild&)> m_paint;
    std::atomic<int> m_paints { 0 };
    std::atomic<juce::uint32> m_lastElapsedMs { 0 };
};
