#pragma once

#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundElevationLayout.h"

#include <optional>

/** The surround display in a front view: ear-level speakers on a lower row and height speakers
    on an upper row, each with a coloured name box, and particles spawned between these anchor
    points instead of around a circle.

    Drawing order: a grid on black with the labels laid out (layoutAndDrawGrid, in place of the
    disc), the particle trails, then the label boxes (drawLabels, after the frame buffer). The
    label font is the surface's first font (10 px).

    Set-up (message thread, atomics or a small lock): the flags, the layout's channel count and
    the height layout. The layout record belongs to the render thread. */
class SurroundElevationDisplay : public FenwispDynamicDisplay
{
public:
    SurroundElevationDisplay();
    ~SurroundElevationDisplay() override = default;

    /** Lays out labels and anchors and draws the grid (render thread). */
    void layoutAndDrawGrid();
    /** The label boxes in their channels' colours with their names. */
    void drawLabels();

    void drawBackground() override                { layoutAndDrawGrid(); }
    void afterFrameBufferHook() override          { drawLabels(); }
    void spawnParticles (const int channels[4], const float energies[4]) override;

    void setShowLabels (bool show) noexcept                 { m_showLabels.store (show, std::memory_order_relaxed); requestFrame(); }
    void setCentreAnchorMiddle (bool middle) noexcept       { m_centreAnchorMiddle.store (middle, std::memory_order_relaxed); requestFrame(); }
    void setHalfHeightRows (bool half) noexcept             { m_halfHeightRows.store (half, std::memory_order_relaxed); requestFrame(); }
    void setLayoutChannels (int numChannels) noexcept       { m_layoutChannels.store (numChannels, std::memory_order_relaxed); requestFrame(); }
    /** The height layout (none: the anchors are the label boxes only). */
    void setHeightSource (std::optional<SurroundHeightLayout> source);

    /** The layout the last frame computed (render thread, or a test after its frame). */
    const SurroundElevationLayout& getElevationLayout() const noexcept    { return m_layout; }
    /** The particles of the last spawn (render thread, or a test after its frame). */
    const SurroundParticleBatch& getLastParticles() const noexcept        { return m_lastBatch; }

    /** The label font's height and widths for the layout (0 without a surface or font). */
    int getLabelFontHeight() const;

private:
    SurroundElevationLayoutInput makeLayoutInput() const;

    SurroundElevationLayout m_layout;
    bool m_frameHasHeightSource = false;     // this frame's copy, for the spawns
    std::atomic<bool> m_centreAnchorMiddle { false };
    std::atomic<bool> m_halfHeightRows { false };
    std::atomic<int> m_layoutChannels { 0 };
    std::atomic<bool> m_showLabels { true };

    mutable juce::SpinLock m_heightLock;
    std::optional<SurroundHeightLayout> m_heightSource;

    JUCE_DECLARE_NON_COPYABLE (SurroundElevationDisplay)
};
