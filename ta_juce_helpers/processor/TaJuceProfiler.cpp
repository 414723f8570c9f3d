/*
 * Measures named code sections: each item takes a start and a stop time in milliseconds and keeps
 * the last, a smoothed and a peak duration. When a start came with a time budget, it keeps the
 * same figures for the duration's share of that budget. A stop pairs with the latest start, and a
 * stop with no open start, or while disabled, is ignored. Every value sits in a relaxed atomic, so
 * one thread can measure while another builds the description. The profiler owns its items and
 * switches them all on or off with its mode.
 */
#include "ta_juce_helpers/processor/TaJuceProfiler.h"

#include <cmath>

TaJuceProfilerItem::TaJuceProfilerItem (const juce::String& itemName, bool shouldShowFrequency)
    : showFrequency (shouldShowFrequency),
      name (itemName)
{
}

void TaJuceProfilerItem::setEnabled (bool shouldBeEnabled) noexcept
{
    // The exchange gives the old state, so only an off-to-on switch clears the interval's start.
    const bool wasEnabled = enabled.exchange (shouldBeEnabled, relaxed);

    // The time between the last start before switching off and the first start
    // after switching on again is no interval between measurements.
    if (shouldBeEnabled && ! wasEnabled)
        previousStart.store (0.0, relaxed);
}

void TaJuceProfilerItem::startAt (double nowMs, double budgetMs) noexcept
{
    if (! isEnabled())
        return;

    startTime.store (nowMs, relaxed);
    // A budget that is not finite or not positive is stored as 0, which turns off the load figures
    // for that measurement.
    budget.store (std::isfinite (budgetMs) && budgetMs > 0.0 ? budgetMs : 0.0, relaxed);
}

void TaJuceProfilerItem::stopAt (double nowMs) noexcept
{
    const double started = startTime.load (relaxed);

    // A start time of 0 marks no open measurement, so a second stop after one start is ignored.
    if (! isEnabled() || started == 0.0)
        return;

    const double a = smoothing;
    const double d = nowMs - started;

    lastDuration.store (d, relaxed);
    // Exponential smoothing: with a smoothing of 0.9, an average of 2 ms and a new 4 ms run give
    // 0.9*2 + 0.1*4 = 2.2 ms.
    smoothedDuration.store (a * smoothedDuration.load (relaxed) + (1.0 - a) * d, relaxed);
    peakDuration.store (juce::jmax (peakDuration.load (relaxed), d), relaxed);

    const double b = budget.load (relaxed);

    if (b != 0.0)
    {
        // Load is the share of the budget used: 2 ms in a 5 ms budget gives 0.4, shown as 40%.
        const double l = d / b;
        smoothedLoad.store (a * smoothedLoad.load (relaxed) + (1.0 - a) * l, relaxed);
        peakLoad.store (juce::jmax (peakLoad.load (relaxed), l), relaxed);
        // The budget is cleared, so each start must give its own.
        budget.store (0.0, relaxed);
    }

    startTime.store (0.0, relaxed);

    // The first measurement has no previous start: counting from the counter's
    // origin would swamp the interval average for thousands of measurements.
    const double previous = previousStart.load (relaxed);

    if (previous != 0.0)
        smoothedInterval.store (a * smoothedInterval.load (relaxed) + (1.0 - a) * (started - previous), relaxed);

    // Intervals run from start to start, not from stop to start.
    previousStart.store (started, relaxed);
}

void TaJuceProfilerItem::reset() noexcept
{
    startTime.store (0.0, relaxed);
    previousStart.store (0.0, relaxed);
    smoothedDuration.store (0.0, relaxed);
    smoothedLoad.store (0.0, relaxed);
    smoothedInterval.store (0.0, relaxed);
    peakDuration.store (0.0, relaxed);
    peakLoad.store (0.0, relaxed);
    budget.store (0.0, relaxed);
    // Reset also turns off the frequency display; lastDuration and the enabled state are kept.
    showFrequency.store (false, relaxed);
}

juce::String TaJuceProfilerItem::getDescription() const
{
    juce::String text (name);
    text << " ";

    const double load = peakLoad.load (relaxed);

    // A nonzero peak load means some measurement had a budget, so percentages are shown instead of
    // milliseconds.
    if (load != 0.0)
        text << juce::String (smoothedLoad.load (relaxed) * 100.0, 2) << "% ("
             << juce::String (load * 100.0, 2) << "%)";
    else
        text << juce::String (smoothedDuration.load (relaxed), 2) << " ("
             << juce::String (peakDuration.load (relaxed), 2) << ")";

    const double interval = smoothedInterval.load (relaxed);

    // The interval is in milliseconds: 16.67 ms gives 60.0 Hz.
    if (getShowFrequency() && interval != 0.0)
        text << ", freq = " << juce::String (1000.0 / interval, 1) << "Hz";

    return text;
}

double TaJuceProfilerItem::getBlockBudgetMs (int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;

    // 512 samples at 48000 Hz give 10.67 ms.
    return (double) numSamples / sampleRate * 1000.0;
}

//==============================================================================
TaJuceProfiler::TaJuceProfiler()
{
    addItem ("Processor_processBlock (vs sampleRate)");
    addItem ("Processor_timerCallback");
    // addItem returns the new item, so its options can be set right away.
    addItem ("Editor_render")->setShowFrequency (true);
    addItem ("Editor_updateGui");
}

TaJuceProfilerItem* TaJuceProfiler::addItem (const juce::String& itemName)
{
    return items.add (new TaJuceProfilerItem (itemName));
}

void TaJuceProfiler::setEnabled (int newMode) noexcept
{
    setMode (newMode);

    // Any nonzero mode enables every item; 0 disables them all.
    for (auto* item : items)
        item->setEnabled (newMode != 0);
}
