// One real OpenGL frame of each meter under Xvfb (tools/xvfb_session.sh): the grid meter's lit,
// unlit and gap rows, the correlation meter's frame, centre line and bar, and the fitted
// meter's bar with its texture-font labels and tick marks beside it, probed at a few pixels.

#include "MeterTestSupport.h"

#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/opengl/DisplayTestSupport.h"

using namespace metertest;

TEST (MeterDisplay, OneFrameOfEachMeterLandsOnItsPixels)
{
    ShownEditor shown (200, 240);

    // Grid meter at (10, 10), 20 x 120, -60 .. 0 in steps of 6: 2 rows a unit, lit to -20.
    TaJuceGridMeter grid ("grid");
    grid.setBounds (10, 10, 20, 120);
    grid.setBands (greenYellowRed());
    grid.m_unlitAlpha = 40;
    auto level = levelObserver (-20.0f);
    grid.setObserver (level.get());

    // Correlation meter at (40, 10), 100 x 50, at +1: zone 0 over 45 columns right of the centre.
    TaJuceCorrelationMeter correlation ("correlation");
    correlation.setBounds (40, 10, 100, 50);
    correlation.m_zoneColours[0] = juce::Colour (0xff00c0ff);
    correlation.m_outlineColour = juce::Colour (0xff808080);
    TaJuceObserverTimeDomainCorrelation::Ptr inPhase (new TaJuceObserverTimeDomainCorrelation (0, 1, 64));
    juce::AudioBuffer<float> same (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        same.setSample (0, i, (float) std::sin (i * 0.3));
        same.setSample (1, i, (float) std::sin (i * 0.3));
    }
    for (int n = 0; n < 800; ++n)
        inPhase->observeAudio (same);
    correlation.setObserver (inPhase.get());

    // Fitted meter at (40, 80), 20 x 100, no gaps, with labels and ticks on its right.
    TaJuceFittedMeter fitted ("fitted");
    fitted.setBounds (40, 80, 20, 100);
    fitted.setBands (greenYellowRed());
    fitted.m_noGaps = true;
    fitted.m_showScaleLabels = true;
    fitted.m_labelColour = juce::Colour (0xffffffff);
    fitted.m_tickColour = juce::Colour (0xffffffff);
    fitted.m_tickLength = 4;
    fitted.setTickRow (1, true);
    fitted.setLabelValues ({ 0, -30, -60 });
    fitted.setTickValues ({ 0, -30, -60 });
    fitted.setObserver (level.get());

    for (auto* meter : { static_cast<TaOglChildComponent*> (&grid), static_cast<TaOglChildComponent*> (&correlation),
                         static_cast<TaOglChildComponent*> (&fitted) })
        shown.show (*meter);
    const auto image = shown.capture (3);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (shown.getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);

    // Grid: (-24, -18) lit green at rows 36..46 of the meter, (-6, 0) red at alpha 40 at rows
    // 0..10, the gap row 11 black.
    EXPECT_TRUE (pixelIs (image, 20, 10 + 40, 0xff00ff00));
    EXPECT_TRUE (pixelIs (image, 11, 10 + 5, overBlack (juce::Colour (0xffff0000).withAlpha ((juce::uint8) 40)), 2));
    EXPECT_TRUE (pixelIs (image, 20, 10 + 11, 0xff000000));
    EXPECT_TRUE (pixelIs (image, 20, 10 + 119, 0xff000000)) << "the gap below the lowest segment";

    // Correlation: the outline, the black inside, the centre line above the bar, the bar.
    EXPECT_TRUE (pixelIs (image, 40, 10 + 25, 0xff808080));
    EXPECT_TRUE (pixelIs (image, 40 + 20, 10 + 25, 0xff000000));
    EXPECT_TRUE (pixelIs (image, 40 + 50, 10 + 5, 0xff808080));
    EXPECT_TRUE (pixelIs (image, 40 + 60, 10 + 25, 0xff00c0ff));
    EXPECT_TRUE (pixelIs (image, 40 + 60, 10 + 5, 0xff000000)) << "above the bar";

    // Fitted: a lit segment low in the bar; white ticks of 4 pixels 3 right of it; each label's
    // area holds some of its text.
    EXPECT_TRUE (pixelIs (image, 50, 80 + 95, 0xff00ff00));
    const auto geometry = fitted.getScaleGeometry();
    const auto ticks = fitted.getTicks (geometry, true);
    ASSERT_EQ (ticks.size(), 3);
    for (const auto& t : ticks)
    {
        EXPECT_EQ (t.area.getX(), 20 + 3);
        EXPECT_TRUE (pixelIs (image, 40 + t.area.getX() + 2, 80 + t.area.getY(), 0xffffffff)) << rectText (t.area);
    }
    const auto labels = fitted.layoutLabelsOgl (geometry, *shown.editor.m_surface.getFont (0));
    ASSERT_EQ (labels.size(), 3);
    for (const auto& l : labels)
    {
        int lit = 0;
        for (int y = l.area.getY(); y < l.area.getBottom(); ++y)
            for (int x = l.area.getX(); x < l.area.getRight(); ++x)
                lit += image.getPixelAt (40 + x, 80 + y).getBrightness() > 0.4f ? 1 : 0;
        EXPECT_GT (lit, 2) << "label " << l.text;
    }

    for (auto* meter : { static_cast<juce::Component*> (&grid), static_cast<juce::Component*> (&correlation),
                         static_cast<juce::Component*> (&fitted) })
    {
        const juce::ScopedLock lock (shown.editor.m_surface.m_renderLock);
        shown.editor.m_surface.removeChildComponent (meter);
    }
}
