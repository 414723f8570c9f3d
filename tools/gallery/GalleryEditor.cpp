/*
 * Builds the gallery editor's displays and draws what lies behind them. The constructor holds the
 * editor lock while it sizes the editor, builds every meter, graph and surround display into its
 * cell from GalleryLayout, starts rendering and records the first bounds. Each display is bound to
 * one of the processor's observers, which it polls for new data. On the render thread,
 * renderUnderlay runs the optional frame hook, clears to the layout's background and draws each
 * display's title in the strip above its area.
 */
#include "GalleryEditor.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

namespace tagallery
{
namespace
{
using GalleryLayout::displays;

juce::Rectangle<int> areaOf (int index)
{
    // The index must be a GalleryLayout::Index below numDisplays, because displays is indexed
    // directly.
    const auto& d = displays[index];
    return { d.x, d.y, d.width, d.height };
}

/** One colour per channel of the signal (L, R, C, LFE, Ls, Rs). */
const juce::Colour channelColours[GallerySignal::numChannels] = {
    juce::Colour (0xff40c0ff), juce::Colour (0xffff6040), juce::Colour (0xff60ff60),
    juce::Colour (0xffffe040), juce::Colour (0xffc060ff), juce::Colour (0xffff60c0) };

/** Green up to -18 dB, yellow up to -6 dB, red above. */
TaJuceMeterBands greenYellowRed()
{
    TaJuceMeterBands bands;
    for (int i = 0; i < TaJuceMeterBands::maxBands; ++i)
    {
        // Band 0 ends at -18 dB in green and band 1 at -6 dB in yellow. Every later band ends at 0
        // dB in red, whatever maxBands is.
        bands.thresholds[i] = i == 0 ? -18.0f : i == 1 ? -6.0f : 0.0f;
        bands.colours[i] = juce::Colour (i == 0 ? 0xff00e060 : i == 1 ? 0xffffe000 : 0xffff2020);
    }
    return bands;
}
} // namespace

//==============================================================================
GalleryEditor::GalleryEditor (GalleryProcessor& processor)
    : TaJuceEditorBase (processor), m_gallery (processor)
{
    const juce::ScopedLock lock (m_editorLock);
    applyDefaultSize();
    buildLayout();
    startRendering();
    updateGui();
    // The bounds are recorded last, so they hold the size applyDefaultSize set: 10 + 3 * (380 +
    // 10) = 1180 wide and 10 + 3 * (260 + 10) = 820 high.
    m_initialBounds = getLocalBounds();
}

GalleryEditor::~GalleryEditor()
{
    // This runs before the member displays are destroyed, so they still exist while the editor
    // closes.
    closeEditor();
}

void GalleryEditor::applyDefaultSize()
{
    setSize (GalleryLayout::editorWidth, GalleryLayout::editorHeight);
}

void GalleryEditor::buildLayout()
{
    setUpMeters();
    setUpGraphs();
    setUpSurroundDisplays();
}

void GalleryEditor::setUpMeters()
{
    // Six peak meters side by side, -60 .. 0 dB in steps of 3, each holding its peak.
    const auto grid = areaOf (GalleryLayout::gridMeters).reduced (20, 12);
    const int pitch = grid.getWidth() / GallerySignal::numChannels;
    for (int c = 0; c < GallerySignal::numChannels; ++c)
    {
        auto& meter = m_gridMeters[c];
        meter.setName ("grid meter " + juce::String (c));
        meter.setBands (greenYellowRed());
        meter.m_step = 3.0f;
        meter.m_unlitAlpha = 50;
        meter.m_showPeakMarker = true;
        meter.setPeakHoldBehaviour (0, 20.0f, 1.0f, 1.0f);
        // peakLevels[c] was set to channel c in the processor, so meter c shows L, R, C, LFE, Ls
        // or Rs in that order.
        meter.setObserver (m_gallery.peakLevels[(size_t) c].get());
        // Each meter sits in the middle half of its slice. The area is 380 wide and 340 after
        // reduced (20, 12), so pitch is 56 and meter c starts 56 c + 14 in, with a width of 28.
        meter.setBounds (grid.getX() + c * pitch + pitch / 4, grid.getY(), pitch / 2, grid.getHeight());
        addAndShowOglChild (&meter);
    }

    // The RMS of (L + R) / 2 on a fitted meter with its scale on the right.
    const auto fittedArea = areaOf (GalleryLayout::fittedMeter);
    m_fittedMeter.setBands (greenYellowRed());
    m_fittedMeter.m_step = 2.0f;
    m_fittedMeter.m_showScaleLabels = true;
    m_fittedMeter.m_labelColour = juce::Colour (0xffe0e0e0);
    m_fittedMeter.m_tickColour = juce::Colour (0xffe0e0e0);
    m_fittedMeter.setTickLength (4);
    m_fittedMeter.setTickRow (1, true);
    m_fittedMeter.setLabelValues ({ 0, -12, -24, -36, -48, -60 });
    m_fittedMeter.setTickValues ({ 0, -6, -12, -18, -24, -30, -36, -42, -48, -54, -60 });
    m_fittedMeter.setObserver (m_gallery.midRms.get());
    // The bar is 36 wide, from 30 left of the centre to 6 right of it, which leaves room for the
    // scale on its right. It keeps 12 px free above and below.
    m_fittedMeter.setBounds (fittedArea.getCentreX() - 30, fittedArea.getY() + 12, 36, fittedArea.getHeight() - 24);
    addAndShowOglChild (&m_fittedMeter);

    // The smoothed L / R correlation as a bar from the centre.
    const auto correlationArea = areaOf (GalleryLayout::correlationMeter);
    m_correlationMeter.setObserver (m_gallery.correlation.get());
    // The bar is centred, 48 high and 40 narrower than its area, which makes it 340 wide.
    m_correlationMeter.setBounds (correlationArea.withSizeKeepingCentre (correlationArea.getWidth() - 40, 48));
    addAndShowOglChild (&m_correlationMeter);
}

void GalleryEditor::setUpGraphs()
{
    CFreqSpectrumGraph* graphs[] = { &m_compositeGraph, &m_stereoGraph, &m_correlationGraph };
    // The graphs and areas arrays run in parallel, and index i also picks graphSpectra[i], so all
    // three orders must match.
    const int areas[] = { GalleryLayout::compositeGraph, GalleryLayout::stereoGraph, GalleryLayout::correlationGraph };

    m_compositeGraph.m_displayMode = 2;     // both channels
    for (size_t i = 0; i < std::size (graphs); ++i)
    {
        auto& graph = *graphs[i];
        graph.ensureNumDispInfos (1);
        graph.setFrequencyLimits (20.0f, 22000.0f, 20.0f, 20000.0f);
        graph.setLevelLimits (-140.0f, 0.0f, -120.0f, 0.0f);
        graph.m_backgroundColour = juce::Colour (0xff0c1018);
        graph.m_gridColour = juce::Colour (0xff303848);
        auto& record = *graph.getGraphDisplayInfo (0);
        // Only the first two colours are set because the graphs observe a two-channel L and R
        // block.
        for (int k = 0; k < 2; ++k)
        {
            record.m_colours[k] = channelColours[k];
            record.m_outlineColours[k] = channelColours[k].brighter (0.4f);
            record.m_peakColours[k] = channelColours[k].withAlpha (0.6f);
        }
        graph.setDispInfoObserver (0, 0, m_gallery.graphSpectra[i].get());
        graph.setBounds (areaOf (areas[i]));
        addAndShowOglChild (&graph);
    }
}

void GalleryEditor::setUpSurroundDisplays()
{
    // All three displays share the single surroundSpectra observer, and each is placed by the
    // matching entry in areas.
    FenwispDynamicDisplay* surround[] = { &m_dynamicDisplay, &m_elevationDisplay, &m_panelDisplay };
    const int areas[] = { GalleryLayout::dynamicDisplay, GalleryLayout::elevationDisplay, GalleryLayout::panelDisplay };

    m_elevationDisplay.setLayoutChannels (GallerySignal::numChannels);
    m_panelDisplay.setRingCount (3.0f);
    m_panelDisplay.setShowSideDots (true);

    for (size_t i = 0; i < std::size (surround); ++i)
    {
        auto& display = *surround[i];
        display.setLineColour (juce::Colour (0xff506070));
        for (int c = 0; c < GallerySignal::numChannels; ++c)
            display.setChannelColour (c, channelColours[c]);
        display.setObserver (m_gallery.surroundSpectra.get());
        display.setBounds (areaOf (areas[i]));
        addAndShowOglChild (&display);
        display.setSpeakerLayout (GallerySignal::numChannels);     // the processor's routing: 5.1
        display.startTimer (500);
    }
}

void GalleryEditor::renderUnderlay()
{
    // An empty std::function would throw when called, so the hook runs only if it was set.
    if (onFrameStart)
        onFrameStart();

    const auto background = juce::Colour (GalleryLayout::backgroundColour);
    // Alpha is forced to 1 so the clear is opaque whatever the layout colour holds.
    TaOglGL::glClearColor (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 1.0f);
    TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);

    // If font 2 is missing, the titles are skipped but the clear still happens. Each title sits in
    // the strip above its display, 2 px in from each side. For example, grid-meters at (10, 28)
    // gets {12, 10, 376, 16}.
    if (auto* font = m_oglComponent.getFont (2))
        for (const auto& d : displays)
            font->drawText ({ d.x + 2, d.y - GalleryLayout::titleHeight, d.width - 4, GalleryLayout::titleHeight - 2 },
                            d.title, juce::Colour (0xffd8dce4), 0);
}

} // namespace tagallery
