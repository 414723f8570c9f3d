// A spectrum graph on an editor on the desktop under Xvfb: zoom and pan with the mouse through
// the window's peer (the graph's records follow in the next frames), clicks on the plot, a
// rendered graph fed with a known spectrum probed at a few pixels; a frame of each drawn graph
// (composite, stereo, correlation by frequency) fed with known channels, and marker clicks
// through the peer; several editors
// rendering graphs while the message thread and another thread use their texts (the
// ThreadSanitizer stage runs the stress test).

#include "GraphTestSupport.h"

#include "ta_juce_helpers/analysis/graphs/CCompositeGraph.h"
#include "ta_juce_helpers/analysis/graphs/CCorrelationByFrequencyGraph.h"
#include "ta_juce_helpers/analysis/graphs/CStereoGraph.h"

#include "support/FrameProbe.h"
#include "support/PeerUser.h"
#include "support/SpectrumBarGraph.h"
#include "support/XlibTestSetUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace graphtest;
using tatest::pixelIs;
using tatest::waitUntil;

namespace
{
constexpr int graphWidth = 400, graphHeight = 240;
const juce::Colour background (0xff102030), gridColour (0xff606060), barColour (0xff00c000), levelLineColour (0xff303030);

/** Puts an editor holding the graph (graphWidth x graphHeight) on the desktop at (0, 0) with
    its frame probe and a user, and waits for its first frames. */
template <typename Shown>
void showOnDesktop (CFreqGraph& graph, Shown& shown)
{
    shown.editor = std::make_unique<GraphEditor> (*shown.processor, holding (graph), graphWidth, graphHeight);
    graph.setNumPoints (graphWidth);
    shown.probe = std::make_unique<tatest::FrameProbe> (*shown.editor->getOglComponent());
    shown.editor->setOpaque (true);
    shown.editor->setTopLeftPosition (0, 0);
    shown.editor->addToDesktop (0);
    shown.editor->setVisible (true);
    shown.editor->startEditorTimer();
    shown.user = std::make_unique<tatest::PeerUser> (*shown.editor);
    EXPECT_TRUE (shown.probe->waitForFrames (3));
}

/** The bar graph, recording right-button clicks. */
class ShownBarGraph : public tatest::SpectrumBarGraph
{
public:
    void handleClick (const juce::MouseEvent&, float frequency) override     { clickedFrequency = frequency; ++clicks; }

    float clickedFrequency = 0.0f;
    int clicks = 0;
};

/** A test product at the given sample rate, an editor whose only control is a 400 x 240 bar
    graph (20 Hz .. 20 kHz within 10 Hz .. 24 kHz, -100 .. 0 dB, the frequency strip the 10 px
    from y 228, the level strip the 35 px at the left), on the desktop at (0, 0), and a user. */
struct ShownGraph
{
    explicit ShownGraph (double sampleRate = 48000.0)
        : processor (tatest::makeTestProcessor (2, sampleRate, 512, juce::AudioProcessor::wrapperType_VST3, false))
    {
        ta_test::parkPointerAwayFromWindows();
        auto& g = graph;
        g.backgroundColour = background;
        g.levelLineColour = levelLineColour;
        g.m_gridColour = gridColour;
        g.setFrequencyLimits (10.0f, 24000.0f, 20.0f, 20000.0f);
        g.setLevelLimits (-140.0f, 20.0f, -100.0f, 0.0f);
        g.m_freqMinParam = TestParam::LevelA;
        g.m_freqMaxParam = TestParam::LevelB;
        g.m_levelBottomParam = TestParam::ToggleA;
        g.m_levelTopParam = TestParam::ToggleB;
        g.getGraphDisplayInfo (0)->m_colours[0] = barColour;

        showOnDesktop (graph, *this);
    }

    ~ShownGraph()
    {
        user.reset();
        probe.reset();
        editor.reset();
    }

    float value (int index) const   { return processor->getParamRecord (index).value.load(); }
    float fmin() const              { return graph.m_freqMin.load(); }
    float fmax() const              { return graph.m_freqMax.load(); }

    tatest::TestProcessorPtr processor;
    ShownBarGraph graph;
    std::unique_ptr<GraphEditor> editor;
    std::unique_ptr<tatest::FrameProbe> probe;
    std::unique_ptr<tatest::PeerUser> user;
};

/** The range one drag step at the same x gives (the zoom is about the pointer's frequency,
    which stays where it is). */
std::pair<double, double> zoomedAbout (double fmin, double fmax, int x, double zoom)
{
    const double c = std::log (fmin), e = std::log (fmax), r = (e - c) * x / graphWidth + c;
    return { std::exp ((c - r) * zoom + r), std::exp ((e - r) * zoom + r) };
}

/** Every grid record lies where the graph's current axis puts its frequency. */
void expectGridOfRange (ShownGraph& s)
{
    const auto lines = s.graph.getFrequencyGridLines();
    ASSERT_GT (lines.size(), 5u);
    const auto axis = s.graph.getPlotAxis();
    for (const auto& l : lines)
    {
        EXPECT_GE (l.frequency, axis.freqMin);
        EXPECT_EQ (l.x, (int) (std::log (l.frequency / axis.freqMin) * axis.pixelsPerLog())) << l.frequency;
    }
    EXPECT_LT (lines.front().frequency, axis.freqMin * 10.0f);
}
} // namespace

//==============================================================================
TEST (GraphDisplay, DragsOnTheFrequencyStripZoomAndPanAndTheGridFollows)
{
    ShownGraph s;
    const juce::Point<float> strip (200.0f, 232.0f);

    // Over the strip: the frequency strip's mode and the four-way cursor; the readout shows the
    // frequency under the pointer.
    s.user->move (strip);
    EXPECT_EQ (s.graph.m_mouseMode.load(), 1);
    EXPECT_EQ (s.graph.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor));
    EXPECT_EQ (s.graph.getHoverText(), s.graph.frequencyText (s.graph.getPlotAxis().frequencyAt (200.0f)));

    // 30 pixels down, a pixel at a time: the range widens by e^0.3 about the frequency at x 200.
    s.graph.setFrequencyRange (100.0f, 5000.0f);
    s.user->press (strip);
    EXPECT_EQ (s.graph.m_mouseMode.load(), 3);
    for (int step = 1; step <= 30; ++step)
        s.user->dragTo (strip.translated (0.0f, (float) step));
    const auto widened = zoomedAbout (100.0, 5000.0, 200, std::exp (0.3));
    EXPECT_NEAR (s.fmin(), widened.first, widened.first * 1.0e-3);
    EXPECT_NEAR (s.fmax(), widened.second, widened.second * 1.0e-3);
    EXPECT_NEAR (s.value (TestParam::LevelA), (s.fmin() - 20.0f) / 21980.0f, 1.0e-6f);
    EXPECT_NEAR (s.value (TestParam::LevelB), (s.fmax() - 20.0f) / 21980.0f, 1.0e-6f);

    // Far out the limits hold.
    for (int step = 31; step <= 200; step += 10)
        s.user->dragTo (strip.translated (0.0f, (float) step));
    EXPECT_EQ (s.fmin(), 10.0f);
    EXPECT_EQ (s.fmax(), 24000.0f);
    s.user->dragTo (strip.translated (0.0f, 30.0f));   // a long way back up

    // 40 pixels to the right pans down by a tenth of the range's logarithm.
    const double logSpan = std::log (s.fmax() / s.fmin());
    const float beforeMin = s.fmin(), beforeMax = s.fmax();
    s.user->dragTo (strip.translated (40.0f, 30.0f));
    EXPECT_NEAR (s.fmin(), beforeMin * std::exp (-0.1 * logSpan), beforeMin * 1.0e-3);
    EXPECT_NEAR (s.fmax(), beforeMax * std::exp (-0.1 * logSpan), beforeMax * 1.0e-3);
    s.user->release (strip.translated (40.0f, 30.0f));

    // The next frames draw the grid of the new range.
    ASSERT_TRUE (s.probe->waitForFrames (3));
    expectGridOfRange (s);

    // With shift, 100 pixels up narrow by e^-0.1 only.
    const float midMin = s.fmin(), midMax = s.fmax();
    s.user->press (strip, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    for (int step = 1; step <= 100; ++step)
        s.user->dragTo (strip.translated (0.0f, (float) -step), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    s.user->release (strip.translated (0.0f, -100.0f));
    const auto narrowed = zoomedAbout (midMin, midMax, 200, std::exp (-0.1));
    EXPECT_NEAR (s.fmin(), narrowed.first, narrowed.first * 2.0e-3);
    EXPECT_NEAR (s.fmax(), narrowed.second, narrowed.second * 2.0e-3);

    // Ctrl-click restores the defaults (and starts a drag that an unmoved pointer leaves alone).
    s.user->click (strip, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (s.fmin(), 20.0f);
    EXPECT_EQ (s.fmax(), 20000.0f);
    EXPECT_FLOAT_EQ (s.value (TestParam::LevelA), 0.0f);
    ASSERT_TRUE (s.probe->waitForFrames (3));
    expectGridOfRange (s);
    EXPECT_EQ (s.graph.getFrequencyGridLines().back().frequency, 10000.0f);

    // Leaving the graph ends the strip's mode and empties the readout.
    s.user->move ({ 200.0f, 100.0f });
    EXPECT_EQ (s.graph.m_mouseMode.load(), 0);
    s.editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -50.0f, -50.0f }, {},
                                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                           juce::Time::currentTimeMillis() + 100000);
    EXPECT_TRUE (waitUntil ([&] { return s.graph.getHoverText().isEmpty(); }));
}

TEST (GraphDisplay, ZoomAnchorsMoveOnlyTheEndUnderThePointer)
{
    ShownGraph s;
    s.graph.m_zoomAnchorsEnabled = true;

    // The left quarter of the strip moves only the low end, the right quarter only the high end.
    struct Case { float x; bool lowMoves, highMoves; };
    const Case cases[] = { { 50.0f, true, false }, { 350.0f, false, true }, { 200.0f, true, true } };
    for (const auto& c : cases)
    {
        s.graph.setFrequencyRange (20.0f, 20000.0f);   // with the last anchor; then both again
        s.graph.m_zoomAnchor = 1;
        s.graph.setFrequencyRange (20.0f, 20000.0f);
        s.user->move ({ c.x, 232.0f });
        s.user->press ({ c.x, 232.0f });
        for (int step = 1; step <= 20; ++step)
            s.user->dragTo ({ c.x, 232.0f + (float) step });
        s.user->release ({ c.x, 252.0f });
        EXPECT_EQ (s.fmin() != 20.0f, c.lowMoves) << c.x;
        EXPECT_EQ (s.fmax() != 20000.0f, c.highMoves) << c.x;
    }
}

TEST (GraphDisplay, DragsOnTheLevelStripAndCtrlClickRestoreTheLevels)
{
    ShownGraph s;
    const juce::Point<float> strip (10.0f, 120.0f);    // -50 dB at y 120 of 240
    s.user->move (strip);
    EXPECT_EQ (s.graph.m_mouseMode.load(), 2);

    // 10 pixels right narrow by e^-0.1 about -50 dB.
    s.user->press (strip);
    EXPECT_EQ (s.graph.m_mouseMode.load(), 4);
    for (int step = 1; step <= 10; ++step)
        s.user->dragTo (strip.translated ((float) step, 0.0f));
    s.user->release (strip.translated (10.0f, 0.0f));
    EXPECT_NEAR (s.graph.m_levelTop.load(), -50.0f + 50.0f * std::exp (-0.1f), 1.0e-3f);
    EXPECT_NEAR (s.graph.m_levelBottom.load(), -50.0f - 50.0f * std::exp (-0.1f), 1.0e-3f);
    EXPECT_NEAR (s.value (TestParam::ToggleA), (s.graph.m_levelBottom.load() + 100.0f) / 100.0f, 1.0e-6f);
    EXPECT_NEAR (s.value (TestParam::ToggleB), (s.graph.m_levelTop.load() + 100.0f) / 100.0f, 1.0e-6f);

    // Far left: the limits hold.
    s.user->press (strip);
    for (int step = 10; step <= 300; step += 10)
        s.user->dragTo (strip.translated ((float) -step, 0.0f));
    s.user->release (strip.translated (-300.0f, 0.0f));
    EXPECT_EQ (s.graph.m_levelTop.load(), 20.0f);
    EXPECT_EQ (s.graph.m_levelBottom.load(), -140.0f);

    // The level grid of the next frames follows.
    ASSERT_TRUE (s.probe->waitForFrames (3));
    auto lines = s.graph.getLevelGridLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_LT (lines.front().level, s.graph.m_levelTop.load());

    // Ctrl-click restores the default levels and starts a level drag.
    s.user->press (strip, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (s.graph.m_levelTop.load(), 0.0f);
    EXPECT_EQ (s.graph.m_levelBottom.load(), -100.0f);
    EXPECT_EQ (s.graph.m_mouseMode.load(), 4);
    s.user->release (strip);
    ASSERT_TRUE (s.probe->waitForFrames (3));
    lines = s.graph.getLevelGridLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front().level, -10.0f);
    EXPECT_EQ (lines.front().y, 24);

    // Without interactive axes the strips are plot like the rest: a drag there changes no level
    // (though the last move over the strip left its mode).
    s.user->move (strip);
    s.graph.m_axesInteractive = false;
    s.user->press (strip);
    EXPECT_EQ (s.graph.m_mouseMode.load(), 0);
    s.user->dragTo (strip.translated (-30.0f, 0.0f));
    s.user->release (strip.translated (-30.0f, 0.0f));
    EXPECT_EQ (s.graph.m_levelTop.load(), 0.0f);
    EXPECT_EQ (s.graph.m_levelBottom.load(), -100.0f);
}

TEST (GraphDisplay, PressesOnThePlotStartTheRecordsAfreshAndTheRightButtonNamesTheNearestNote)
{
    ShownGraph s;
    s.graph.m_averaging = true;
    s.graph.setDispInfoObserver (0, 0, observerShowing (1, 4096, [] (int, int) { return 1.0; }));
    auto averaged = [&] {
        const juce::ScopedLock lock (s.graph.m_lock);
        return s.graph.getDispInfo (0)->m_averageCount;
    };

    // Every frame adds to the average (frames asked for here: the spectrum holds still, so the
    // graph soon asks for none itself); a press on the plot starts it again.
    ASSERT_TRUE (waitUntil ([&] { s.graph.requestFrame(); return averaged() > 50; }));
    const int before = averaged();
    s.user->click ({ 200.0f, 100.0f });
    EXPECT_LT (averaged(), before);

    // The right button: the nearest note's frequency in the note scale.
    s.graph.m_frequencyScale = CFreqGraph::noteScale;
    const int x440 = (int) (std::log (445.0 / 20.0) * graphWidth / std::log (1000.0));
    s.user->rightClick ({ (float) x440, 100.0f });
    EXPECT_EQ (s.graph.clicks, 1);
    EXPECT_NEAR (s.graph.clickedFrequency, 440.0f, 0.01f);
}

TEST (GraphDisplay, AGraphFedWithAKnownSpectrumShowsItsBarsGridAndTheRegionAboveHalfTheSampleRate)
{
    // 32 kHz: half the sample rate (16 kHz) lies inside the range; from its column on the
    // background is paler.
    ShownGraph s (32000.0);
    auto observer = observerShowing (1, 4096, [] (int, int k) {
        if (k >= 380 && k <= 388)      // about 3 kHz at 0 dB: full-height bars
            return 1.0;
        if (k >= 58 && k <= 70)        // 453 .. 547 Hz at -40 dB: bars up to 60 % of the height
            return 1.0e-4;
        return 1.0e-14;                // -140 dB: below the range, nothing
    });
    s.graph.setDispInfoObserver (0, 0, observer);
    const auto image = s.probe->capture (3);
    ASSERT_TRUE (image.isValid());

    auto columnOf = [] (double f) { return (int) (std::log (f / 20.0) * graphWidth / std::log (1000.0)); };
    const int x3k = columnOf (3000.0), x520 = columnOf (520.0), x1k = columnOf (1000.0);
    const int xn = columnOf (16000.0);

    // Bars: full height at 3 kHz, 60 % (144 of 240 px) about 520 Hz.
    EXPECT_TRUE (pixelIs (image, x3k, 5, barColour.getARGB()));
    EXPECT_TRUE (pixelIs (image, x3k, 200, barColour.getARGB()));
    EXPECT_TRUE (pixelIs (image, x520, 96 + 3, barColour.getARGB()));
    EXPECT_TRUE (pixelIs (image, x520, 96 - 3, background.getARGB()));

    // The background, a decade line at 1 kHz, a level line at -50 dB (drawn two pixels above
    // its row, 120).
    EXPECT_TRUE (pixelIs (image, 60, 60, background.getARGB()));
    EXPECT_TRUE (pixelIs (image, x1k, 60, gridColour.getARGB()));
    EXPECT_TRUE (pixelIs (image, 60, 118, levelLineColour.getARGB()));

    // Above 16 kHz: the background blended with its brighter self at alpha 0.2.
    const auto paler = background.brighter (0.5f);
    const auto blended = juce::Colour::fromRGB ((juce::uint8) juce::roundToInt (background.getRed() * 0.8f + paler.getRed() * 0.2f),
                                                (juce::uint8) juce::roundToInt (background.getGreen() * 0.8f + paler.getGreen() * 0.2f),
                                                (juce::uint8) juce::roundToInt (background.getBlue() * 0.8f + paler.getBlue() * 0.2f));
    EXPECT_TRUE (pixelIs (image, xn + 3, 60, blended.getARGB(), 2));
    EXPECT_TRUE (pixelIs (image, xn - 3, 60, background.getARGB()));
    EXPECT_EQ (s.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
}

//==============================================================================
namespace
{
const juce::Colour first (0xff00ff00), second (0xffff0000);

/** A drawn graph on an editor on the desktop, its record 0 coloured green (first channel) and
    red (second), markers bound to the test product's parameters (switch SwitchA, frequency
    LevelA, levels ToggleA and ToggleB). */
template <typename Graph>
struct ShownDrawnGraph
{
    ShownDrawnGraph()
    {
        ta_test::parkPointerAwayFromWindows();
        graph.ensureNumDispInfos (1);
        graph.m_averaging = true;       // the first fetch shows the spectrum itself
        graph.m_backgroundColour = background;
        graph.m_gridColour = gridColour;
        auto& record = *graph.getGraphDisplayInfo (0);
        for (int k = 0; k < 2; ++k)
            record.m_colours[k] = record.m_outlineColours[k] = k == 0 ? first : second;
        const int markers[] = { TestParam::SwitchA, TestParam::LevelA, TestParam::ToggleA, TestParam::ToggleB };
        for (int k = 0; k < 4; ++k)
            graph.m_markerParams[k] = markers[k];
        showOnDesktop (graph, *this);
    }

    ~ShownDrawnGraph()
    {
        user.reset();
        probe.reset();
        editor.reset();
    }

    float value (int index) const   { return processor->getParamRecord (index).value.load(); }

    tatest::TestProcessorPtr processor { tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false) };
    Graph graph;
    std::unique_ptr<GraphEditor> editor;
    std::unique_ptr<tatest::FrameProbe> probe;
    std::unique_ptr<tatest::PeerUser> user;
};

/** Pixels of the area that are mostly the colour's primary (green or red). */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, bool green)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const int main = green ? p.getGreen() : p.getRed(), other = green ? p.getRed() : p.getGreen();
            count += main > 100 && other < 80 ? 1 : 0;
        }
    return count;
}
} // namespace

TEST (GraphDisplay, DrawnGraphsShowKnownChannels)
{
    // Columns 280 .. 320 (about 3 kHz) away from the decade lines.
    const int x0 = 282, columns = 16;
    {
        // Composite, the first channel at magnitude 1 as a curve: one row of green at the
        // level map's height (98 of 237 px above the bottom), nothing above it.
        ShownDrawnGraph<CCompositeGraph> s;
        s.graph.m_showLevelGrid = false;
        s.graph.getGraphDisplayInfo (0)->m_filled = false;
        s.graph.setDispInfoObserver (0, 0, observerOfPair (1.0, 4.0));
        const auto image = s.probe->capture (3);
        ASSERT_TRUE (image.isValid());
        const int y = 240 - (int) (GraphLevelMap::forRange (0.0f, -100.0f, 118.5f, 237.0f).pixelOf (1.0f)) ;
        EXPECT_GE (countPixels (image, { x0, y - 2, columns, 4 }, true), columns);
        EXPECT_EQ (countPixels (image, { x0, 0, columns, y - 3 }, true), 0);
        EXPECT_EQ (countPixels (image, { x0, y + 3, columns, 30 }, true), 0);
        EXPECT_TRUE (pixelIs (image, x0, 40, background.getARGB()));
        EXPECT_EQ (s.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
    }
    {
        // Stereo, the second channel silent: green bars from the centre line (120) up by the
        // level map's height of 100 (75 px), none below the centre line.
        ShownDrawnGraph<CStereoGraph> s;
        s.graph.setDispInfoObserver (0, 0, observerOfPair (100.0, 0.0));
        const auto image = s.probe->capture (3);
        ASSERT_TRUE (image.isValid());
        const float up = GraphLevelMap::forRange (0.0f, -100.0f, 118.0f, 118.0f).pixelOf (100.0f);
        ASSERT_GT (up, 60.0f);
        const int top = (int) (120.0f - up);
        EXPECT_GE (countPixels (image, { x0, top + 3, columns, 110 - top }, true), columns * (110 - top) * 9 / 10);
        EXPECT_EQ (countPixels (image, { x0, 0, columns, top - 3 }, true), 0);
        EXPECT_EQ (countPixels (image, { x0, 124, columns, 100 }, true), 0);
        EXPECT_EQ (s.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
    }
    struct CorrelationCase { const char* what; double right; bool green; juce::Rectangle<int> bars, empty; };
    const CorrelationCase correlations[] = {
        { "identical: green up from the centre", 1.0, true, { x0, 10, columns, 100 }, { x0, 124, columns, 110 } },
        { "inverted: red down from the centre", -1.0, false, { x0, 124, columns, 40 }, { x0, 0, columns, 116 } },
    };
    for (const auto& c : correlations)
    {
        ShownDrawnGraph<CCorrelationByFrequencyGraph> s;
        s.graph.setDispInfoObserver (0, 0, observerOfPair (1.0, c.right));
        ASSERT_TRUE (s.probe->waitForFrames (10));      // smoothing on its way to 1
        const auto image = s.probe->capture (3);
        ASSERT_TRUE (image.isValid());
        EXPECT_GE (countPixels (image, c.bars, c.green), c.bars.getWidth() * c.bars.getHeight() * 9 / 10) << c.what;
        EXPECT_EQ (countPixels (image, c.empty, ! c.green) + countPixels (image, c.empty, c.green), 0) << c.what;
        EXPECT_EQ (s.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR) << c.what;
    }
}

TEST (GraphDisplay, RightClicksSetTheMarkersAndTheReadoutNamesTheSide)
{
    const float x = 200.0f;
    {
        // Composite: the clicked frequency and level (a quarter down: -25 dB) for both levels.
        ShownDrawnGraph<CCompositeGraph> s;
        const float f = s.graph.getComponentAxis().frequencyAt (x);
        s.user->rightClick ({ x, 60.0f });
        EXPECT_NEAR (s.value (TestParam::LevelA), (f - 20.0f) / 21980.0f, 1.0e-6f);
        EXPECT_FLOAT_EQ (s.value (TestParam::ToggleA), 0.75f);
        EXPECT_FLOAT_EQ (s.value (TestParam::ToggleB), 0.75f);
        EXPECT_FLOAT_EQ (s.value (TestParam::SwitchA), 1.0f);
    }
    {
        // Stereo: the clicked half's level (-25 dB, a quarter of the way from the outer edge
        // to the centre line), the other at the bottom of the parameter.
        ShownDrawnGraph<CStereoGraph> s;
        struct Case { float y; float a, b; const char* side; };
        const Case cases[] = { { 60.0f, 0.75f, 0.0f, "L" }, { 180.0f, 0.0f, 0.75f, "R" } };
        for (const auto& c : cases)
        {
            s.user->rightClick ({ x, c.y });
            EXPECT_FLOAT_EQ (s.value (TestParam::ToggleA), c.a) << c.y;
            EXPECT_FLOAT_EQ (s.value (TestParam::ToggleB), c.b) << c.y;
            s.user->move ({ x + 5.0f, c.y });      // (a move to where the click was is no move)
            EXPECT_TRUE (s.graph.getHoverText().endsWith (juce::String ("-25.0dB ") + c.side)) << s.graph.getHoverText();
        }

        // Without marker parameters a click changes nothing.
        for (auto& index : s.graph.m_markerParams)
            index = CFreqGraph::noParameter;
        s.user->rightClick ({ x, 60.0f });
        EXPECT_FLOAT_EQ (s.value (TestParam::ToggleA), 0.0f);
        EXPECT_FLOAT_EQ (s.value (TestParam::ToggleB), 0.75f);
    }
}

//==============================================================================
TEST (GraphDisplay, StressSeveralEditorsRenderGraphsWhileTheirTextsAreUsedOnOtherThreads)
{
    // Three editors on the desktop draw their graphs (labels, readouts) on the render thread;
    // the message thread moves the pointer over them (readouts), drags their strips and sets
    // scales, ranges and levels; a worker feeds their observers and asks every graph for
    // frequency texts, readouts and grid records.
    std::vector<std::unique_ptr<ShownGraph>> shown;
    std::vector<Observer::Ptr> observers;
    for (int i = 0; i < 3; ++i)
    {
        shown.push_back (std::make_unique<ShownGraph>());
        observers.push_back (observerShowing (1, 4096, [i] (int, int k) { return (double) ((k + i) % 7) * 0.01; }));
        shown.back()->graph.setDispInfoObserver (0, 0, observers.back());
    }

    std::atomic<bool> running { true };
    std::thread worker ([&] {
        juce::Random random (3);
        juce::int64 texts = 0;
        while (running.load())
        {
            for (size_t i = 0; i < shown.size(); ++i)
            {
                auto& g = shown[i]->graph;
                texts += g.frequencyText (random.nextFloat() * 20000.0f).length();
                texts += g.getHoverText().length();
                texts += (juce::int64) g.getFrequencyGridLines().size();
                showSpectrum (*observers[i], [&] (int, int k) { return (double) (k % 5) * random.nextDouble(); });
            }
        }
        EXPECT_GT (texts, 0);
    });

    juce::Random random (7);
    auto& surface = *shown[0]->editor->getOglComponent();
    const auto startFrames = surface.getNumRenderedFrames();
    int changes = 0;
    while (surface.getNumRenderedFrames() < startFrames + 150 && changes < 100000)
    {
        auto& s = *shown[(size_t) random.nextInt ((int) shown.size())];
        const float x = (float) random.nextInt (graphWidth), y = (float) random.nextInt (graphHeight);
        switch (random.nextInt (6))
        {
            case 0:  s.user->move ({ x, y }); break;
            case 1:
                s.user->press ({ x, 232.0f });
                s.user->dragTo ({ x + 3.0f, 236.0f });
                s.user->release ({ x + 3.0f, 236.0f });
                break;
            case 2:  s.graph.m_frequencyScale = random.nextBool() ? CFreqGraph::noteScale : 0; break;
            case 3:  s.graph.setFrequencyRange (20.0f + (float) random.nextInt (200), 20000.0f - (float) random.nextInt (5000)); break;
            case 4:  s.graph.setLevelRange (-100.0f + (float) random.nextInt (40), (float) -random.nextInt (20), true); break;
            default: s.graph.m_bandRatio = random.nextBool() ? 0.0f : -1.0f; s.graph.m_frequencyScale = 5; break;
        }
        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    running = false;
    worker.join();

    EXPECT_GE (surface.getNumRenderedFrames(), startFrames + 150);
    for (auto& s : shown)
        EXPECT_EQ (s->probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
}

TEST (GraphDisplay, StressDrawnGraphsChangeWhileTheyRender)
{
    // The three drawn graphs render on their editors while the message thread changes their
    // modes, references, ranges, fills and sizes and moves and clicks over them (readouts,
    // markers), and a worker feeds their observers and reads their readouts.
    ShownDrawnGraph<CCompositeGraph> composite;
    ShownDrawnGraph<CStereoGraph> stereo;
    ShownDrawnGraph<CCorrelationByFrequencyGraph> correlation;
    CFreqSpectrumGraph* graphs[] = { &composite.graph, &stereo.graph, &correlation.graph };
    tatest::PeerUser* users[] = { composite.user.get(), stereo.user.get(), correlation.user.get() };
    TaOglComponent* surfaces[] = { composite.editor->getOglComponent(), stereo.editor->getOglComponent(),
                                   correlation.editor->getOglComponent() };
    std::vector<Observer::Ptr> observers;
    for (auto* g : graphs)
    {
        observers.push_back (observerOfPair (1.0, -1.0));
        g->setDispInfoObserver (0, 0, observers.back());
        g->setDispInfoObserver (0, 1, observerOfPair (50.0, 10.0));
    }

    std::atomic<bool> running { true };
    std::thread worker ([&] {
        juce::Random random (5);
        juce::int64 texts = 0;
        while (running.load())
            for (size_t i = 0; i < observers.size(); ++i)
            {
                showPair (*observers[i], random.nextDouble() * 200.0, (random.nextDouble() - 0.5) * 400.0);
                texts += graphs[i]->getHoverText().length();
            }
        EXPECT_GE (texts, 0);
    });

    juce::Random random (11);
    auto& surface = *composite.editor->getOglComponent();
    const auto startFrames = surface.getNumRenderedFrames();
    int changes = 0;
    while (surface.getNumRenderedFrames() < startFrames + 150 && changes < 100000)
    {
        const int which = random.nextInt (3);
        auto& g = *graphs[which];
        auto& record = *g.getGraphDisplayInfo (0);
        const float x = (float) random.nextInt (graphWidth), y = (float) random.nextInt (graphHeight);
        switch (random.nextInt (9))
        {
            case 0:  users[which]->move ({ x, y }); break;
            case 1:  users[which]->rightClick ({ x, y }); break;
            case 2:  composite.graph.m_displayMode = random.nextInt (10); break;
            case 3:  g.m_referenceShown = random.nextBool(); g.m_referenceLive = random.nextBool(); stereo.graph.m_referenceDifference = random.nextBool(); break;
            case 4:  g.captureReference (random.nextBool()); break;
            case 5:  g.setFrequencyRange (20.0f + (float) random.nextInt (200), 20000.0f - (float) random.nextInt (5000)); break;
            case 6:  record.m_colourMode = random.nextInt (8); record.m_filled = random.nextBool(); g.m_showPeaks = random.nextBool(); break;
            case 7:  g.m_bandRatio = random.nextBool() ? 0.0f : 1.26f; g.setLegacyMode (random.nextBool()); break;
            default:
            {
                // Bounds change under the surface's render lock, as editors change them.
                const juce::ScopedLock lock (surfaces[which]->m_renderLock);
                g.setSize (graphWidth - random.nextInt (100), graphHeight - random.nextInt (100));
                break;
            }
        }
        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    running = false;
    worker.join();

    EXPECT_GE (surface.getNumRenderedFrames(), startFrames + 150);
    for (auto* probe : { composite.probe.get(), stereo.probe.get(), correlation.probe.get() })
        EXPECT_EQ (probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
}
