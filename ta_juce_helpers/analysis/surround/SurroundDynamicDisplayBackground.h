#pragma once

#include "ta_juce_helpers/analysis/surround/SurroundSpeakerLayout.h"
#include "ta_juce_helpers/controls/TaJuceAtomicColour.h"
#include "ta_juce_helpers/opengl/TaJuceDynamicDisplay.h"
#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

#include <atomic>

/** The disc of the surround displays: a black disc with four rings and one spoke per
    loudspeaker of the current layout, drawn with OpenGL.

    Geometry: the disc fills the shorter side of the component, centred (updateGeometry, on
    every resize). Spokes: setSpeakerLayout (numChannels) takes the speaker format from the
    owner's processor (its updateRouting) or, without one, from the channel count; a count
    outside 1 .. 12 is ignored and keeps the layout drawn so far.

    Threads: setSpeakerLayout, the colours and resizes on the message thread; drawing on the
    render thread. The geometry is kept in relaxed atomics and the layout is swapped under a
    small lock of its own, so a frame never reads a half-written layout. */
class SurroundDynamicDisplayBackground : public TaJuceDynamicDisplay,
                                         public TaOglChildComponent
{
public:
    SurroundDynamicDisplayBackground();
    ~SurroundDynamicDisplayBackground() override = default;

    /** Computes the spoke slots and angles for numChannels channels (LFE included). */
    virtual void setSpeakerLayout (int numChannels);
    /** The disc, its rings and the spokes (render thread). */
    virtual void drawBackground();
    /** One line from the centre to the rim per speaker slot, except the skipped one. */
    virtual void drawSpeakerLines();
    /** Centre, radius and y limit from the local bounds. */
    virtual void updateGeometry();

    /** The point at `angle` and fraction x radius from the centre. */
    juce::Point<float> getPointOnCircle (float angle, float fraction) const noexcept;

    /** A copy of the current layout. */
    SurroundSpeakerLayout getSpeakerLayout() const;

    void setLineColour (juce::Colour c) noexcept    { m_lineColour = c; requestFrame(); }
    juce::Colour getLineColour() const noexcept     { return m_lineColour.load(); }
    /** A slot whose spoke is not drawn (-1, or any value outside the layout: none). */
    void setSkipSpeaker (int slot) noexcept         { m_skipSpeaker.store (slot, std::memory_order_relaxed); requestFrame(); }

    void resized() override;

    std::atomic<float> m_centreX { 0.0f }, m_centreY { 0.0f };
    std::atomic<float> m_radius { 0.0f };
    std::atomic<float> m_maxY { 0.0f };

protected:
    /** A line strip or fan over the 151 rim points of a circle (2.4 degree steps), optionally
        with the y limit. */
    void drawCircle (GLenum mode, float radius, bool limitY);

    std::atomic<int> m_skipSpeaker { -1 };
    TaJuceAtomicColour m_lineColour { juce::Colour (0xff3c3c3c) };

private:
    mutable juce::SpinLock m_layoutLock;
    SurroundSpeakerLayout m_speakerLayout;

    JUCE_DECLARE_NON_COPYABLE (SurroundDynamicDisplayBackground)
};
