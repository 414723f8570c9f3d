#pragma once

#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"

#include <vector>

/** The surround display as a panel element: a disc of fixed size (radius 73.5) with a chosen
    number of rings, lines from the display's centre to other components of the panel, two dots
    for the side channels and a soft-edged mask that fades the particles out at the rim.

    Drawing order: the links, the fixed disc and the spokes (in place of the disc); the particles,
    then the mask into the trail buffer (the trails fade out towards the rim and vanish outside
    it, while the links and disc beneath stay visible); the buffer added on; the side dots. The mask image is rebuilt
    on the render thread after a resize (markMaskDirty, from resized).

    Set-up (message thread): linked components (not owned; they must stay in the display's
    component tree while linked: remove them from the display before they go), colours, ring
    count, side dots. Values are atomics; the list is swapped under a small lock. */
class SurroundPanelDisplay : public FenwispDynamicDisplay
{
public:
    SurroundPanelDisplay();
    ~SurroundPanelDisplay() override = default;

    static constexpr float fixedRadius = 73.5f;

    /** The fixed disc and its rings at f x 73.5 for f = 1, 1 - 1/n, 1 - 2/n, ... while f > 0
        (a ring count that is not positive draws the outer ring only). */
    void drawFixedDisc();
    /** A line (or a one-pixel bar when level or upright) from the display's centre to the
        centre of every linked component. */
    void drawLinks();
    /** Circles of radius 6 left and right of the centre in the colours of channels 7 and 8. */
    void drawSideDots();
    /** The mask image, rebuilt first when marked dirty. */
    void drawMask();
    /** The mask must be rebuilt (message thread). */
    void markMaskDirty() noexcept                   { m_maskDirty.store (true, std::memory_order_release); requestFrame(); }

    void drawBackground() override;
    void afterParticlesHook() override;
    void afterFrameBufferHook() override;
    void resized() override;

    void addLinkedComponent (juce::Component* component);
    void removeLinkedComponent (juce::Component* component);
    void setPanelColour (juce::Colour c) noexcept   { m_panelColour = c; requestFrame(); }
    void setRingCount (float count) noexcept        { m_ringCount.store (count, std::memory_order_relaxed); requestFrame(); }
    void setShowSideDots (bool show) noexcept       { m_showSideDots.store (show, std::memory_order_relaxed); requestFrame(); }

    /** The mask texture's image (empty before the first rebuild). */
    juce::Image getMaskImage() const                { return m_maskTexture.getImage(); }

private:
    void drawDot (juce::Point<float> centre, juce::Colour colour);

    mutable juce::SpinLock m_linkLock;
    std::vector<juce::Component*> m_linkedComponents;
    TaJuceAtomicColour m_panelColour { juce::Colour (0xff3c3c3c) };
    std::atomic<bool> m_maskDirty { true };
    std::atomic<float> m_ringCount { 4.0f };
    std::atomic<bool> m_showSideDots { true };
    TaOglComponentTexture m_maskTexture;

    JUCE_DECLARE_NON_COPYABLE (SurroundPanelDisplay)
};
