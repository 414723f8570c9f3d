// Colour fades by an injected clock.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceColourFade.h"

using namespace ctltest;

namespace
{
const juce::Colour red (0xffff0000), blue (0xff0000ff), green (0xff00ff00);
}

TEST (ColourFade, InterpolatesByElapsedTimeAndHoldsTheTargetAfterwards)
{
    ManualClock clock;
    TaJuceColourFade fade (red);
    EXPECT_EQ (fade.getCurrentColour(), red);   // target = start: finished

    fade.fadeTo (blue, 100);
    EXPECT_EQ (fade.getCurrentColour(), red);
    clock.advance (50);
    EXPECT_EQ (fade.getCurrentColour(), red.interpolatedWith (blue, 0.5f));
    clock.advance (50);
    EXPECT_EQ (fade.getCurrentColour(), blue);
    clock.advance (1000);
    EXPECT_EQ (fade.getCurrentColour(), blue);
}

TEST (ColourFade, ReadingWritesNothing)
{
    ManualClock clock;
    TaJuceColourFade fade (red);
    fade.fadeTo (blue, 100);
    const auto start = fade.getStart();
    const auto startTime = fade.getStartTimeMs();

    clock.advance (500);
    EXPECT_EQ (fade.getCurrentColour(), blue);
    EXPECT_EQ (fade.getStart(), start);          // the finished fade is not rewritten by its reader
    EXPECT_EQ (fade.getStartTimeMs(), startTime);
}

TEST (ColourFade, AskingAgainForTheSameTargetKeepsAFadeThatEndsNoLater)
{
    ManualClock clock;
    TaJuceColourFade fade (red);
    fade.fadeTo (blue, 100);
    const auto started = fade.getStartTimeMs();

    clock.advance (40);
    fade.fadeTo (blue, 100);   // 60 ms remain, fewer than 100: keeps running
    EXPECT_EQ (fade.getStartTimeMs(), started);
    fade.fadeTo (blue, 30);    // 30 ms is sooner: restarts from the colour reached
    EXPECT_EQ (fade.getStartTimeMs(), clock.get());
    EXPECT_EQ (fade.getStart(), red.interpolatedWith (blue, 0.4f));

    clock.advance (10);
    const auto reached = fade.getCurrentColour();
    fade.fadeTo (green, 100);  // another target: restarts from the colour reached
    EXPECT_EQ (fade.getStart(), reached);
    EXPECT_EQ (fade.getTarget(), green);
    EXPECT_EQ (fade.getCurrentColour(), reached);
}

TEST (ColourFade, ZeroDurationReachesTheTargetAtTheNextRead)
{
    ManualClock clock;
    TaJuceColourFade fade (red);
    fade.fadeTo (green, 0);
    EXPECT_EQ (fade.getCurrentColour(), green);

    fade.fadeTo (green, 100);   // finished at the same target: unchanged
    EXPECT_EQ (fade.getCurrentColour(), green);
}

TEST (ColourFade, BorderFadesFromWhiteToItsRestingColourAtConstruction)
{
    ManualClock clock;
    TaJuceControlWithHelpers control ("c");
    EXPECT_EQ (control.m_borderFade.getCurrentColour(), juce::Colours::white);
    clock.advance (100);
    EXPECT_EQ (control.m_borderFade.getCurrentColour(), juce::Colour (0xff808080));
}
