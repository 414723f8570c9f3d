// CFreqGraph: the drawing helpers of the derived graphs (background, frequency and level grids,
// their labels, the readout). Each computes its records first and then draws from them.
#include "ta_juce_helpers/analysis/graphs/CFreqGraph.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

#include <cmath>

void CFreqGraph::selectLabelFont()
{
    // Without an owner surface the font user's previous font stays selected.
    if (auto* surface = m_oglComponent.get())
        m_font = surface->getFont (0);
}

void CFreqGraph::drawPlotBackground (const juce::Colour& colour)
{
    if (! m_showBackground.load())
        return;

    m_displayColour = colour;
    const int width = getWidth(), height = getHeight();
    fillRectColour ({ 0, 0, width, height }, colour);

    // The frequencies above half the sample rate look paler.
    const auto axis = getComponentAxis();
    if (! axis.isUsable())
        return;
    const double nyquist = getSampleRate() / 2.0;
    // Example: sample rate 32000 gives Nyquist 16000; on 20..20000 Hz over 600 px,
    // log(800)/log(1000) × 600 ≈ 580.6, so the paler fill covers x 580..599.
    const double position = std::log (nyquist / (double) axis.freqMin) * width / std::log (axis.freqMax / axis.freqMin);
    // The negated comparison also drops a NaN position; a negative one (Nyquist below freqMin,
    // e.g. a sample rate of 1 without an owner) pales the whole width from x = 0.
    if (! (position < (double) width))
        return;
    const int xn = juce::jmax (0, position > 0.0 ? (int) position : 0);
    fillRectColour ({ xn, 0, width - xn, height }, colour.brighter (0.5f).withAlpha (0.2f));
}

void CFreqGraph::drawFrequencyGrid()
{
    // Cleared first, so a frame with no width leaves an empty grid record for the labels and for
    // getFrequencyGridLines.
    m_numGridLines = 0;
    const int width = getWidth(), height = getHeight();
    if (width < 1)
        return;

    m_numGridLines = FrequencyGrid::compute (getPlotAxis(), width, m_frequencyScale.load() == noteScale,
                                             m_gridLines, maxGridLines);

    setColour (m_gridColour.load().withAlpha (m_alphas[3].load()));
    for (int i = 0; i < m_numGridLines; ++i)
    {
        // Lines outside the component would draw over its neighbours (frames do not clip).
        const int x = m_gridLines[i].lineX;
        if (x >= 0 && x < width)
            fillRect ({ x, 0, 1, height });
    }
}

void CFreqGraph::drawFrequencyLabels()
{
    const int width = getWidth();
    const int y = getHeight() - m_bottomMargin.load();
    const float alpha = m_alphas[4].load();
    selectLabelFont();

    if (m_fixedFrequencyLabels.load())
    {
        const auto axis = getComponentAxis();
        // Below 1 Hz at the low end the fixed labels are skipped altogether.
        if (! axis.isUsable() || axis.freqMin < 1.0f)
            return;
        const auto colour = juce::Colours::darkgrey.withAlpha (alpha);
        for (int i = 0; i < FrequencyLabels::numFixedLabels; ++i)
        {
            const int x = axis.xOf (FrequencyLabels::fixedLabelFrequencies[i]);
            drawTextJustified ({ x - 5, y, 15, 10 }, FrequencyLabels::fixedLabelTexts[i], colour, 2, {});
        }
        return;
    }

    // The strip's highlight shows that the mouse acts on the axis.
    const int mode = m_mouseMode.load();
    // A fade still changing counts as motion, so this frame asks for the next one until the
    // highlight settles.
    const float fade = FrequencyLabels::stepStripFade (m_axisStripFade, mode);
    if (fade != m_axisStripFade)
        m_motion.noteMoved();
    m_axisStripFade = fade;
    auto stripColour = m_axisStripColour.load();
    // Mode 3 is a drag on the frequency strip, shown brighter than hovering.
    if (mode == 3)
        stripColour = stripColour.brighter (0.5f);
    fillRectColour (FrequencyLabels::stripArea (width, y, m_zoomAnchorsEnabled.load(), m_zoomAnchor.load()),
                    stripColour.withAlpha (m_axisStripFade * alpha));

    // The strip highlight is still drawn; only the labels are dropped at this width.
    if (width <= FrequencyLabels::minSpacing)
        return;

    const bool notes = m_frequencyScale.load() == noteScale;
    // A grid line whose label alpha is strictly between 0 and 1 is mid-fade and keeps frames
    // coming.
    const int numLabels = FrequencyLabels::update (m_gridLines, m_numGridLines, notes, m_labels);
    for (int i = 0; i < numLabels; ++i)
        if (m_gridLines[i].labelAlpha > 0.0f && m_gridLines[i].labelAlpha < 1.0f)
            m_motion.noteMoved();   // fading in or out
    const auto labelColour = m_labelColour.load();
    for (int i = 0; i < numLabels; ++i)
    {
        const auto& label = m_labels[i];
        // In the note scale only labels in the shown state are drawn, and at the full label
        // opacity rather than their fade alpha.
        if (label.state == FrequencyLabel::State::skipped
            || (notes && label.state != FrequencyLabel::State::shown))
            continue;

        const auto colour = labelColour.withAlpha (notes ? alpha : alpha * label.labelAlpha);
        // The 35 px box starts 18 px left of the line, so the text sits across it.
        drawText (label.text, { label.x - 18, y, 35, 10 }, &colour);
    }
}

void CFreqGraph::computeLevelGrid (int panes)
{
    m_numLevelLines = 0;
    if (panes < 1)
        return;

    // Example: height 300, two panes, margins on with a bottom margin of 12 gives 300 / 2 - 12 =
    // 138 px per pane.
    const int paneHeight = getHeight() / panes - (m_useMargins.load() ? m_bottomMargin.load() : 0);
    m_numLevelLines = LevelGrid::compute (m_levelTop.load(), m_levelBottom.load(), paneHeight, panes, m_levelLines,
                                          maxLevelLines);
}

void CFreqGraph::drawLevelLabels (bool mirrored)
{
    selectLabelFont();
    const auto place = LevelGrid::labelPlacement (m_levelLabelSide.load(), getWidth());
    const auto colour = m_labelColour.load().withAlpha (m_alphas[2].load());
    const int height = getHeight();

    for (int i = 0; i < m_numLevelLines; ++i)
    {
        const auto& line = m_levelLines[i];
        const auto text = LevelGrid::labelText (line.level);
        drawTextJustified ({ place.x, line.y - 4, 35, 4 }, text, colour, place.justification, {});
        if (mirrored)
            drawTextJustified ({ place.x, height - line.y - 4, 35, 4 }, text, colour, place.justification, {});
    }
}

void CFreqGraph::drawHoverReadout()
{
    const auto text = getHoverText();
    if (text.isEmpty())
        return;

    // Side 1 puts the readout at the left (x 30), side 0 near the right edge.
    const int side = m_levelLabelSide.load();
    juce::Rectangle<int> area;
    if (side == 1)
        area = { 30, 5, 40, 12 };
    else if (side == 0)
        area = { getWidth() - 70, 5, 40, 12 };
    else
        return;

    drawTextJustified (area, text, juce::Colour (0xffdcdcdc), 2, {});
}
