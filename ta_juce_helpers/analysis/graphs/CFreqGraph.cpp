// CFreqGraph: records, ranges and parameters, the mouse on the axis strips, the frame's entry.
// The fetches are in CFreqGraphFetch.cpp, the drawing helpers in CFreqGraphDrawing.cpp.
#include "ta_juce_helpers/analysis/graphs/CFreqGraph.h"

#include "ta_juce_helpers/analysis/base/TaJuceFrameKey.h"
#include "ta_juce_helpers/analysis/graphs/FreqGraphNotes.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

CFreqGraph::CFreqGraph (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
    setPolledForContent (true);
}

CFreqGraph::~CFreqGraph()
{
    // Out of the drawn tree between two frames, before the records go.
    removeFromDrawnTree (*this);
}

//==============================================================================
// Records

int CFreqGraph::getNumDispInfos()
{
    // m_lock is re-entered by callers that already hold it, such as setNumPoints; a
    // juce::CriticalSection allows that.
    const juce::ScopedLock lock (m_lock);
    return m_dispInfos.size();
}

CFreqGraph::DispInfo* CFreqGraph::getDispInfo (int index)
{
    const juce::ScopedLock lock (m_lock);
    // The unsigned compare rejects negative and too-large indexes in one test; index -1 becomes a
    // huge value and returns nullptr.
    return (unsigned) index < (unsigned) m_dispInfos.size() ? m_dispInfos.getUnchecked (index) : nullptr;
}

void CFreqGraph::ensureNumDispInfos (int n)
{
    const juce::ScopedLock lock (m_lock);
    // This only ever grows the list; records already there keep their state.
    while (m_dispInfos.size() < n)
        m_dispInfos.add (new DispInfo());
}

void CFreqGraph::setNumPoints (int n)
{
    {
        const juce::ScopedLock lock (m_lock);
        for (int i = 0, count = getNumDispInfos(); i < count; ++i)
            if (auto* record = getDispInfo (i))
                record->setNumPoints (juce::jmax (n, 1));
    }
    // The frame is requested only after the lock is released.
    requestFrame();
}

void CFreqGraph::resetAllDispInfos()
{
    {
        const juce::ScopedLock lock (m_lock);
        for (int i = 0, count = getNumDispInfos(); i < count; ++i)
            if (auto* record = getDispInfo (i))
                record->reset();
    }
    requestFrame();
}

void CFreqGraph::setDispInfoObserver (int dispIndex, int slot, ObserverPtr observer)
{
    // A slot outside 0 .. numSources - 1 is ignored, as is a dispIndex that names no record.
    if ((unsigned) slot >= (unsigned) DispInfo::numSources)
        return;

    // The old observer is released after the lock.
    ObserverPtr old;
    {
        const juce::ScopedLock lock (m_lock);
        if (auto* record = getDispInfo (dispIndex))
        {
            // The old observer is moved into old and destroyed when old leaves scope, after the
            // lock guard. Its release therefore never runs while a frame waits on m_lock.
            old = std::move (record->m_observers[slot]);
            record->m_observers[slot] = std::move (observer);
        }
    }
    requestFrame();
}

void CFreqGraph::setLegacyMode (bool on)
{
    // Sources and modes change only here and in setDispInfoObserver, both on the message
    // thread: the copies are made outside the lock, which a frame may be waiting for.
    struct Copy { DispInfo* record; int source; ObserverPtr frozen; };
    std::vector<Copy> copies;
    if (on)
    {
        for (int i = 0, count = getNumDispInfos(); i < count; ++i)
        {
            auto* record = getDispInfo (i);
            // Records already in legacy mode keep their frozen copies; only the others get new
            // ones.
            if (record == nullptr || record->m_legacyMode)
                continue;
            for (int s = 0; s < DispInfo::numLegacySources; ++s)
            {
                ObserverPtr source;
                {
                    const juce::ScopedLock lock (m_lock);
                    // Each source is read under a short lock, and the copy is made with no lock
                    // held.
                    source = record->m_observers[s];
                }
                if (source == nullptr)
                    continue;
                // The frozen copy gets the source's channel count and twice its half size.
                ObserverPtr frozen (new TaJuceObserverFrequencyDomainLegacy (source->getNumChannels(),
                                                                             2 * source->getHalfSize(), 0.0f));
                frozen->copyFrom (source);
                // The copy does not take the size normalisation: without it a source that is
                // not normalised would be shown at another level once frozen.
                frozen->setNormaliseBySize (source->getNormaliseBySize());
                copies.push_back ({ record, s, frozen });
            }
        }
    }

    // released is declared before the lock, so the replaced frozen copies are destroyed only after
    // the lock is released.
    std::vector<ObserverPtr> released;
    const juce::ScopedLock lock (m_lock);
    for (auto& c : copies)
    {
        released.push_back (std::move (c.record->m_legacyObservers[c.source]));
        c.record->m_legacyObservers[c.source] = std::move (c.frozen);
    }
    // Switching off only clears the flags. Frozen copies stay where they are until the next
    // switch-on replaces them.
    for (int i = 0, count = getNumDispInfos(); i < count; ++i)
        if (auto* record = getDispInfo (i))
            record->m_legacyMode = on;
    requestFrame();
}

void CFreqGraph::plotClicked (const juce::MouseEvent&)
{
    // Any plot click restarts every record.
    resetAllDispInfos();
}

//==============================================================================
// Ranges, limits and bound parameters

void CFreqGraph::setFrequencyLimits (float min, float max, float defaultMin, float defaultMax)
{
    m_freqLimitMin = min;
    m_freqLimitMax = max;
    // limitAsDefault makes a default equal to the limit itself. For example, (20, 20000,
    // limitAsDefault, 1000) gives defaults of 20 and 1000.
    m_defaultFreqMin = defaultMin == limitAsDefault ? min : defaultMin;
    m_defaultFreqMax = defaultMax == limitAsDefault ? max : defaultMax;
}

void CFreqGraph::setLevelLimits (float min, float max, float defaultBottom, float defaultTop)
{
    m_levelLimitMin = min;
    m_levelLimitMax = max;
    m_defaultLevelBottom = defaultBottom == limitAsDefault ? min : defaultBottom;
    m_defaultLevelTop = defaultTop == limitAsDefault ? max : defaultTop;
}

void CFreqGraph::setFrequencyRange (float min, float max)
{
    // The compare is exact. Repeating the current range does nothing, not even a frame request.
    if (min == m_freqMin.load() && max == m_freqMax.load())
        return;

    {
        // Both ends change between two frames.
        const juce::ScopedLock lock (m_lock);
        // Anchor 0 lets only the minimum change, anchor 2 only the maximum, and any other value
        // both. With anchor 0, asking for 50 .. 5000 on a 20 .. 20000 range gives 50 .. 20000.
        const int anchor = m_zoomAnchor.load();
        if (anchor != 2)
            m_freqMin = min;
        if (anchor != 0)
            m_freqMax = max;
    }

    // The parameters get the stored ends, not the arguments, so a pinned end is reported as it
    // stands.
    setBoundParameter (m_freqMinParam.load(), FreqGraphZoom::normalisedFrequency (m_freqMin.load()));
    setBoundParameter (m_freqMaxParam.load(), FreqGraphZoom::normalisedFrequency (m_freqMax.load()));
    // Peak holds of both curves are cleared, because they belonged to the old frequency mapping.
    clearPeakHolds (0);
    clearPeakHolds (1);

    {
        const juce::ScopedLock lock (m_lock);
        // With averaging on, every record's average count restarts at 0.
        if (m_averaging.load())
            for (int i = 0, count = getNumDispInfos(); i < count; ++i)
                if (auto* record = getDispInfo (i))
                    record->m_averageCount = 0;
    }
    requestFrame();
}

void CFreqGraph::setLevelRange (float bottom, float top, bool notify)
{
    if (bottom == m_levelBottom.load() && top == m_levelTop.load())
        return;

    {
        const juce::ScopedLock lock (m_lock);
        m_levelBottom = bottom;
        m_levelTop = top;
    }
    // With notify false, the bound level parameters keep their values.
    if (notify)
    {
        setBoundParameter (m_levelBottomParam.load(), FreqGraphZoom::normalisedLevel (bottom));
        setBoundParameter (m_levelTopParam.load(), FreqGraphZoom::normalisedLevel (top));
    }
    clearPeakHolds (0);
    clearPeakHolds (1);
    requestFrame();
}

void CFreqGraph::resetLevelRange()
{
    setLevelRange (m_defaultLevelBottom.load(), m_defaultLevelTop.load(), true);
}

void CFreqGraph::setBoundParameter (int index, float value)
{
    // No bound parameter, or a NaN value, sends nothing.
    if (index == noParameter || std::isnan (value))
        return;
    auto* processor = getProcessor();
    if (processor == nullptr)
        return;

    // The value is clamped to 0 .. 1. A value equal to the stored one is not sent again, so
    // repeated ranges cause no parameter changes.
    value = juce::jlimit (0.0f, 1.0f, value);
    if (processor->getParamRecord (index).value.load() == value)
        return;
    processor->setParameterValue (index, value, false);
}

void CFreqGraph::setAllOpacities (float alpha)
{
    for (auto& a : m_alphas)
        a = alpha;
    requestFrame();
}

void CFreqGraph::setZoomAnchor (int anchor)
{
    if (m_zoomAnchorsEnabled.load() && m_zoomAnchor.exchange (anchor) != anchor)
        requestFrame();
}

//==============================================================================
// Axes, notes and the readout

FreqGraphLogAxis CFreqGraph::getPlotAxis() const
{
    // With margins on, the plot axis starts at the left margin. For width 400 and margin 40, it is
    // built from left 40 and width 360.
    const bool margins = m_useMargins.load();
    const int left = margins ? m_leftMargin.load() : 0;
    return { m_freqMin.load(), m_freqMax.load(), left, getWidth() - left };
}

FreqGraphLogAxis CFreqGraph::getComponentAxis() const
{
    // The component axis always spans the full width. Right clicks and the frame's usability test
    // use it.
    return { m_freqMin.load(), m_freqMax.load(), 0, getWidth() };
}

juce::String CFreqGraph::frequencyText (float frequency) const
{
    char text[48];
    // In note scale the text is the nearest key's name, empty when that key is below 1. Otherwise
    // it is whole hertz: 440.4 gives "440Hz" and 440.6 gives "441Hz".
    if (m_frequencyScale.load() == noteScale)
    {
        const int key = FreqGraphNotes::nearestKey (frequency);
        if (key < 1)
            return {};
        FreqGraphNotes::noteName (text, sizeof (text), key);
        return text;
    }
    std::snprintf (text, sizeof (text), "%.0fHz", (double) frequency);
    return text;
}

float CFreqGraph::nearestNoteFrequency (float frequency) const
{
    // Only in note scale is a clicked frequency moved to the nearest note.
    return m_frequencyScale.load() == noteScale ? FreqGraphNotes::nearestNoteFrequency (frequency) : frequency;
}

bool CFreqGraph::noteName (char* out, size_t size, int key) noexcept
{
    return FreqGraphNotes::noteName (out, size, key);
}

void CFreqGraph::setHoverText (const juce::String& text)
{
    // The text is cut to maxHoverTextLength before the compare. A long text that differs only past
    // the limit therefore counts as unchanged.
    auto limited = text.substring (0, maxHoverTextLength);
    {
        // The spin lock guards only the string. A frame is requested after it is released, and
        // only when the text changed.
        const juce::SpinLock::ScopedLockType lock (m_hoverLock);
        if (m_hoverText == limited)
            return;
        std::swap (m_hoverText, limited);
    }
    requestFrame();
}

juce::String CFreqGraph::getHoverText() const
{
    const juce::SpinLock::ScopedLockType lock (m_hoverLock);
    return m_hoverText;
}

void CFreqGraph::updateReadout (const juce::MouseEvent&, float frequency)
{
    // A NaN frequency, which is what the mouse handler passes when the axis is unusable, clears
    // the readout.
    setHoverText (std::isfinite (frequency) ? frequencyText (frequency) : juce::String());
}

std::vector<FrequencyGridLine> CFreqGraph::getFrequencyGridLines()
{
    const juce::ScopedLock lock (m_lock);
    // The lines are copied under the lock, so the caller gets a consistent set.
    return { m_gridLines, m_gridLines + m_numGridLines };
}

std::vector<LevelGridLine> CFreqGraph::getLevelGridLines()
{
    const juce::ScopedLock lock (m_lock);
    return { m_levelLines, m_levelLines + m_numLevelLines };
}

//==============================================================================
// The frame

std::uint64_t CFreqGraph::contentStamp()
{
    // The stamp mixes each slot's observer pointer with its content generation. Changing a source,
    // letting a frozen copy take over, or new data in the same observer all change its input.
    // Empty slots add a null pointer and 0.
    TaJuceFrameKey stamp;
    for (int i = 0, count = getNumDispInfos(); i < count; ++i)
    {
        const auto* record = getDispInfo (i);
        if (record == nullptr)
            continue;
        for (int s = 0; s < DispInfo::numSources; ++s)
        {
            // The observer a fetch of this source reads (fetchSource): a frozen copy, or the source.
            const TaJuceObserver* observer = record->m_observers[s].get();
            if (observer != nullptr && record->m_legacyMode && s < DispInfo::numLegacySources
                && record->m_legacyObservers[s] != nullptr)
                observer = record->m_legacyObservers[s].get();
            stamp.add (observer);
            stamp.add (observer != nullptr ? observer->getContentGeneration() : 0u);
        }
    }
    return stamp.get();
}

bool CFreqGraph::hasNewContent()
{
    // This is a try-lock. While a frame or a change holds m_lock, the poll reports nothing new
    // instead of waiting, and a later poll sees the change.
    const juce::ScopedTryLock lock (m_lock);
    if (! lock.isLocked())
        return false;
    if (contentStamp() != m_drawnStamp)
        return true;
    // m_wakeAtMs of 0 means no timed wake-up. Otherwise content counts as new once the analysis
    // clock reaches that time.
    return m_wakeAtMs != 0 && ta::analysisClockNow().toMilliseconds() >= m_wakeAtMs;
}

void CFreqGraph::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_lock);
    // The generations first: whatever comes after them is found by the next poll.
    m_drawnStamp = contentStamp();
    m_motion.start();
    m_wakeAtMs = 0;
    // An empty size or an unusable axis draws nothing. The stamp is already taken and the wake-up
    // cleared, so no further frame follows until content changes.
    if (getWidth() < 1 || getHeight() < 1 || ! getComponentAxis().isUsable())
        return;

    drawBackground();
    drawContent();

    // While something drawn still moves by itself the next frame is asked for at once.
    m_wakeAtMs = m_motion.getWakeAtMs();
    if (m_motion.hasMoved())
        requestFrame();
}

void CFreqGraph::drawContent()
{
    // The base draws curve 0 only; derived graphs add their overlays.
    drawCurve (0);
}

// The base has no curve to draw.
void CFreqGraph::drawCurve (int) {}

void CFreqGraph::resized()
{
    // One point per pixel column, and every opacity follows the current fade.
    setNumPoints (getWidth());
    TaComponentFadeEffect::setSize (getWidth(), getHeight());
    setAllOpacities (getFade());
}

//==============================================================================
// The mouse

int CFreqGraph::edgeZoneAt (int x) const noexcept
{
    // The width is split into quarters. On 400 px, x < 100 is zone 0, x > 300 is zone 2, and the
    // rest is zone 1.
    const int w = getWidth();
    if (x < w / 4)
        return 0;
    if (x > 3 * w / 4)
        return 2;
    return 1;
}

bool CFreqGraph::isOverFrequencyStrip (int y) const noexcept
{
    // The frequency strip is a 10 px band starting at the top of the bottom margin. For height 300
    // and margin 20 it covers y 280 .. 289.
    const int top = getHeight() - m_bottomMargin.load();
    return y >= top && y < top + 10;
}

bool CFreqGraph::isOverLevelStrip (int x) const noexcept
{
    // Side 1 puts the hit area at the right edge and side 0 at the left edge; any other side has
    // no level strip.
    const int side = m_levelLabelSide.load(), hit = m_levelAxisHitWidth.load(), w = getWidth();
    if (side == 1)
        return x >= w - hit && x < w;
    if (side == 0)
        return x >= 0 && x < hit;
    return false;
}

void CFreqGraph::mouseMove (const juce::MouseEvent& e)
{
    // The values before the move are kept so a frame is requested only when the strip highlight
    // changes.
    const int modeBefore = m_mouseMode.load(), anchorBefore = m_zoomAnchor.load();
    if (m_axesInteractive.load())
    {
        // The frequency strip is checked first, so where the two strips overlap it wins.
        if (isOverFrequencyStrip (e.y))
        {
            if (m_zoomAnchorsEnabled.load())
                m_zoomAnchor = edgeZoneAt (e.x);
            m_mouseMode = 1;
            setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
        }
        else if (m_levelAxisInteractive.load() && isOverLevelStrip (e.x))
        {
            m_mouseMode = 2;
            setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
        }
        else
        {
            m_mouseMode = 0;
            setMouseCursor (juce::MouseCursor::NormalCursor);
        }
    }

    if (m_showHoverReadout.load())
    {
        const auto axis = getPlotAxis();
        // An unusable plot axis passes NaN, which the readouts turn into empty text.
        updateReadout (e, axis.isUsable() ? axis.frequencyAt ((float) e.x) : std::nanf (""));
    }
    if (m_mouseMode.load() != modeBefore || m_zoomAnchor.load() != anchorBefore)
        requestFrame();   // the strip's highlight
}

void CFreqGraph::mouseExit (const juce::MouseEvent& e)
{
    TaJuceControl::mouseExit (e);
    m_mouseMode = 0;
    if (m_zoomAnchorsEnabled.load())
        m_zoomAnchor = 1;
    setHoverText ({});
    requestFrame();
}

void CFreqGraph::mouseDown (const juce::MouseEvent& e)
{
    TaJuceControl::mouseDown (e);
    beginGesture();

    // When interceptPlotMouseDown takes the press, nothing below runs, but pointer activity and a
    // frame request still follow.
    if (! interceptPlotMouseDown (e))
    {
        bool onAxisStrip = false;
        // The right button is handled before the axis strips. Its frequency comes from the
        // full-width axis, moved to a note in note scale.
        if (e.mods.isRightButtonDown())
        {
            const auto axis = getComponentAxis();
            if (axis.isUsable())
                handleClick (e, nearestNoteFrequency (axis.frequencyAt ((float) e.x)));
        }
        else if (m_axesInteractive.load() && isOverFrequencyStrip (e.y))
        {
            // Ctrl resets the frequency range to its defaults before the drag starts.
            if (e.mods.isCtrlDown())
                setFrequencyRange (m_defaultFreqMin.load(), m_defaultFreqMax.load());
            if (m_zoomAnchorsEnabled.load())
                m_zoomAnchor = edgeZoneAt (e.x);
            m_mouseMode = 3;
            setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
            onAxisStrip = true;
        }
        else if (m_axesInteractive.load() && m_levelAxisInteractive.load() && isOverLevelStrip (e.x))
        {
            if (e.mods.isCtrlDown())
                resetLevelRange();
            setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
            m_mouseMode = 4;
            onAxisStrip = true;
        }

        if (onAxisStrip)
        {
            // Axis drags measure their movement from this point.
            m_lastMouseX = e.x;
            m_lastMouseY = e.y;
        }
        else
        {
            // Every press that does not start an axis drag (the right button's too). Its drag
            // is a plot drag, whatever mode the last pointer move left.
            m_mouseMode = 0;
            setMouseCursor (juce::MouseCursor::NormalCursor);
            plotClicked (e);
        }
    }
    pointerActivity();
    requestFrame();
}

void CFreqGraph::mouseDrag (const juce::MouseEvent& e)
{
    TaJuceControl::mouseDrag (e);
    pointerActivity();

    // Modes 3 and 4 are set only by an axis-strip press; every other mode drags the plot.
    const int mode = m_mouseMode.load();
    if (mode == 3)
        dragFrequencyAxis (e);
    else if (mode == 4)
        dragLevelAxis (e);
    else
        plotDragged (e);
}

void CFreqGraph::mouseUp (const juce::MouseEvent& e)
{
    TaJuceControl::mouseUp (e);
    endGesture();
}

void CFreqGraph::dragFrequencyAxis (const juce::MouseEvent& e)
{
    // Shift makes the drag ten times finer.
    const float fine = e.mods.isShiftDown() ? 0.1f : 1.0f;
    FreqGraphZoom::FrequencyRange range {};
    if (! FreqGraphZoom::dragFrequency ({ m_freqMin.load(), m_freqMax.load() }, { m_freqLimitMin.load(), m_freqLimitMax.load() },
                                        e.x, e.y, m_lastMouseX, m_lastMouseY, getWidth(), fine, range))
        return;

    // The reference point moves only when dragFrequency returns a range. Small moves it rejects
    // therefore add up until one gets through.
    m_lastMouseX = e.x;
    m_lastMouseY = e.y;
    setFrequencyRange (range.min, range.max);
}

void CFreqGraph::dragLevelAxis (const juce::MouseEvent& e)
{
    const float fine = e.mods.isShiftDown() ? 0.1f : 1.0f;
    FreqGraphZoom::LevelRange range {};
    if (! FreqGraphZoom::dragLevel ({ m_levelBottom.load(), m_levelTop.load() }, { m_levelLimitMin.load(), m_levelLimitMax.load() },
                                    e.x, e.y, m_lastMouseX, m_lastMouseY, getHeight(), fine, range))
        return;

    // The level range is applied first and the reference point moved after; as with frequency,
    // rejected moves keep the old reference point.
    setLevelRange (range.bottom, range.top, true);
    m_lastMouseX = e.x;
    m_lastMouseY = e.y;
}
