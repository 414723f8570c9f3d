// GL call streams of the state cache, the drawing helpers, text, textures and frame buffers,
// recorded without a GL context.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"
#include "ta_juce_helpers/opengl/textures/TaJuceFrameBuffer.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

using namespace juce::gl;
using Calls = std::vector<juce::String>;

namespace
{
/** A recorder routed for the test's thread, an editor with its surface and a drawing user. */
struct Streams : public ::testing::Test
{
    Streams() : route (recorder)
    {
        editor.addDrawnChild (user);
        // Resetting the surface's GL state issues calls of its own, so the recording is cleared
        // afterwards and each test sees only the calls its own drawing makes.
        editor.m_surface.resetGLState();
        recorder.clear();
    }

    // Keeps only the recorded calls whose names are listed, so a helper's stream can be compared
    // without the state switches (glEnable, glDisable, glBlendFunc) it needed first.
    Calls calls (const juce::StringArray& names) const { return recorder.getCalls (names); }

    // Members are built in declaration order. The recorder has to exist before the dispatch that
    // points at it, and the dispatch has to be in place before the editor and the user are built,
    // so that any GL call they make is recorded rather than issued.
    TaOglGLRecorder recorder;
    TaOglGL::ScopedDispatch route;
    TestOglEditor editor;
    LambdaChild user;
};

// Primitive, vertex, rectangle, texture coordinate and colour calls only: the same drawing yields
// the same list whatever state toggles preceded it.
const juce::StringArray geometry { "glBegin", "glEnd", "glVertex2i", "glVertex2f", "glRecti", "glTexCoord2f", "glColor4ub" };
}

//==============================================================================
TEST (OglGLStateCache, IssuesOnlyWhatChanged)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TaOglGLStateCache cache;

    cache.reset();
    // Reset issues every call without comparing. The first seven set a zero baseline (colour 0,
    // blend, texture and scissor off, blend factors zero, widths 1), and the last three set the
    // defaults that later steps start from: opaque white, blending on, source alpha over one minus
    // source alpha.
    EXPECT_EQ (recorder.getCalls(), (Calls { "glColor4ub 0 0 0 0", "glDisable GL_BLEND", "glDisable GL_TEXTURE_2D",
                                             "glDisable GL_SCISSOR_TEST", "glBlendFunc GL_ZERO GL_ZERO", "glLineWidth 1", "glPointSize 1",
                                             "glColor4ub 255 255 255 255", "glEnable GL_BLEND",
                                             "glBlendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA" }));

    // Each step changes the wanted record and lists the calls that apply must issue for it. The
    // changes build on one another, so the order of the steps matters.
    struct Step { const char* what; std::function<void (TaOglGLState&)> change; Calls expected; };
    const Step steps[] = {
        { "nothing changed", [] (TaOglGLState&) {}, {} },
        { "colour", [] (TaOglGLState& s) { s.colour = juce::Colour (0x80102030); }, { "glColor4ub 16 32 48 128" } },
        { "same colour again", [] (TaOglGLState& s) { s.colour = juce::Colour (0x80102030); }, {} },
        { "texture on, blend off", [] (TaOglGLState& s) { s.texture2D = 1; s.blend = 0; },
          { "glDisable GL_BLEND", "glEnable GL_TEXTURE_2D" } },
        { "scissor", [] (TaOglGLState& s) { s.scissor = 1; }, { "glEnable GL_SCISSOR_TEST" } },
        { "one blend factor", [] (TaOglGLState& s) { s.blendDst = GL_ONE; }, { "glBlendFunc GL_SRC_ALPHA GL_ONE" } },
        { "line width 2.5", [] (TaOglGLState& s) { s.lineWidth = 2.5f; }, { "glLineWidth 2.5" } },
        { "line width 0 becomes 1", [] (TaOglGLState& s) { s.lineWidth = 0.0f; }, { "glLineWidth 1" } },
        { "negative point size is issued as 1", [] (TaOglGLState& s) { s.pointSize = -3.0f; }, { "glPointSize 1" } },
        { "point size 4", [] (TaOglGLState& s) { s.pointSize = 4.0f; }, { "glPointSize 4" } },
    };
    // One blend factor changing still issues glBlendFunc with both factors. The source factor is
    // the one reset left in place, which gives GL_SRC_ALPHA GL_ONE.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        recorder.clear();
        step.change (cache.wanted);
        cache.apply();
        EXPECT_EQ (recorder.getCalls(), step.expected);
        // After apply, the applied record matches the wanted one, which is why repeating a value
        // issues nothing.
        EXPECT_EQ (cache.applied.colour, cache.wanted.colour);
    }
    // The zero line width was not only issued as 1 but also written back into the wanted record as
    // 1. The last point size of 4 left the width untouched.
    EXPECT_EQ (cache.wanted.lineWidth, 1.0f);

    // After a reset every call is issued once more, even for values equal to the last ones.
    recorder.clear();
    cache.reset();
    // Ten calls: the seven of the baseline plus the three of the defaults, exactly as at the first
    // reset.
    EXPECT_EQ (recorder.getCalls().size(), 10u);
}

TEST (OglGLStateCache, SaveAndRestoreTouchOnlyTheWantedRecord)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TaOglGLStateCache cache;
    cache.reset();
    cache.wanted.colour = juce::Colours::red;
    cache.save();
    cache.wanted.colour = juce::Colours::blue;
    recorder.clear();
    // Restore only copies the saved record back into wanted and issues nothing. Anything that
    // differs would be issued by the next apply.
    cache.restore();
    EXPECT_TRUE (recorder.getCalls().empty());
    EXPECT_EQ (cache.wanted.colour, juce::Colours::red);
}

// A clip (a scroll area's box around its children) keeps the scissor test on through every
// component's default state, until it is put back or the frame's reset drops it.
TEST (OglGLStateCache, AClipStaysOnThroughDefaultsUntilPutBackOrReset)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TaOglGLStateCache cache;
    cache.reset();
    recorder.clear();

    TaOglClip box;
    box.active = true;
    box.x = 10; box.y = 20; box.w = 30; box.h = 40;
    // setClip issues the box right away, passing its numbers to glScissor as they stand. It
    // returns the clip it replaces, which is inactive after a reset.
    const auto previous = cache.setClip (box);
    EXPECT_FALSE (previous.active);
    EXPECT_EQ (recorder.getCalls(), (Calls { "glScissor 10 20 30 40", "glEnable GL_SCISSOR_TEST" }));

    recorder.clear();
    // Restoring the defaults leaves the scissor wanted on while a clip is active, so the apply
    // that follows has nothing to switch.
    cache.setDefault();
    cache.apply();
    EXPECT_FALSE (recorder.toText().contains ("SCISSOR")) << recorder.toText();   // still on: nothing to issue
    EXPECT_EQ (cache.getClip(), box);

    recorder.clear();
    // Putting back the inactive previous clip only disables the test; no glScissor call follows,
    // because an inactive box has nothing to set.
    cache.setClip (previous);
    EXPECT_EQ (recorder.getCalls(), (Calls { "glDisable GL_SCISSOR_TEST" }));

    cache.setClip (box);
    recorder.clear();
    // Reset drops the active clip, so its baseline disables the scissor test and its defaults
    // never enable it again.
    cache.reset();
    EXPECT_FALSE (cache.getClip().active);
    EXPECT_EQ (recorder.getCalls ({ "glEnable", "glDisable" }),
               (Calls { "glDisable GL_BLEND", "glDisable GL_TEXTURE_2D", "glDisable GL_SCISSOR_TEST", "glEnable GL_BLEND" }));

    // Boxes meet in their common part; an inactive clip takes the other's.
    TaOglClip other;
    other.active = true;
    other.x = 30; other.y = 0; other.w = 100; other.h = 30;
    // The common part runs from the larger left edge and top to the smaller right edge and bottom.
    // Here x = max(10, 30) = 30 and right = min(40, 130) = 40, giving width 10; y = max(20, 0) =
    // 20 and bottom = min(60, 30) = 30, giving height 10.
    const auto both = box.intersectedWith (other);
    EXPECT_EQ (both.x, 30); EXPECT_EQ (both.y, 20); EXPECT_EQ (both.w, 10); EXPECT_EQ (both.h, 10);
    TaOglClip apart = other;
    apart.x = 500;
    // Boxes that do not meet give a width of 0, not a negative one.
    EXPECT_EQ (box.intersectedWith (apart).w, 0);
    EXPECT_EQ (TaOglClip().intersectedWith (box), box);
    EXPECT_EQ (box.intersectedWith (TaOglClip()), box);
}

TEST_F (Streams, CapabilitiesOutsideTheCacheAreIgnored)
{
    // Only the scissor test is issued: the depth test has no field in the cache, so asking for it
    // has no effect.
    user.setCapability (GL_DEPTH_TEST, true);
    user.setCapability (GL_SCISSOR_TEST, true);
    user.applyGLState();
    EXPECT_EQ (recorder.getCalls(), (Calls { "glEnable GL_SCISSOR_TEST" }));
}

//==============================================================================
TEST_F (Streams, HelpersEmitTheirVertexStreams)
{
    struct Case { const char* what; std::function<void()> draw; Calls expected; };
    // Points on one row whose x values follow on join a run. (0,0), (1,0) and (2,0) become one
    // line between pixel centres 0.5 and 2.5, while (5,0) and (6,1) stay alone and draw nothing,
    // though glBegin and glEnd are still issued.
    const juce::Point<int> runs[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 5, 0 }, { 6, 1 } };
    const juce::Point<int> line[] = { { 1, 2 }, { 3, 4 }, { 5, 6 } };

    // The outline is four one-pixel glRecti strips inside the box x 2..12, y 3..8. The gradient's
    // third and fourth colour arguments land on the bottom-left and bottom-right corners, while
    // the vertices go out clockwise. A pie at angle 0 puts its rim vertex at the top centre, (5,
    // 0).
    const Case cases[] = {
        { "horizontal runs", [&] { user.drawHorizontalRuns (runs, juce::Colours::white, 5); },
          { "glBegin GL_LINES", "glVertex2f 0.5 0.5", "glVertex2f 2.5 0.5", "glEnd" } },
        { "runs: single points draw nothing", [&] { user.drawHorizontalRuns (runs + 3, juce::Colours::white, 2); },
          { "glBegin GL_LINES", "glEnd" } },
        { "polyline", [&] { user.drawPolyline (line, juce::Colours::white, 3); },
          { "glBegin GL_LINE_STRIP", "glVertex2i 1 2", "glVertex2i 3 4", "glVertex2i 5 6", "glEnd" } },
        { "polyline of no points", [&] { user.drawPolyline (line, juce::Colours::white, 0); }, {} },
        { "rect outline: top, bottom, left, right", [&] { user.drawRectOutline ({ 2, 3, 10, 5 }); },
          { "glRecti 2 3 12 4", "glRecti 2 7 12 8", "glRecti 2 3 3 8", "glRecti 11 3 12 8" } },
        { "fill", [&] { user.fillRect ({ 2, 3, 10, 5 }); }, { "glRecti 2 3 12 8" } },
        { "fill in a colour", [&] { user.fillRectColour ({ 0, 0, 1, 1 }, juce::Colour (0xff0000ff)); },
          { "glColor4ub 0 0 255 255", "glRecti 0 0 1 1" } },
        { "gradient: corners in order TL, TR, BR, BL",
          [&] { user.fillGradientRect ({ 0, 0, 4, 2 }, juce::Colour (0xff010101), juce::Colour (0xff020202),
                                       juce::Colour (0xff030303), juce::Colour (0xff040404)); },
          { "glBegin GL_QUADS", "glColor4ub 1 1 1 255", "glVertex2i 0 0", "glColor4ub 2 2 2 255", "glVertex2i 4 0",
            "glColor4ub 4 4 4 255", "glVertex2i 4 2", "glColor4ub 3 3 3 255", "glVertex2i 0 2", "glEnd" } },
        { "pie with equal angles: centre and one rim vertex",
          [&] { user.fillPie ({ 0, 0, 10, 20 }, juce::Colour (0xff808080), juce::Colours::white, 0.0f, 0.0f); },
          { "glBegin GL_TRIANGLE_FAN", "glColor4ub 128 128 128 255", "glVertex2f 5 10", "glColor4ub 255 255 255 255",
            "glVertex2f 5 0", "glEnd" } },
        { "pie with a non-finite angle", [&] {
              // A non-finite angle issues no calls at all, not even glBegin.
              user.fillPie ({ 0, 0, 10, 20 }, juce::Colours::white, juce::Colours::white, 0.0f, std::numeric_limits<float>::infinity()); },
          {} },
        { "gradient line", [&] { user.drawGradientLine ({ 0, 0 }, juce::Colour (0xff000000), { 3, 0 }, juce::Colour (0xffffffff)); },
          { "glBegin GL_LINE_STRIP", "glColor4ub 0 0 0 255", "glVertex2i 0 0", "glColor4ub 255 255 255 255",
            "glVertex2i 3 0", "glEnd" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.clear();
        c.draw();
        EXPECT_EQ (calls (geometry), c.expected);
    }
}

TEST_F (Streams, PieStepsEveryPiOver32)
{
    // From 0 to a full turn there are 1 centre, 65 rim steps and 1 closing vertex, 67 glVertex2f
    // calls in all.
    user.fillPie ({ 0, 0, 20, 20 }, juce::Colours::white, juce::Colours::white, 0.0f, juce::MathConstants<float>::twoPi);
    // Centre, 65 steps (0 .. 63 pi/32 and a last step just below 2 pi) and the closing vertex.
    EXPECT_EQ (calls ({ "glVertex2f" }).size(), 1u + 65u + 1u);
}

TEST_F (Streams, PieStepCountsAreCappedForHugeAngles)
{
    // A frame that never ends would stop every editor of the process (one render thread): the
    // steps are counted and capped. Beyond about 2.1e6 radians a float step no longer moves
    // the angle at all. (The recorder's limit fails the test instead of hanging it.)
    recorder.setCallLimit (200000);
    struct Case { const char* what; float start, end; size_t minVertices; };
    const Case cases[] = {
        { "ten million radians from 0: at least a whole turn", 0.0f, 1.0e7f, 1 + 65 + 1 },
        { "from 3e6 to 3e6 + 1 (the step does not move the angle)", 3.0e6f, 3.0e6f + 1.0f, 2 },
        { "from -1e7 to 1e7", -1.0e7f, 1.0e7f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.clear();
        EXPECT_NO_THROW (user.fillPie ({ 0, 0, 20, 20 }, juce::Colours::white, juce::Colours::white, c.start, c.end));
        const auto vertices = calls ({ "glVertex2f" }).size();
        EXPECT_GE (vertices, c.minVertices);
        // The cap is sixteen turns of 64 steps each, plus the centre and the closing vertex.
        EXPECT_LE (vertices, 1u + 1024u + 1u);       // at most sixteen turns of steps
        // Exactly one glEnd shows that each huge-angle pie still closes its single fan.
        EXPECT_EQ (calls ({ "glEnd" }).size(), 1u);
    }
}

TEST_F (Streams, UsersWithoutSurfaceDrawNothing)
{
    LambdaChild orphan;
    // This child was never added to an editor, so it has no surface. Drawing, colour changes and
    // pies all issue nothing.
    orphan.fillRect ({ 0, 0, 5, 5 });
    orphan.drawRectOutline ({ 0, 0, 5, 5 });
    orphan.setColour (juce::Colours::red);
    orphan.fillPie ({ 0, 0, 5, 5 }, juce::Colours::red, juce::Colours::red, 0.0f, 1.0f);
    EXPECT_TRUE (recorder.getCalls().empty());
}

//==============================================================================
TEST_F (Streams, TextIsOneQuadPerCodePointWithSheetCoordinates)
{
    // The texture coordinates can be worked out from the sheet size. 'a' spans 0 to 8/480 =
    // 0.0166667 across and 1/1092 to 16/1092 down. 'A' spans 210/480 to 219/480, so it is 9 wide.
    // Each quad starts where the previous advance ended: 10 + 8 = 18.
    auto& font = *editor.m_surface.getFont (3);   // 14 px, sheet 480 x 1092
    font.drawString ({ 10, 5, 100, 25 }, "aA", 0, {});

    // The line is centred vertically: y = (25 - 15) / 2 + 5 = 10.
    EXPECT_EQ (calls ({ "glTexCoord2f", "glVertex2f" }),
               (Calls { "glTexCoord2f 0 0.000915751", "glVertex2f 10 10",
                        "glTexCoord2f 0 0.014652", "glVertex2f 10 25",
                        "glTexCoord2f 0.0166667 0.014652", "glVertex2f 18 25",
                        "glTexCoord2f 0.0166667 0.000915751", "glVertex2f 18 10",
                        "glTexCoord2f 0.4375 0.000915751", "glVertex2f 18 10",
                        "glTexCoord2f 0.4375 0.014652", "glVertex2f 18 25",
                        "glTexCoord2f 0.45625 0.014652", "glVertex2f 27 25",
                        "glTexCoord2f 0.45625 0.000915751", "glVertex2f 27 10" }));

    // The sheet was uploaded and bound; the wanted state is restored afterwards.
    EXPECT_EQ (calls ({ "glTexImage2D" }), (Calls { "glTexImage2D GL_TEXTURE_2D 0 4 480 1092 0 GL_BGRA_EXT GL_UNSIGNED_BYTE" }));
    // Texturing was switched on for the sheet and then put back off in the wanted record once the
    // string was drawn.
    EXPECT_EQ (editor.m_surface.m_glState.wanted.texture2D, 0);
}

TEST_F (Streams, AlignTextPlacesStringsOfAnyWidthAtOneX)
{
    auto& font = *editor.m_surface.getFont (3);
    const juce::String align ("WWWWWW");
    // The x comes from the width of the alignment string, not of the text. Every text therefore
    // starts at the same x, and the y is (20 - 15) / 2 = 2.
    const int expectedX = (200 - font.getStringWidth (align)) / 2;
    for (const auto* text : { "a", "abc", "Velidor" })
    {
        recorder.clear();
        font.drawString ({ 0, 0, 200, 20 }, text, 2, align);
        EXPECT_EQ (calls ({ "glVertex2f" }).front(), "glVertex2f " + juce::String (expectedX) + " 2") << text;
    }
}

TEST_F (Streams, AFontWithoutSheetDrawsUntexturedGlyphBoxes)
{
    // Whatever the state before (a texture drawn just before the text), the glyph boxes of a
    // font without a sheet are filled rectangles: texturing is off while they are drawn.
    for (const bool texturedBefore : { false, true })
    {
        SCOPED_TRACE (texturedBefore ? "texturing on before" : "texturing off before");
        // Slots 5 and up have no sheet, so they upload and bind nothing.
        for (int slot = 5; slot < TaOglComponent::numFonts; ++slot)   // 20, 22, 24, 28 px
        {
            SCOPED_TRACE (slot);
            auto& font = *editor.m_surface.getFont (slot);
            user.setCapability (GL_TEXTURE_2D, texturedBefore);
            user.applyGLState();
            recorder.clear();
            font.drawString ({ 0, 0, 100, font.getHeight() }, "a", 0, {});

            EXPECT_TRUE (calls ({ "glTexImage2D", "glBindTexture" }).empty());
            for (const auto& c : calls ({ "glEnable" }))
                EXPECT_FALSE (c.contains ("GL_TEXTURE_2D"));
            if (texturedBefore)
            {
                // With texturing on before, the glyph box first disables it, and then the quad
                // follows.
                EXPECT_EQ (calls ({ "glDisable", "glBegin" }), (Calls { "glDisable GL_TEXTURE_2D", "glBegin GL_QUADS" }));
            }
            // Whichever state was wanted before the string is wanted again after it.
            EXPECT_EQ (editor.m_surface.m_glState.wanted.texture2D, texturedBefore ? 1 : 0);   // restored afterwards
        }
    }

    recorder.clear();
    editor.m_surface.getFont (5)->drawString ({ 0, 0, 100, 21 }, "a", 0, {});
    // The area's height matches the font's, so the box starts at y 0. It is 11 wide and 21 tall.
    EXPECT_EQ (calls ({ "glVertex2f" }), (Calls { "glVertex2f 0 0", "glVertex2f 0 21", "glVertex2f 11 21", "glVertex2f 11 0" }));
}

TEST_F (Streams, HighlightedTextSwitchesColourPerCharacter)
{
    TaJuceOglHighlightInfo info;
    info.normalColour = juce::Colour (0xff010101);
    info.highlightColour = juce::Colour (0xff020202);
    info.bits = { false, true };   // the third character has no bit: not highlighted
    editor.m_surface.getFont (0)->drawStringHighlighted ({ 0, 0, 100, 20 }, "abc", 0, {}, info);
    // The colour is set before every character. 'c', which lies past the end of the bits, goes
    // back to the normal colour.
    EXPECT_EQ (calls ({ "glColor4ub" }), (Calls { "glColor4ub 1 1 1 255", "glColor4ub 2 2 2 255", "glColor4ub 1 1 1 255" }));
}

TEST_F (Streams, MultiLineTextStacksCentredLines)
{
    // Both glyphs are 8 wide, so each line starts at (100 - 8) / 2 = 46. Two 15 px lines stack to
    // 30 px. Justification 0 starts them at the top, 1 centres them and 2 ends them at the bottom;
    // any other value behaves like 0.
    auto& font = *editor.m_surface.getFont (3);   // 15 px lines
    struct Case { int justification; Calls firstVertices; };
    const Case cases[] = {
        { 0, { "glVertex2f 46 0", "glVertex2f 46 15" } },     // from the top
        { 1, { "glVertex2f 46 35", "glVertex2f 46 50" } },    // (100 - 30) / 2
        { 2, { "glVertex2f 46 70", "glVertex2f 46 85" } },    // ending at the bottom
        { 9, { "glVertex2f 46 0", "glVertex2f 46 15" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.justification);
        recorder.clear();
        font.drawMultiLineText ({ 0, 0, 100, 100 }, "a\nb", juce::Colours::white, c.justification);
        const auto vertices = calls ({ "glVertex2f" });
        ASSERT_EQ (vertices.size(), 8u);
        // Each glyph is one quad of four vertices, so vertices[4] is the first vertex of the
        // second line.
        EXPECT_EQ ((Calls { vertices[0], vertices[4] }), c.firstVertices);
    }
}
