// The surround displays as GL call streams (recorder, no context): the disc, rings and spokes,
// the speaker layout a processor's routing selects for every speaker format, a frame's particles
// and trail buffer, and the variants' grid, labels, fixed disc, links, dots and mask.
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundElevationDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundMaskImage.h"
#include "ta_juce_helpers/analysis/surround/SurroundPanelDisplay.h"
#include "ta_juce_helpers/opengl/OglTestSupport.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include "support/TestProcessor.h"

#include <cmath>
#include <thread>

using namespace juce::gl;
using Calls = std::vector<juce::String>;

namespace
{
/** The test product with a routing of the test's choosing. */
class RoutedProcessor : public TestProcessor
{
public:
    // Drives the surround displays through the OpenGL calls they make, with no GL context: the
    // fixture's ScopedDispatch sends every call into a TaOglGLRecorder as a text line, and blocks
    // and count read those lines back. Each test adds a display to a test editor, calls one
    // drawing method or paintOgl, and removes the display again. Spectra reach a display through
    // observerWith's observer, and RoutedProcessor reports a test-chosen speaker format and
    // records each query. The stress test paints on a second thread, with its own recorder, while
    // settings change.
    int updateRouting (int numChannels) override
    {
        // Records the count the display asked with and how often it asked, so tests can tell when
        // the routing was skipped.
        lastRequest = numChannels;
        ++calls;
        return routing;
    }

    // The format id to return, set by each test before it triggers a layout change.
    int routing = kSpeakerFormatUnset;
    int lastRequest = 0;
    int calls = 0;
};

/** A test editor whose processor is the routed one. */
class RoutedEditor : public TestOglEditor
{
public:
    RoutedEditor() : TestOglEditor (300, 200) {}
    // setSpeakerLayout on a display in this editor reaches updateRouting through this processor,
    // as the calls counter shows.
    TaJuceProcessorBase* getProcessor() noexcept override   { return &processor; }
    RoutedProcessor processor;
};

struct SurroundStreams : public ::testing::Test
{
    // recorder is declared before route, so it is fully built before route starts dispatching to
    // it.
    SurroundStreams() : route (recorder) {}

    /** The vertices of every glBegin .. glEnd block of one mode, as (x, y) pairs. */
    std::vector<std::vector<juce::Point<float>>> blocks (const juce::String& mode) const
    {
        std::vector<std::vector<juce::Point<float>>> result;
        bool inside = false;
        for (const auto& line : recorder.getCalls())
        {
            // A glBegin of any other mode ends the capture, so vertices of other primitive types
            // never enter the result.
            if (line == "glBegin " + mode)                      { inside = true; result.emplace_back(); }
            else if (line.startsWith ("glBegin"))                 inside = false;
            else if (line == "glEnd")                             inside = false;
            else if (inside && line.startsWith ("glVertex2"))
            {
                // Splits "glVertex2f x y" on spaces, so token 1 is x and token 2 is y.
                const auto parts = juce::StringArray::fromTokens (line, " ", "");
                result.back().push_back ({ parts[1].getFloatValue(), parts[2].getFloatValue() });
            }
        }
        return result;
    }

    int count (const juce::String& line) const
    {
        const auto& calls = recorder.getCalls();
        // Matches whole lines only, so arguments must be written exactly as the recorder formats
        // them.
        return (int) std::count (calls.begin(), calls.end(), line);
    }

    TaOglGLRecorder recorder;
    TaOglGL::ScopedDispatch route;
};

/** A complex observer that holds one published spectrum: the given energy in the given bins of
    the given channels (re = sqrt (energy), im = 0). */
TaJuceObserverFrequencyDomainComplex::Ptr observerWith (int numChannels, int fftSize,
                                                         std::initializer_list<std::tuple<int, int, double>> bins)
{
    TaJuceObserverFrequencyDomainComplex::Ptr observer (new TaJuceObserverFrequencyDomainComplex (numChannels, fftSize));
    FreqDataStore<ComplexType<double>>::Ptr spectrum (new FreqDataStore<ComplexType<double>> (numChannels, fftSize));
    // Writes re = sqrt (energy) and im = 0, so the squared magnitude equals the given energy.
    for (auto [channel, bin, energy] : bins)
        spectrum->getChannelPointer (channel)[bin] = { std::sqrt (energy), 0.0 };
    // After publishing, this spectrum is what the display reads on its next paintOgl.
    observer->observeSpectrum (spectrum);
    return observer;
}
} // namespace

//==============================================================================
TEST_F (SurroundStreams, TheDiscHasFourRingsAndOneSpokePerSpeaker)
{
    TestOglEditor editor (300, 200);
    FenwispDynamicDisplay display;
    display.setBounds (0, 0, 200, 100);
    editor.addDrawnChild (display);
    display.setLineColour (juce::Colour (0xff102030));
    display.setSpeakerLayout (6);          // "Film": -120, -30, 0, 30, 120
    display.setSkipSpeaker (5);            // slot 5: 0 degrees
    recorder.clear();
    display.drawBackground();

    // 200 x 100: centre (100, 50), radius 50.5; the last rim point closes the circle.
    const auto fans = blocks ("GL_TRIANGLE_FAN");
    ASSERT_EQ (fans.size(), 1u);
    // Both the first and the 151st vertex sit at the top of the rim, (100, -0.5); the fan starts
    // on the rim and returns to it.
    ASSERT_EQ (fans[0].size(), 151u);
    EXPECT_NEAR (fans[0][0].x, 100.0f, 1e-3f);
    EXPECT_NEAR (fans[0][0].y, 50.0f - 50.5f, 1e-3f);
    EXPECT_NEAR (fans[0][150].x, 100.0f, 1e-2f);
    EXPECT_NEAR (fans[0][150].y, 50.0f - 50.5f, 1e-3f);
    EXPECT_NEAR (fans[0][75].y, 50.0f + 50.5f, 1e-3f) << "the y limit (width - 1) does not bind here";

    const auto rings = blocks ("GL_LINE_STRIP");
    ASSERT_EQ (rings.size(), 4u);
    // The four rings lie at 1, 3/4, 1/2 and 1/4 of the radius 50.5.
    const float radii[] = { 50.5f, 37.875f, 25.25f, 12.625f };
    for (size_t r = 0; r < 4; ++r)
    {
        ASSERT_EQ (rings[r].size(), 151u);
        EXPECT_NEAR (rings[r][0].y, 50.0f - radii[r], 1e-3f) << r;
    }
    // The line colour 0x102030 is 16, 32, 48, and it is set once for both rings and spokes.
    EXPECT_EQ (count ("glColor4ub 16 32 48 255"), 1) << "rings and spokes in the line colour";

    const auto spokes = blocks ("GL_LINES");
    ASSERT_EQ (spokes.size(), 1u);
    const float degrees[] = { -120, -30, 30, 120 };      // slot 5 skipped, the wrap entry draws none
    // Four spokes of two vertices each.
    ASSERT_EQ (spokes[0].size(), 8u);
    for (size_t s = 0; s < 4; ++s)
    {
        const float a = degrees[s] * juce::MathConstants<float>::pi / 180.0f;
        // Each spoke runs from the centre to the rim at its slot's angle.
        EXPECT_EQ (spokes[0][2 * s], juce::Point<float> (100.0f, 50.0f));
        EXPECT_NEAR (spokes[0][2 * s + 1].x, 100.0f + std::sin (a) * 50.5f, 1e-3f) << s;
        EXPECT_NEAR (spokes[0][2 * s + 1].y, 50.0f - std::cos (a) * 50.5f, 1e-3f) << s;
    }
    // Detaches the display so that the surface holds no pointer to it once the locals are
    // destroyed.
    editor.m_surface.removeChildComponent (&display);
}

TEST_F (SurroundStreams, GeometryFollowsTheShorterSide)
{
    struct Case { int w, h; float cx, cy, radius, maxY; };
    // Centre x is half the width, and the radius is half the shorter side plus 0.5; every case
    // fits maxY = longer side - 1. In the 100 x 100 case, centre y moves from 50 to 50.5, so the
    // disc's top lies at 0.
    const Case cases[] = {
        { 200, 100, 100, 50, 50.5f, 199 },
        { 60, 100, 30, 50, 30.5f, 99 },
        { 100, 100, 50, 50.5f, 50.5f, 99 },         // square: the centre moves down to the radius
        { 100, 101, 50, 50.5f, 50.5f, 100 },
    };
    TestOglEditor editor (300, 200);
    FenwispDynamicDisplay display;
    for (const auto& c : cases)
    {
        display.setBounds (0, 0, c.w, c.h);
        // The geometry members are atomics, read here with load.
        EXPECT_EQ (display.m_centreX.load(), c.cx) << c.w << "x" << c.h;
        EXPECT_EQ (display.m_centreY.load(), c.cy) << c.w << "x" << c.h;
        EXPECT_EQ (display.m_radius.load(), c.radius) << c.w << "x" << c.h;
        EXPECT_EQ (display.m_maxY.load(), c.maxY) << c.w << "x" << c.h;
    }
    // Uses the last bounds, 100 x 101: the angle pi / 2 points right, so half the radius, 25.25,
    // is added to x 50, and y stays at 50.5.
    EXPECT_EQ (display.getPointOnCircle (juce::MathConstants<float>::halfPi, 0.5f), juce::Point<float> (50.0f + 25.25f, 50.5f));

    // Square: the bottom of the disc is held at the y limit.
    editor.addDrawnChild (display);
    recorder.clear();
    display.drawBackground();
    const auto fans = blocks ("GL_TRIANGLE_FAN");
    ASSERT_EQ (fans.size(), 1u);
    // Centre y 50.5 plus radius 50.5 would reach 101, one past maxY 100, so the lowest fan vertex
    // must be held at 100.
    float lowest = 0.0f;
    for (const auto& p : fans[0])
        lowest = juce::jmax (lowest, p.y);
    EXPECT_EQ (lowest, 100.0f);
    editor.m_surface.removeChildComponent (&display);
}

// The layout of every speaker format of the framework's table, as the owner's processor
// reports it; formats whose channel count lies outside 1 .. 12 change nothing.
TEST_F (SurroundStreams, SpeakerLayoutsForEveryFormatOfTheTable)
{
    RoutedEditor editor;
    FenwispDynamicDisplay display;
    display.setBounds (0, 0, 200, 200);
    editor.addDrawnChild (display);

    for (int id = 0; id < kNumSpeakerFormats; ++id)
    {
        const int n = ta::getSpeakerFormatChannelCount (id);
        SCOPED_TRACE (juce::String (id) + " " + ta::getSpeakerFormatName (id) + ", " + juce::String (n) + " channels");
        // Setting 7 first makes an ignored format visible as numChannels still being 7.
        display.setSpeakerLayout (7);         // a known layout before
        editor.processor.routing = id;
        const int callsBefore = editor.processor.calls;
        display.setSpeakerLayout (n);
        const auto layout = display.getSpeakerLayout();

        if (n < 1 || n > 12)
        {
            EXPECT_EQ (layout.numChannels, 7) << "ignored";
            EXPECT_EQ (editor.processor.calls, callsBefore) << "the routing is not even asked";
            continue;
        }
        // The display asks the routing with -1, not with the channel count.
        EXPECT_EQ (editor.processor.lastRequest, -1);
        EXPECT_EQ (layout.numChannels, n);
        // The slot range centres the speakers, starting at (12 - n) / 2.
        EXPECT_EQ (layout.firstSpeaker, (12 - n) / 2);
        EXPECT_EQ (layout.lastSpeaker, (12 - n) / 2 + n - 1);
        // Formats 17 and 18 map slots to roles through the alternative order table.
        const int* order = (id == 17 || id == 18) ? kSpeakerOrderAlternative : kSpeakerOrder;
        // Stops before lastSpeaker, the wrap slot, which holds the first angle plus 2 pi instead;
        // with one channel, the first angle counts as 0.
        for (int s = layout.firstSpeaker; s < layout.lastSpeaker; ++s)
            EXPECT_EQ (layout.speakerAngles[(size_t) s], getSpeakerAzimuth (order[s], id)) << "slot " << s;
        const float firstAngle = n > 1 ? layout.speakerAngles[(size_t) layout.firstSpeaker] : 0.0f;
        EXPECT_FLOAT_EQ (layout.speakerAngles[(size_t) layout.lastSpeaker], firstAngle + 6.2831855f);

        // The spokes drawn are those of the layout: one per speaker slot.
        recorder.clear();
        display.drawSpeakerLines();
        // n channels give n - 1 slots before the wrap, each drawn as one spoke of two vertices.
        EXPECT_EQ (blocks ("GL_LINES")[0].size(), (size_t) (2 * (n - 1)));
    }
    editor.m_surface.removeChildComponent (&display);
}

TEST_F (SurroundStreams, CountsOutsideOneToTwelveKeepTheLayout)
{
    // An unattached display, set to 8 channels as the layout to keep.
    FenwispDynamicDisplay display;
    display.setSpeakerLayout (8);
    const auto before = display.getSpeakerLayout();
    // Includes INT_MIN and counts just past 12.
    for (int n : { 0, -1, 13, 17, 64, std::numeric_limits<int>::min() })
    {
        display.setSpeakerLayout (n);
        const auto after = display.getSpeakerLayout();
        EXPECT_EQ (after.numChannels, 8) << n;
        EXPECT_EQ (after.speakerAngles, before.speakerAngles) << n;
    }
}

//==============================================================================
// One frame: the disc, the trail buffer darkened and filled with the particles of every bin
// but the first, then added onto the disc.
TEST_F (SurroundStreams, AFrameDrawsSixParticlesPerBinIntoTheTrails)
{
    TestOglEditor editor (300, 200);
    FenwispDynamicDisplay display;
    display.setBounds (0, 0, 200, 100);
    editor.addDrawnChild (display);
    display.setSpeakerLayout (6);

    // Nothing at all without an observer, or with an empty size.
    recorder.clear();
    // Without an observer, paintOgl records no call at all.
    display.paintOgl (0);
    EXPECT_TRUE (recorder.getCalls().empty());

    // Energy in bin 0 (never shown), one channel in bin 3 and two in bin 5 of 9 bins.
    const auto observer = observerWith (6, 16, { { 1, 0, 100.0 }, { 1, 3, 1.0 }, { 0, 5, 10.0 }, { 2, 5, 10.0 } });
    display.setObserver (observer.get());
    // A zero width also records nothing, even with an observer set.
    display.setBounds (0, 0, 0, 100);
    display.paintOgl (0);
    EXPECT_TRUE (recorder.getCalls().empty());

    display.setBounds (0, 0, 200, 100);
    // The fixed seed keeps this frame's particle positions reproducible.
    display.setParticleSeed (5);
    recorder.clear();
    display.paintOgl (0);

    const auto& calls = recorder.getCalls();
    // Returns the index of the first matching line at or after from, or calls.size() when there is
    // none.
    const auto at = [&] (const juce::String& line, size_t from = 0)
    {
        return (size_t) (std::find (calls.begin() + (long) from, calls.end(), line) - calls.begin());
    };
    // fboBound becomes the first bind of a non-zero framebuffer, the trail buffer; the bind of 0
    // found next marks leaving it.
    size_t fboBound = calls.size();
    for (size_t i = 0; i < calls.size() && fboBound == calls.size(); ++i)
        if (calls[i].startsWith ("glBindFramebuffer GL_FRAMEBUFFER ") && calls[i] != "glBindFramebuffer GL_FRAMEBUFFER 0")
            fboBound = i;
    const size_t fboLeft = at ("glBindFramebuffer GL_FRAMEBUFFER 0");
    ASSERT_LT (fboBound, fboLeft);
    ASSERT_LT (fboLeft, calls.size());
    // Black at alpha 20 drawn into the buffer darkens the earlier trails.
    EXPECT_LT (at ("glColor4ub 0 0 0 20", fboBound), fboLeft) << "the trails are darkened inside the buffer";
    EXPECT_LT (at ("glBegin GL_TRIANGLE_FAN"), fboBound) << "the disc comes first";

    // Particles: one textured quad each, inside the buffer: 6 for bin 3, 6 for bin 5.
    int quads = 0;
    // Counts only between binding and leaving the buffer, so the trail buffer's own quad, drawn
    // later, is left out.
    for (size_t i = fboBound; i < fboLeft; ++i)
        quads += calls[i] == "glBegin GL_QUADS" ? 1 : 0;
    EXPECT_EQ (quads, 12) << "six sprites for each of the two bins with energy";

    // The buffer is added onto the disc.
    const size_t blend = at ("glBlendFunc GL_SRC_ALPHA GL_ONE", fboLeft);
    EXPECT_LT (blend, calls.size());
    EXPECT_LT (at ("glBegin GL_QUADS", blend), calls.size());

    // A spectrum of one bin: disc and trails only.
    const auto single = observerWith (6, 0, {});
    display.setObserver (single.get());
    recorder.clear();
    display.paintOgl (0);
    int sprites = 0;
    for (const auto& line : recorder.getCalls())
        sprites += line == "glTexCoord2f 0 0" ? 1 : 0;
    // A count of 1 means no sprite was drawn besides the trail buffer's quad.
    EXPECT_EQ (sprites, 1) << "only the trail buffer's quad";

    // observer was declared after display and is destroyed first, so the display must drop its raw
    // pointer before the test ends.
    display.setObserver (nullptr);
    editor.m_surface.removeChildComponent (&display);
}

TEST_F (SurroundStreams, TheContextClosingDeletesTheTrailBuffer)
{
    TestOglEditor editor (300, 200);
    FenwispDynamicDisplay display;
    display.setBounds (0, 0, 50, 50);
    editor.addDrawnChild (display);
    const auto observer = observerWith (2, 16, {});
    display.setObserver (observer.get());
    // A paint with an observer comes first, so there are buffer objects for the close to delete.
    display.paintOgl (0);
    recorder.clear();
    display.glContextClosing();
    const auto& calls = recorder.getCalls();
    // Exactly two calls: the texture is deleted before the framebuffer.
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_TRUE (calls[0].startsWith ("glDeleteTextures ")) << calls[0];
    EXPECT_TRUE (calls[1].startsWith ("glDeleteFramebuffers ")) << calls[1];
    recorder.clear();
    // A second close must not delete the same names again.
    display.glContextClosing();
    EXPECT_TRUE (recorder.getCalls().empty()) << "nothing left to delete";
    display.setObserver (nullptr);
    editor.m_surface.removeChildComponent (&display);
}

//==============================================================================
TEST_F (SurroundStreams, ElevationGridLabelsAndAnchorsFollowTheLabelFont)
{
    TestOglEditor editor (300, 200);
    SurroundElevationDisplay display;
    display.setBounds (0, 0, 200, 100);
    editor.addDrawnChild (display);
    display.setChannelColour (0, juce::Colour (0xffc0c0c0));   // light: black text
    display.setChannelColour (6, juce::Colour (0xff202020));   // dark: white text
    recorder.clear();
    display.layoutAndDrawGrid();

    // The background covers 0 .. 200 x 0 .. 100, followed by a 1 pixel vertical line at x 100 and
    // five 1 pixel rows at 0, 25, 50, 75 and 100.
    EXPECT_EQ (recorder.getCalls (juce::StringArray { "glRecti" }),
               (Calls { "glRecti 0 0 200 100", "glRecti 100 0 101 100", "glRecti 0 0 200 1", "glRecti 0 25 200 26",
                        "glRecti 0 50 200 51", "glRecti 0 75 200 76", "glRecti 0 100 200 101" }));

    auto* font = editor.m_surface.getFont (0);
    ASSERT_NE (font, nullptr);
    SurroundElevationLayoutInput input;
    input.width = 200;
    input.height = 100;
    // The expected layout is built from the surface's real font metrics, so the display's layout
    // must equal the pure layout for the same inputs.
    input.fontHeight = font->getHeight();
    input.stringWidth = [font] (const juce::String& s) { return font->getStringWidth (s); };
    const auto expected = computeSurroundElevationLayout (input, {});
    EXPECT_GT (input.fontHeight, 0);
    EXPECT_EQ (display.getElevationLayout().labelRects, expected.labelRects);
    EXPECT_EQ (display.getElevationLayout().anchors, expected.anchors);

    recorder.clear();
    display.drawLabels();
    const auto& calls = recorder.getCalls();
    // Label 3 is "L".
    const auto lBox = expected.labelRects[3];
    const auto boxLine = "glRecti " + juce::String (lBox.getX()) + " " + juce::String (lBox.getY()) + " "
                         + juce::String (lBox.getRight()) + " " + juce::String (lBox.getBottom());
    const auto box = std::find (calls.begin(), calls.end(), boxLine);
    ASSERT_NE (box, calls.end()) << "the box of \"L\"";
    // Black text follows the light box.
    EXPECT_NE (std::find (box, calls.end(), "glColor4ub 0 0 0 255"), calls.end()) << "black text on the light box";
    // 0xc0 is 192: the light box colour is used once, and white, the dark channel's text colour,
    // at least once.
    EXPECT_EQ (count ("glColor4ub 192 192 192 255"), 1);
    EXPECT_EQ (count ("glColor4ub 255 255 255 255") >= 1, true);

    display.setShowLabels (false);
    recorder.clear();
    display.drawLabels();
    // Hidden labels emit neither boxes nor any glBegin.
    EXPECT_EQ (recorder.getCalls (juce::StringArray { "glRecti", "glBegin" }).size(), 0u);

    display.setLayoutChannels (8);
    display.layoutAndDrawGrid();
    EXPECT_EQ (display.getElevationLayout().numLabels, 7);
    editor.m_surface.removeChildComponent (&display);
}

TEST_F (SurroundStreams, ElevationFramesSpawnBetweenTheAnchors)
{
    TestOglEditor editor (300, 200);
    SurroundElevationDisplay display;
    display.setBounds (0, 0, 200, 100);
    editor.addDrawnChild (display);
    // 8 channels, with only channel 6 in bin 2; energy 1e5 gives full level.
    const auto observer = observerWith (8, 16, { { 6, 2, 1e5 } });       // the centre, at full level
    display.setObserver (observer.get());
    display.setParticleSeed (3);
    display.paintOgl (0);

    // One bin with energy: the last spawn was the empty bins' (nothing), so look at the anchor.
    const auto centreAnchor = display.getElevationLayout().anchors[6];
    // Reseeding repeats the draws that the display would make.
    display.setParticleSeed (3);
    int channels[4] = { 6, -1, -1, -1 };
    float energies[4] = { 1e5f, 0, 0, 0 };
    // One place, channel 6 at full level: with no height source, every particle must sit exactly
    // on channel 6's anchor.
    display.spawnParticles (channels, energies);
    const auto& batch = display.getLastParticles();
    ASSERT_EQ (batch.count, 6);
    for (int n = 0; n < 6; ++n)
    {
        EXPECT_FLOAT_EQ (batch.particles[n].x, (float) centreAnchor.x);
        EXPECT_FLOAT_EQ (batch.particles[n].y, (float) centreAnchor.y);
    }
    display.setObserver (nullptr);
    editor.m_surface.removeChildComponent (&display);
}

//==============================================================================
TEST_F (SurroundStreams, PanelDiscRingsLinksAndDots)
{
    TestOglEditor editor (300, 200);
    SurroundPanelDisplay display;
    display.setBounds (50, 20, 200, 160);       // centre (150, 100) in the surface
    editor.addDrawnChild (display);

    // Rings lie at the outer radius 73.5 times k / count, so 3 gives 73.5, 49 and 24.5; a count of
    // 1, 0, a negative value or NaN draws only the outer ring.
    struct RingCase { float count; std::vector<float> radii; };
    const RingCase ringCases[] = {
        { 3.0f, { 73.5f, 49.0f, 24.5f } },
        { 1.0f, { 73.5f } },
        { 0.0f, { 73.5f } },
        { -2.0f, { 73.5f } },                       // not positive: the outer ring only, never an endless loop
        { std::nanf (""), { 73.5f } },
    };
    for (const auto& c : ringCases)
    {
        SCOPED_TRACE (c.count);
        display.setRingCount (c.count);
        recorder.clear();
        display.drawFixedDisc();
        const auto strips = blocks ("GL_LINE_STRIP");
        ASSERT_EQ (strips.size(), c.radii.size());
        for (size_t r = 0; r < strips.size(); ++r)
            EXPECT_NEAR (strips[r][0].y, 80.0f - c.radii[r], 1e-3f) << r;
        EXPECT_EQ (blocks ("GL_TRIANGLE_FAN")[0].size(), 151u);
    }

    // Links from the display's centre (100, 80 locally) to the centres of linked components.
    juce::Component level, upright, slanted;
    level.setBounds (260, 90, 20, 20);          // centre (270, 100), (220, 80) locally: same y
    upright.setBounds (140, 0, 20, 10);         // centre (150, 5): same x
    slanted.setBounds (0, 0, 10, 10);           // centre (5, 5)
    for (auto* c : { &level, &upright, &slanted })
    {
        editor.m_surface.addChildComponent (c);
        display.addLinkedComponent (c);
    }
    recorder.clear();
    display.drawLinks();
    // A link that shares y with the centre becomes a 1 pixel horizontal rectangle out to x 220,
    // and one that shares x becomes a 1 pixel vertical one up to y -15; only the slanted link, to
    // local (-45, -15), becomes a line strip.
    EXPECT_EQ (recorder.getCalls (juce::StringArray { "glRecti" }),
               (Calls { "glRecti 100 80 220 81", "glRecti 100 -15 101 80" }));
    const auto lines = blocks ("GL_LINE_STRIP");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], (std::vector<juce::Point<float>> { { -45.0f, -15.0f }, { 100.0f, 80.0f } }));
    for (auto* c : { &level, &upright, &slanted })
    {
        // Unlinks and removes each helper component before they go out of scope.
        display.removeLinkedComponent (c);
        editor.m_surface.removeChildComponent (c);
    }

    // Side dots: a loop and a fan of 17 points each, left and right at 2/3 of the radius.
    display.setChannelColour (7, juce::Colour (0xff010203));
    display.setChannelColour (8, juce::Colour (0xff040506));
    recorder.clear();
    display.drawSideDots();
    const auto loops = blocks ("GL_LINE_LOOP"), fans = blocks ("GL_TRIANGLE_FAN");
    ASSERT_EQ (loops.size(), 2u);
    ASSERT_EQ (fans.size(), 2u);
    EXPECT_EQ (loops[0].size(), 17u);
    // 2/3 of 73.5 is 49, and each dot's loop starts 6 above the centre line, at y 74.
    EXPECT_NEAR (loops[0][0].x, 100.0f - 49.0f, 1e-3f);
    EXPECT_NEAR (loops[0][0].y, 80.0f - 6.0f, 1e-3f);
    EXPECT_NEAR (loops[1][0].x, 100.0f + 49.0f, 1e-3f);
    // Each side's colour is set once.
    EXPECT_EQ (count ("glColor4ub 1 2 3 255"), 1);
    EXPECT_EQ (count ("glColor4ub 4 5 6 255"), 1);

    display.setShowSideDots (false);
    recorder.clear();
    display.drawSideDots();
    // With side dots hidden, nothing is recorded.
    EXPECT_TRUE (recorder.getCalls().empty());
    editor.m_surface.removeChildComponent (&display);
}

TEST_F (SurroundStreams, PanelMaskIsRebuiltAfterAResizeOnly)
{
    TestOglEditor editor (300, 200);
    SurroundPanelDisplay display;
    display.setBounds (0, 0, 40, 30);
    editor.addDrawnChild (display);
    // The disc is drawn before the first mask is built.
    display.drawFixedDisc();

    display.drawMask();
    const auto first = display.getMaskImage();
    ASSERT_TRUE (first.isValid());
    // The mask must equal the helper's output for 40 x 30 and radius 73.5.
    EXPECT_TRUE (ta::imagesAreEqual (first, ta::makeSurroundMaskImage (40, 30, 73.5f)));

    display.drawMask();
    // juce::Image == compares the shared pixel data, so equality here means the very same image,
    // not a rebuilt copy.
    EXPECT_TRUE (display.getMaskImage() == first) << "not rebuilt without a resize";

    display.setBounds (0, 0, 40, 30);           // same size: rebuilt, equal, the texture keeps its image
    display.markMaskDirty();
    display.drawMask();
    EXPECT_TRUE (display.getMaskImage() == first);

    // A real size change rebuilds the mask without markMaskDirty.
    display.setBounds (0, 0, 60, 30);
    display.drawMask();
    EXPECT_EQ (display.getMaskImage().getWidth(), 60);
    editor.m_surface.removeChildComponent (&display);
}

//==============================================================================
// Frames on one thread while the message thread changes layout, colours, skipped spoke and
// seed: every frame sees a whole layout (its spokes are those of one channel count).
TEST_F (SurroundStreams, LayoutChangesDuringFramesStress)
{
    TestOglEditor editor (300, 200);
    FenwispDynamicDisplay display;
    display.setBounds (0, 0, 120, 100);
    editor.addDrawnChild (display);
    // 12 channels, with energy in four bins.
    const auto observer = observerWith (12, 32, { { 0, 3, 1.0 }, { 5, 4, 10.0 }, { 9, 7, 0.1 }, { 11, 2, 5.0 } });
    display.setObserver (observer.get());

    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 }, tornFrames { 0 };
    std::thread renderer ([&]
    {
        // The renderer records into its own recorder through its own dispatch, which it clears
        // each frame.
        TaOglGLRecorder own;
        TaOglGL::ScopedDispatch ownRoute (own);
        while (! stop.load())
        {
            own.clear();
            display.paintOgl (0);
            size_t spokeVertices = 0;
            bool inLines = false;
            for (const auto& line : own.getCalls())
            {
                // Restarts the count at each GL_LINES block, so the spokes of the frame's last
                // such block are counted.
                if (line == "glBegin GL_LINES")        { inLines = true; spokeVertices = 0; }
                else if (line == "glEnd")                inLines = false;
                else if (inLines)                        spokeVertices += line.startsWith ("glVertex2") ? 1 : 0;
            }
            // A whole layout gives an even count of at most 22 (11 spokes for 12 channels);
            // anything else counts as a torn frame.
            if (spokeVertices % 2 != 0 || spokeVertices > 22)
                ++tornFrames;
            ++frames;
        }
    });

    // Stops after 200 frames, or at the iteration cap if the renderer stalls.
    for (int i = 0; frames.load() < 200 && i < 50000000; ++i)
    {
        // Counts 0, 13 and 14 come up too, and they must be ignored without disturbing a frame.
        display.setSpeakerLayout (i % 15);
        display.setLineColour (juce::Colour ((juce::uint32) (0xff000000 | (unsigned) i)));
        display.setChannelColour (i % 11, juce::Colour (0xff00ff00));
        display.setSkipSpeaker (i % 12);
        if (i % 100 == 0)
            display.setParticleSeed (i);
        // Yields now and then so that the renderer thread gets run time.
        if (i % 16 == 0)
            std::this_thread::yield();
    }
    // Stops and joins the renderer before frames and tornFrames are checked.
    stop = true;
    renderer.join();
    EXPECT_GE (frames.load(), 200);
    EXPECT_EQ (tornFrames.load(), 0);
    display.setObserver (nullptr);
    editor.m_surface.removeChildComponent (&display);
}
