#pragma once

#include "ta_juce_helpers/analysis/base/PeakHold.h"
#include "ta_juce_helpers/controls/TaJuceButton.h"

/** A level whose held peak a peak read-out shows: its peak hold and the lowest level it can
    report. The owner offers levels and the read-out reads and resets the peak; each of these
    takes the source's spin lock, so the owner may feed it on another thread. */
class TaJucePeakLevelSource
{
public:
    TaJucePeakLevelSource() = default;
    virtual ~TaJucePeakLevelSource() = default;

    /** Offers a level to the peak hold (PeakHold::update). */
    void offer (float level) noexcept;
    /** The held peak now (PeakHold::getValue). */
    float readPeak() noexcept;
    /** Starts the hold afresh (PeakHold::reset). */
    void resetPeak() noexcept;
    /** The lowest level the source reports; read-outs show "-" while the peak is below it. */
    virtual float getLowerLimit() const noexcept    { return m_lowerLimit; }

    /** Configures the hold (decay per second, direction, hold time) under the lock. */
    void configure (float decayRate, float direction, float holdSeconds, PeakHold::Clock clock = &ta::analysisClockNow) noexcept;

    float m_lowerLimit = -100.0f;

private:
    juce::SpinLock m_lock;
    PeakHold m_peak;

    JUCE_DECLARE_NON_COPYABLE (TaJucePeakLevelSource)
};

/** A button that shows the largest held peak of its sources, negated with one decimal ("3.2"
    for a peak of -3.2), on black while the peak is below 0 and on red from 0 up, or "-" while
    the sources' lower limit is above the peak. A click resets every source's peak hold and
    sends the value 1 and then 0 to the listeners. Frames: the editors' ticks poll the sources
    (hasNewContent: the text or colour would change), and while the shown peak moves each frame
    asks for the next. */
class TaJucePeakReadout : public TaJuceButton
{
public:
    explicit TaJucePeakReadout (const juce::String& componentName = {});
    ~TaJucePeakReadout() override;

    /** Adds a source (not owned); null is ignored. */
    void addSource (TaJucePeakLevelSource* source);
    void removeSource (TaJucePeakLevelSource* source);

    /** The text for a peak and a floor (pure). */
    static juce::String textFor (float peak, float floor);
    /** The fill of every state for a peak (pure). */
    static juce::Colour colourFor (float peak) noexcept;

    void paintOgl (juce::uint32 elapsedMs) override;
    bool hasNewContent() override;
    juce::String getTypeName() override          { return "TaJucePeakReadout"; }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    struct Shown { juce::String text; juce::Colour colour; };
    Shown readSources();                              // under m_paintLock

    juce::Array<TaJucePeakLevelSource*> m_sources;   // under m_paintLock
    Shown m_shown;                                    // the last frame's, under m_paintLock
    bool m_resetting = false;

    JUCE_DECLARE_NON_COPYABLE (TaJucePeakReadout)
};
