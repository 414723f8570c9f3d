// Gradients: the colour function, the stop list and the gradient components' quads.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglColours.h"
#include "ta_juce_helpers/opengl/gradients/TaJuceGradient.h"
#include "ta_juce_helpers/opengl/gradients/TaJuceMultiGradient.h"

TEST (OglGradients, InterpolateColoursPerChannelTruncated)
{
    // a and b are packed ARGB words and expected is the ARGB result. From 0x00 to 0xff at t = 0.5
    // each channel is 127.5, truncated to 0x7f. A t below 0 or above 1 gives the end colour, as -1
    // and 7 show. At 0.25 the blue channel is 255 * 0.25 = 63.75, truncated to 0x3f, while the
    // equal alphas stay 0xff.
    struct Case { juce::uint32 a, b; float t; juce::uint32 expected; };
    const Case cases[] = {
        { 0x00000000, 0xffffffff, 0.5f, 0x7f7f7f7f },
        { 0x10203040, 0x50607080, 0.0f, 0x10203040 },
        { 0x10203040, 0x50607080, -1.0f, 0x10203040 },
        { 0x10203040, 0x50607080, 1.0f, 0x50607080 },
        { 0x10203040, 0x50607080, 7.0f, 0x50607080 },
        { 0xff000000, 0xff0000ff, 0.25f, 0xff00003f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (interpolateColours (juce::Colour (c.a), juce::Colour (c.b), c.t).getARGB(), c.expected) << c.t;
}

TEST (OglGradients, StopListLooksUpColours)
{
    TaJuceMultiGradientHelper stops;
    // An empty stop list answers white at any position.
    EXPECT_EQ (stops.getColourAtPosition (0.3f), juce::Colours::white);
    stops.m_stops.add ({ 0.0f, juce::Colours::black });
    // A single stop answers its own colour wherever the position lies.
    EXPECT_EQ (stops.getColourAtPosition (0.3f), juce::Colours::black);
    stops.m_stops.add ({ 0.5f, juce::Colours::white });

    // 0.25 lies halfway between the stops at 0 and 0.5, so the colour is their even blend.
    EXPECT_EQ (stops.getColourAtPosition (0.25f), juce::Colours::black.interpolatedWith (juce::Colours::white, 0.5f));
    // Positions before the first stop or after the last take that end stop's colour.
    EXPECT_EQ (stops.getColourAtPosition (-1.0f), juce::Colours::black);
    EXPECT_EQ (stops.getColourAtPosition (2.0f), juce::Colours::white);
    // A position exactly on a stop gives that stop's colour.
    EXPECT_EQ (stops.getColourAtPosition (0.5f), juce::Colours::white);
}

TEST (OglGradients, GradientQuadsCarryTheCornerColours)
{
    TaOglGLRecorder recorder;
    // While route lives, GL calls go to the recorder, whose log the cases compare.
    const TaOglGL::ScopedDispatch route (recorder);
    TestOglEditor editor;
    TaJuceGradient gradient;
    gradient.setBounds (0, 0, 20, 10);
    // The gradient goes on the editor's drawn surface and is taken off again under the render lock
    // at the end.
    editor.addDrawnChild (gradient);

    // Each case runs set on the same gradient, so its changes carry into the following cases.
    // expected lists the recorded colour, vertex and rectangle calls in order.
    struct Case { const char* what; std::function<void()> set; std::vector<juce::String> expected; };
    // A solid gradient sets one colour, then gives four corners clockwise from the top left. Top
    // red over bottom blue switches colour between the second and third vertex, so the top edge is
    // red and the bottom blue. With a border, four one-pixel rectangles follow in the border
    // colour: row 0, the row at y 10 just below the quad, column 0, and the column at x 20 just
    // right of it.
    const Case cases[] = {
        { "new: solid black", [] {},
          { "glColor4ub 0 0 0 255", "glVertex2i 0 0", "glVertex2i 20 0", "glVertex2i 20 10", "glVertex2i 0 10" } },
        { "top red, bottom blue", [&] { gradient.setColours (juce::Colour (0xffff0000), juce::Colour (0xff0000ff)); },
          { "glColor4ub 255 0 0 255", "glVertex2i 0 0", "glVertex2i 20 0", "glColor4ub 0 0 255 255", "glVertex2i 20 10",
            "glVertex2i 0 10" } },
        { "border", [&] { gradient.setColour (juce::Colour (0xff00ff00)); gradient.m_border = true;
                          gradient.m_borderColour = juce::Colour (0xff010203); },
          { "glColor4ub 0 255 0 255", "glVertex2i 0 0", "glVertex2i 20 0", "glVertex2i 20 10", "glVertex2i 0 10",
            "glColor4ub 1 2 3 255", "glRecti 0 0 20 1", "glRecti 0 10 20 11", "glRecti 0 0 1 10", "glRecti 20 0 21 10" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set();
        // Resetting the surface's GL state before each paint lets every case start from the same
        // state, whatever the case before left behind.
        editor.m_surface.resetGLState();
        // Clearing drops the calls of earlier cases, so only this paint is compared.
        recorder.clear();
        gradient.paintOgl (0);
        // Only calls with these three names are kept from the log, in their order.
        EXPECT_EQ (recorder.getCalls ({ "glColor4ub", "glVertex2i", "glRecti" }), c.expected);
    }
    EXPECT_EQ (gradient.getTypeName(), "TaJuceGradient");

    // Software painting draws only two-colour cases: four different corners draw nothing.
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    // The corners are set on the members directly. The image was created cleared by its true
    // argument, so any drawing would raise the alpha checked below.
    gradient.m_topLeft = juce::Colours::red;
    gradient.m_topRight = juce::Colours::green;
    gradient.m_bottomLeft = juce::Colours::blue;
    gradient.m_bottomRight = juce::Colours::yellow;
    {
        juce::Graphics g (image);
        gradient.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);

    gradient.setColours (juce::Colours::red, juce::Colours::blue);
    {
        juce::Graphics g (image);
        gradient.paint (g);
    }
    // The top row is mostly red and the bottom row mostly blue; the thresholds leave room for the
    // blend across the 10 rows.
    EXPECT_GT (image.getPixelAt (10, 0).getRed(), 240);
    EXPECT_GT (image.getPixelAt (10, 9).getBlue(), 200);
    {
        // Removing the child under the render lock matches how frames walk the surface's children.
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&gradient);
    }
}

TEST (OglGradients, MultiGradientDrawsOneQuadPerPairOfStops)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TestOglEditor editor;
    TaJuceMultiGradient gradient;
    gradient.setBounds (0, 0, 100, 10);
    editor.addDrawnChild (gradient);

    // A single stop has no pair to span, so no vertex is drawn.
    gradient.m_stops.add ({ 0.0f, juce::Colours::black });
    recorder.clear();
    gradient.paintOgl (0);
    EXPECT_TRUE (recorder.getCalls ({ "glVertex2f" }).empty());   // one stop: nothing

    gradient.m_stops.add ({ 0.25f, juce::Colours::white });
    gradient.m_stops.add ({ 1.0f, juce::Colours::black });
    // m_horizontal lays the stops out along x across the 100-pixel width.
    gradient.m_horizontal = true;
    recorder.clear();
    gradient.paintOgl (0);
    // Stops at 0, 0.25 and 1 fall at x 0, 25 and 100, giving two quads: 0 to 25 and 25 to 100.
    // Each quad is given bottom left, top left, top right, bottom right, so the shared edge at x
    // 25 appears in both.
    EXPECT_EQ (recorder.getCalls ({ "glVertex2f" }),
               (std::vector<juce::String> { "glVertex2f 0 10", "glVertex2f 0 0", "glVertex2f 25 0", "glVertex2f 25 10",
                                            "glVertex2f 25 10", "glVertex2f 25 0", "glVertex2f 100 0", "glVertex2f 100 10" }));
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&gradient);
    }
}
