/*
 * Tests TaJuceProfiler and its items. The profiler holds four named items that one mode switches
 * on and off together. Each item times a section between startAt and stopAt. It keeps the last
 * duration, a smoothed average (0.99 of the old value plus 0.01 of the new one), a peak and, when
 * the measurement has a budget, a load. Items with the frequency flag also smooth the interval
 * between starts. TaJuceProfilerScope starts an item when it is built and stops it when the scope
 * is left.
 */
#include <gtest/gtest.h>

#include "ta_juce_helpers/processor/TaJuceProfiler.h"

#include <cmath>
#include <stdexcept>

namespace
{
    // Counter times well away from 0 (0 means "no measurement running").
    constexpr double base = 5.0e6;

    // Times one section of durationMs from startMs; a budget of 0 gives no load.
    void measure (TaJuceProfilerItem& item, double startMs, double durationMs, double budgetMs = 0.0)
    {
        item.startAt (startMs, budgetMs);
        item.stopAt (startMs + durationMs);
    }
}

TEST (TaJuceProfiler, HasTheFourItemsInOrder)
{
    TaJuceProfiler profiler;
    ASSERT_EQ (profiler.getNumItems(), 4);

    const char* names[] = { "Processor_processBlock (vs sampleRate)", "Processor_timerCallback",
                            "Editor_render", "Editor_updateGui" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (profiler.getItem (i)->getName(), juce::String (names[i]));
        EXPECT_FALSE (profiler.getItem (i)->isEnabled());
        // Only the Editor_render item shows its frequency.
        EXPECT_EQ (profiler.getItem (i)->getShowFrequency(), i == TaJuceProfiler::editorRenderItem);
    }

    // Indices outside 0..3 give null, not an item.
    EXPECT_EQ (profiler.getItem (4), nullptr);
    EXPECT_EQ (profiler.getItem (-1), nullptr);

    profiler.setEnabled (1);
    EXPECT_EQ (profiler.getMode(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (profiler.getItem (i)->isEnabled());

    profiler.setEnabled (0);
    EXPECT_EQ (profiler.getMode(), 0);
    EXPECT_FALSE (profiler.getItem (2)->isEnabled());
}

TEST (TaJuceProfilerItem, AverageRisesSlowlyTowardsAConstantDuration)
{
    TaJuceProfilerItem item ("Section");
    item.setEnabled (true);

    measure (item, base, 10.0);
    EXPECT_DOUBLE_EQ (item.getLastDuration(), 10.0);
    // One step from 0: 0.99 * 0 + 0.01 * 10 = 0.1.
    EXPECT_NEAR (item.getSmoothedDuration(), 0.1, 1.0e-6);
    EXPECT_DOUBLE_EQ (item.getPeakDuration(), 10.0);

    // Starts 20 ms apart, so no measurement overlaps the one before.
    for (int i = 1; i < 100; ++i)
        measure (item, base + i * 20.0, 10.0);

    // 1 - 0.99^100 = 63.4 %
    EXPECT_NEAR (item.getSmoothedDuration(), 10.0 * (1.0 - std::pow (0.99, 100)), 1.0e-3);
}

TEST (TaJuceProfilerItem, DisabledSkippedAndDoubleStopsChangeNothing)
{
    TaJuceProfilerItem item ("Section");

    // Disabled: no measurement.
    measure (item, base, 10.0);
    // A disabled item ignores both the start and the stop.
    EXPECT_EQ (item.getLastDuration(), 0.0);
    EXPECT_FALSE (item.isRunning());

    item.setEnabled (true);
    measure (item, base + 100.0, 4.0);
    const double smoothed = item.getSmoothedDuration();

    // A second stop, or a stop of a section that never started, does nothing.
    item.stopAt (base + 200.0);
    item.stopAt (base + 300.0);
    EXPECT_DOUBLE_EQ (item.getLastDuration(), 4.0);
    EXPECT_DOUBLE_EQ (item.getSmoothedDuration(), smoothed);
    EXPECT_DOUBLE_EQ (item.getPeakDuration(), 4.0);
}

TEST (TaJuceProfilerItem, BudgetGivesTheLoad)
{
    TaJuceProfilerItem item ("Processor_processBlock (vs sampleRate)");
    item.setEnabled (true);

    // 480 samples at 48000 Hz last 480 / 48000 s, which is 10 ms.
    const double budget = TaJuceProfilerItem::getBlockBudgetMs (480, 48000.0);
    EXPECT_DOUBLE_EQ (budget, 10.0);

    measure (item, base, 5.0, budget);
    // The load is 5 / 10 = 0.5, and its smoothed value is 0.01 * 0.5 = 0.005. The description
    // prints loads in percent, so 0.005 shows as 0.50% and the peak as 50.00%.
    EXPECT_NEAR (item.getSmoothedLoad(), 0.005, 1.0e-7);
    EXPECT_DOUBLE_EQ (item.getPeakLoad(), 0.5);
    EXPECT_EQ (item.getDescription(), "Processor_processBlock (vs sampleRate) 0.50% (50.00%)");

    // The budget belongs to one measurement only.
    measure (item, base + 10.0, 30.0);
    // Without a budget the 30 ms section adds no load, so the peak load stays 0.5 while the peak
    // duration rises.
    EXPECT_DOUBLE_EQ (item.getPeakLoad(), 0.5);
    EXPECT_DOUBLE_EQ (item.getPeakDuration(), 30.0);
}

TEST (TaJuceProfilerItem, BlockBudgetWithoutRateOrSamplesIsNone)
{
    // A rate that is zero, negative or NaN, or zero samples, gives no budget.
    EXPECT_EQ (TaJuceProfilerItem::getBlockBudgetMs (512, 0.0), 0.0);
    EXPECT_EQ (TaJuceProfilerItem::getBlockBudgetMs (512, -44100.0), 0.0);
    EXPECT_EQ (TaJuceProfilerItem::getBlockBudgetMs (0, 48000.0), 0.0);
    EXPECT_EQ (TaJuceProfilerItem::getBlockBudgetMs (512, std::nan ("")), 0.0);

    // A zero budget measures durations without a load.
    TaJuceProfilerItem item ("Section");
    item.setEnabled (true);
    measure (item, base, 3.0, TaJuceProfilerItem::getBlockBudgetMs (512, 0.0));
    EXPECT_EQ (item.getPeakLoad(), 0.0);
    // A zero budget must not be divided into, which would give an infinite or NaN load.
    EXPECT_TRUE (std::isfinite (item.getSmoothedLoad()));
}

TEST (TaJuceProfilerItem, DescriptionTexts)
{
    TaJuceProfilerItem plain ("Processor_timerCallback");
    plain.setEnabled (true);
    EXPECT_EQ (plain.getDescription(), "Processor_timerCallback 0.00 (0.00)");
    measure (plain, base, 10.0);
    // Without a budget the description shows the smoothed and peak durations in ms.
    EXPECT_EQ (plain.getDescription(), "Processor_timerCallback 0.10 (10.00)");

    // Frames starting every 16.67 ms on average report 60 Hz.
    TaJuceProfilerItem render ("Editor_render", true);
    render.setEnabled (true);
    const double frame = 1000.0 / 60.0;
    // After 1500 frames 0.99^1500 is negligible, so the smoothed duration is 2 ms and the interval
    // is 16.67 ms, giving 60 Hz.
    for (int i = 0; i < 1500; ++i)
        measure (render, base + i * frame, 2.0);

    EXPECT_TRUE (render.getDescription().endsWith (", freq = 60.0Hz")) << render.getDescription();
    EXPECT_TRUE (render.getDescription().startsWith ("Editor_render 2.00 (2.00)"));

    // Without the frequency flag, or before a second start, no frequency.
    TaJuceProfilerItem once ("Editor_render", true);
    once.setEnabled (true);
    measure (once, base, 2.0);
    EXPECT_FALSE (once.getDescription().contains ("freq"));
}

TEST (TaJuceProfilerItem, IntervalAverageStartsAtTheSecondMeasurement)
{
    TaJuceProfilerItem render ("Editor_render", true);
    render.setEnabled (true);

    // The counter reads far from 0; the first start must not count as an interval.
    measure (render, base, 1.0);
    EXPECT_EQ (render.getSmoothedInterval(), 0.0);
    measure (render, base + 20.0, 1.0);
    // The first interval is 20 ms: 0.01 * 20 = 0.2.
    EXPECT_NEAR (render.getSmoothedInterval(), 0.2, 1.0e-6);

    // Nor does the pause while profiling was off.
    render.setEnabled (false);
    render.setEnabled (true);
    // After enabling again, this start only sets the base for the next interval; the 60 s gap is
    // not counted.
    measure (render, base + 60000.0, 1.0);
    EXPECT_NEAR (render.getSmoothedInterval(), 0.2, 1.0e-6);
    measure (render, base + 60020.0, 1.0);
    // The next interval is again 20 ms, so the average is 0.99 * 0.2 + 0.01 * 20 = 0.398.
    EXPECT_NEAR (render.getSmoothedInterval(), 0.99 * 0.2 + 0.2, 1.0e-6);
}

TEST (TaJuceProfilerItem, ResetKeepsOnlyTheLastDuration)
{
    TaJuceProfilerItem item ("Section", true);
    item.setEnabled (true);
    measure (item, base, 8.0, 16.0);
    measure (item, base + 20.0, 8.0, 16.0);

    item.reset();
    EXPECT_DOUBLE_EQ (item.getLastDuration(), 8.0);
    EXPECT_EQ (item.getSmoothedDuration(), 0.0);
    EXPECT_EQ (item.getSmoothedLoad(), 0.0);
    EXPECT_EQ (item.getSmoothedInterval(), 0.0);
    EXPECT_EQ (item.getPeakDuration(), 0.0);
    EXPECT_EQ (item.getPeakLoad(), 0.0);
    // Reset also clears the frequency flag set by the constructor.
    EXPECT_FALSE (item.getShowFrequency());
    EXPECT_FALSE (item.isRunning());
}

TEST (TaJuceProfilerScope, StopsWhenTheScopeIsLeftByAnException)
{
    TaJuceProfiler profiler;
    profiler.setEnabled (1);
    auto* item = profiler.getItem (TaJuceProfiler::processBlockItem);

    try
    {
        // 512 samples at 48000 Hz give a budget of about 10.67 ms, so any positive duration gives
        // a positive load.
        TaJuceProfilerScope scope (item, TaJuceProfilerItem::getBlockBudgetMs (512, 48000.0));
        EXPECT_TRUE (item->isRunning());

        const double entered = TaJuceProfilerItem::now();
        // Busy-waits until the counter has moved past 0.01 ms, so the measured duration is above
        // zero.
        while (TaJuceProfilerItem::now() <= entered + 0.01) {}

        throw std::runtime_error ("leave");
    }
    catch (const std::runtime_error&) {}

    EXPECT_FALSE (item->isRunning());
    EXPECT_GT (item->getLastDuration(), 0.0);
    EXPECT_GT (item->getPeakLoad(), 0.0);

    // A disabled item is not started by the guard, and a null item is fine.
    profiler.setEnabled (0);
    {
        TaJuceProfilerScope scope (item);
        EXPECT_FALSE (item->isRunning());
        // A guard given a null item does nothing when built or left.
        TaJuceProfilerScope none (nullptr);
    }
}
