/*
 * Shows the largest held peak of any number of level sources as the text of a button. Each source
 * keeps its peak hold behind a spin lock, so levels can be offered from another thread while the
 * read-out reads or resets the peak. The read-out keeps its source list and the last drawn text
 * and colour under its paint lock. The editors' polling (hasNewContent) and each frame (paintOgl)
 * both derive the text and colour from all sources, and a frame that sees a change asks for
 * another. A press resets every source and then sets the value to 1 and to 0.
 */
#include "ta_juce_helpers/controls/readouts/TaJucePeakReadout.h"

void TaJucePeakLevelSource::offer (float level) noexcept
{
    const juce::SpinLock::ScopedLockType lock (m_lock);
    m_peak.update (level);
}

float TaJucePeakLevelSource::readPeak() noexcept
{
    const juce::SpinLock::ScopedLockType lock (m_lock);
    return m_peak.getValue();
}

void TaJucePeakLevelSource::resetPeak() noexcept
{
    const juce::SpinLock::ScopedLockType lock (m_lock);
    m_peak.reset();
}

void TaJucePeakLevelSource::configure (float decayRate, float direction, float holdSeconds, PeakHold::Clock clock) noexcept
{
    // All four fields change under one lock, so an offer or read on another thread sees either the
    // old settings or the new ones, never a mix.
    const juce::SpinLock::ScopedLockType lock (m_lock);
    m_peak.decayRate = decayRate;
    m_peak.direction = direction;
    m_peak.holdSeconds = holdSeconds;
    m_peak.clock = clock;
}

//==============================================================================
TaJucePeakReadout::TaJucePeakReadout (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
    // The flags are read, or-ed with the text-mode bit and written back as one value.
    m_buttonFlags = (juce::uint8) (m_buttonFlags.load() | textModeFlag);
    // Polling makes the editors' ticks ask hasNewContent whether a frame is needed, so a read-out
    // that is holding still still learns of a source's change.
    setPolledForContent (true);
}

TaJucePeakReadout::~TaJucePeakReadout() = default;

void TaJucePeakReadout::addSource (TaJucePeakLevelSource* source)
{
    if (source == nullptr)
        return;
    {
        // paintOgl and hasNewContent walk the list under the same lock.
        const juce::ScopedLock lock (m_paintLock);
        m_sources.add (source);
    }
    // A frame is asked for, so the new source's peak shows without waiting for a poll.
    requestFrame();
}

void TaJucePeakReadout::removeSource (TaJucePeakLevelSource* source)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        // Removes every copy of the source. A null source matches nothing, as addSource never
        // stores one.
        m_sources.removeAllInstancesOf (source);
    }
    requestFrame();
}

juce::String TaJucePeakReadout::textFor (float peak, float floor)
{
    // A floor equal to the peak still shows a number. Example: peak -3.24 with floor -100 gives
    // "3.2", and peak 0.5 gives "-0.5"; peak -120 with floor -100 gives "-".
    return floor > peak ? juce::String ("-") : juce::String (-peak, 1);
}

juce::Colour TaJucePeakReadout::colourFor (float peak) noexcept
{
    return peak < 0.0f ? juce::Colour (0xff000000) : juce::Colour (0xffff0000);
}

TaJucePeakReadout::Shown TaJucePeakReadout::readSources()
{
    // The start values lie beyond any real level, so the first source sets both. The sources are
    // read one after another, each under its own spin lock. Callers hold m_paintLock and have
    // checked that the list is not empty.
    float peak = -1.0e10f, floor = 1.0e10f;
    for (auto* source : m_sources)
    {
        peak = juce::jmax (peak, source->readPeak());
        floor = juce::jmin (floor, source->getLowerLimit());
    }
    return { textFor (peak, floor), colourFor (peak) };
}

bool TaJucePeakReadout::hasNewContent()
{
    const juce::ScopedLock lock (m_paintLock);
    if (m_sources.isEmpty())
        return false;
    const auto now = readSources();
    // The comparison is with what the last frame drew, not with the last poll, so a change counts
    // as new until a frame has drawn it.
    return now.text != m_shown.text || now.colour != m_shown.colour;
}

void TaJucePeakReadout::paintOgl (juce::uint32 elapsedMs)
{
    const juce::ScopedLock lock (m_paintLock);
    // With no sources the button itself is not drawn, and m_shown keeps what was last drawn.
    if (m_sources.isEmpty())
        return;

    const auto now = readSources();
    // Every state gets the peak colour, so pressing or toggling does not change the fill.
    for (auto& c : m_stateColours)
        c = now.colour;

    // While the read-out moves (a peak decaying) the next frame is asked for at once; one that
    // holds still asks for nothing, and the editors' ticks find its next change.
    if (now.text != m_shown.text || now.colour != m_shown.colour)
        requestFrame();
    m_shown = now;

    // The text is the frame's own: set here under the paint lock (setText would wait for this
    // very frame).
    m_texts[juce::jlimit (0, 3, isOn())] = now.text;
    TaJuceButton::paintOgl (elapsedMs);
}

void TaJucePeakReadout::mouseDown (const juce::MouseEvent& e)
{
    recordSweepStart (e);
    // m_resetting is true only while the sources are being reset. A press that arrives then does
    // nothing beyond recording the sweep start.
    if (m_resetting)
        return;

    {
        // The setter puts m_resetting back to false when the block is left.
        const juce::ScopedValueSetter<bool> guard (m_resetting, true);
        const juce::ScopedLock lock (m_paintLock);
        for (auto* source : m_sources)
            source->resetPeak();
    }

    // Listeners told of the value may delete this read-out. The safe pointer lets the second
    // setValue be skipped in that case.
    juce::Component::SafePointer<juce::Component> self (this);
    setValue (1.0f, true);
    if (self != nullptr)
        setValue (0.0f, true);
}

void TaJucePeakReadout::mouseUp (const juce::MouseEvent& e)
{
    // TaJuceControl's version is named directly, so any mouseUp between it and this class is
    // passed over.
    TaJuceControl::mouseUp (e);
}
