// The alignment editor following its processor: the group drop-down, the channel strips
// (rebuilt and refreshed from the group's rows), the Align button's progress, the capture
// panel, the busy icon and the report of channels without correlation.
#include "velidor/editor/VelidorEditor.h"

#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorTheme.h"

using namespace VelidorTheme;
namespace L = VelidorLayout;

namespace
{

/** Whether row i belongs to a stereo instance: it is a right channel, or the next row is the
    right channel of the same instance. */
bool isStereoRow (const juce::Array<ChannelStripInfo>& rows, int i)
{
    const auto& row = rows.getReference (i);
    if (row.channel == 1)
        return true;
    return i + 1 < rows.size() && rows.getReference (i + 1).channel == 1
        && rows.getReference (i + 1).owner == row.owner && rows.getReference (i + 1).ownerSerial == row.ownerSerial;
}

/** The level observer of a row's channel, while its instance is still registered (the row
    itself may outlive the instance: it is only a copy). */
TaJuceObserver::Ptr levelObserverOf (const ChannelStripInfo& row)
{
    const juce::ScopedLock sl (VelidorProcessor::getInstanceRegistryLock());
    if (! VelidorProcessor::isRegistered (row.owner, row.ownerSerial))
        return nullptr;
    return row.owner->getLevelObserver (row.channel);
}
} // namespace

//==============================================================================
VelidorAlignCaption VelidorAlignCaption::forState (float calculateAlignment, int capturedSamples, double sampleRate,
                                                   int calculating)
{
    VelidorAlignCaption result;

    if (calculateAlignment != 0.0f)
    {
        const int n = capturedSamples;
        const int s = (int) sampleRate;
        if (n == 0)
            result.caption = "Waiting...";
        else
            for (int k = 1; k <= 5; ++k)
                if (n > 0 && (juce::int64) n < (juce::int64) k * s)
                {
                    result.caption = juce::String (k);
                    break;
                }
        return result;   // five seconds or more: the caption stays; the lock is not touched
    }

    if (calculating != 0)
    {
        result.caption = "Calculating...";
        result.lock = Lock::lock;
    }
    else
    {
        result.caption = "Align";
        result.lock = Lock::unlock;
    }
    return result;
}

juce::String VelidorEditor::shownTrackName (const juce::String& trackName, int channel, bool stereo)
{
    if (! stereo)
        return trackName;
    return trackName.substring (0, L::stereoNameLength) + (channel == 1 ? "[R]" : "[L]");
}

//==============================================================================
void VelidorEditor::refreshFromProcessor()
{
    auto& p = m_velidorProcessor;

    refillGroupSelector();

    if (p.getChannelValuesChanged())
        refreshChannelStrips();

    // Tested after the refresh, which may have asked for a rebuild.
    if (p.getChannelListChanged())
        rebuildChannelStrips();

    const auto& record = p.getParamRecord (VelidorParam::CalculateAlignment);
    if (record.changed)
        showCaptureControls (record.value != 0.0f);
}

void VelidorEditor::refillGroupSelector()
{
    m_groupSelector.setItems (VelidorProcessor::getGroupNameList(), 0);
}

void VelidorEditor::showCaptureControls (bool capturing)
{
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    auto& fader = m_btnControlsFader;

    if (! capturing)
    {
        fader.setVisible (false);
        for (int i = fader.getNumChildComponents(); --i >= 0;)
            fader.removeChildComponent (i);
        m_mainGrid.setCellComponent (5, 2, &m_btnAlign);
        m_btnCancel.setVisible (false);
        return;
    }

    if (m_btnAlign.getParentComponent() == &fader)
        return;   // shown already

    // The Align button stays where it is on the screen, now on the panel, with Cancel beside it.
    const auto topLeft = fader.getLocalPoint (&m_btnAlign, juce::Point<int>());
    m_mainGrid.removeComponent (&m_btnAlign);
    fader.addChildComponent (m_btnAlign, -1);
    fader.addChildComponent (m_btnCancel, -1);
    m_btnAlign.setTopLeftPosition (topLeft);
    m_btnAlign.setVisible (true);
    m_btnCancel.setTopLeftPosition (m_btnAlign.getRight() + L::cancelGap, m_btnAlign.getY());
    fader.setVisible (true);
    m_btnCancel.setVisible (true);
}

//==============================================================================
void VelidorEditor::updateAlignState()
{
    auto& p = m_velidorProcessor;

    // 1. The Align button: progress and lock.
    const auto state = VelidorAlignCaption::forState (p.getParamRecord (VelidorParam::CalculateAlignment).value,
                                                      p.getCapturedSamples(), p.getSampleRate(), p.getCalculating());
    if (state.lock != VelidorAlignCaption::Lock::keep)
        m_btnAlign.setLocked (state.lock == VelidorAlignCaption::Lock::lock);
    if (state.caption.isNotEmpty() && m_btnAlign.getText() != state.caption)
        m_btnAlign.setText (state.caption, 4);

    // 2. The busy icon spins while a calculation that includes this instance runs.
    m_busyIcon.setBusy (p.getCalculating() == 1);

    // 3. The report: the names are copied here, so that frames never ask the registry.
    if (p.getShowNoCorrelationReport())
    {
        m_overlayWindow.setReportedTracks (VelidorProcessor::getUncorrelatedTracks());
        m_overlayWindow.setShown (true);
    }
    else if (m_overlayWindow.isVisible())
    {
        m_overlayWindow.setShown (false);
    }

    // 4. New group names.
    if (p.getGroupNamesChanged())
    {
        p.setGroupNamesChanged (false);
        refillGroupSelector();
    }

    // A change of the group's channels that came without a request for a full refresh (an
    // instance left this group for another, a layout changed) is shown at the next tick.
    if (p.getChannelListChanged() || p.getChannelValuesChanged())
        p.needsGuiRefresh = true;
}

//==============================================================================
bool VelidorEditor::areAllChannelsBypassed() const
{
    for (auto* strip : m_channelStrips)
        if (strip->m_btnBypass.getValue() == 0.0f)
            return false;
    return true;
}

void VelidorEditor::clearControlsGrid()
{
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);

    // The channel table and, while the strips scroll, their own table inside it.
    for (auto* table : { &m_controlsGrid, &m_stripsGrid })
    {
        const juce::ScopedLock gridLock (table->gridLock);
        table->clearAllCells();
        for (int r = 0; r < table->getNumRows(); ++r)
            for (int c = 0; c < table->getNumColumns(); ++c)
                table->setCellComponent (c, r, nullptr);
    }
}

void VelidorEditor::applyRowToStrip (int index, const juce::Array<ChannelStripInfo>& rows)
{
    auto& strip = *m_channelStrips.getUnchecked (index);
    const auto& row = rows.getReference (index);

    // Shown only: the strip's listeners hear nothing (its setters would write the row back, a
    // copy that may be older than the instance's values, and a value the host saved would
    // change under it). Only the user's own change of a control writes.
    strip.m_nChannel = row.channel;
    strip.m_dragDelay.setValue (row.delayAmount, false);
    strip.m_btnPolarity.setValue (row.polarity ? 1.0f : 0.0f, false);
    strip.m_btnBypass.setValue (row.bypass ? 1.0f : 0.0f, false);

    const auto name = shownTrackName (row.trackName, row.channel, isStereoRow (rows, index));
    if (strip.m_txtTrackName.getText() != name)
        strip.m_txtTrackName.setText (name);

    const auto observer = levelObserverOf (row);
    if (strip.m_audioIcon.getObserver() != observer)
        strip.m_audioIcon.setObserver (observer.get());

    strip.m_btnReference.setValue (row.isReference ? 1.0f : 0.0f, false);
    strip.m_btnReference.setLocked (row.isReference);
}

bool VelidorEditor::stripsShowRows (const juce::Array<ChannelStripInfo>& rows) const
{
    if (rows.size() != m_channelStrips.size())
        return false;

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows.getReference (i);
        const auto& strip = *m_channelStrips.getUnchecked (i);
        if (strip.m_pOwner != row.owner || strip.m_ownerSerial != row.ownerSerial || strip.m_nChannel != row.channel)
            return false;
    }
    return true;
}

void VelidorEditor::refreshChannelStrips()
{
    auto& p = m_velidorProcessor;

    // Cleared before the rows are read: a change made meanwhile raises it again.
    p.setChannelValuesChanged (false);
    const auto rows = p.getGroupChannels();

    if (! stripsShowRows (rows))
    {
        // Other channels than the strips stand for (a track left and another came, a layout
        // changed): never patched in place, every editor rebuilds.
        VelidorProcessor::notifyChannelListChanged();
        return;
    }

    for (int i = 0; i < rows.size(); ++i)
        applyRowToStrip (i, rows);

    m_btnBypassAll.setValue (areAllChannelsBypassed() ? 1.0f : 0.0f, false);
}

void VelidorEditor::rebuildChannelStrips()
{
    auto& p = m_velidorProcessor;
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);

    // 1. Away with the old strips (their controls leave the table first).
    clearControlsGrid();
    m_channelStrips.clear (true);

    // Cleared before the rows are read: a change made meanwhile raises it again.
    p.setChannelListChanged (false);

    // 2. The table: six rows, the last a fixed margin. (Its columns start afresh: those left
    //    from a layout with scrolling strips had other sizes.)
    auto& grid = m_controlsGrid;
    grid.setAutoLayout (false);
    const auto rows = p.getGroupChannels();
    grid.setNumColumns (0);
    grid.setNumColumns (1);
    grid.setNumRows (L::channelRows + 1);
    grid.setRowSize (L::channelRows, L::channelBottomMargin, true);

    // 3., 4. Headings and Bypass All.
    m_lblReference.setUp (this, "Reference");
    m_lblPolarity.setUp (this, "Polarity");
    m_lblSamples.setUp (this, "Samples");

    m_btnBypassAll.setTextColour (themeWhite, 4);
    m_btnBypassAll.setFont (m_oglComponent.getFont (2));
    m_btnBypassAll.setBackgroundColours (themeGrey, accentColour, themeGreyLight, accentColourLight);
    m_btnBypassAll.updateColours (true);
    m_btnBypassAll.setText ("Bypass All", 4);
    m_btnBypassAll.setSize (L::bypassAllWidth, L::bypassAllHeight);
    m_btnBypassAll.setOwner (this);
    m_btnBypassAll.addListener (this);

    // 5. The width follows the number of channels as far as the screen allows; beyond that
    //    the strips scroll.
    const int n = rows.size();
    const int w = L::stripWidthFor (n);
    const int maxWidth = getMaximumWidth();
    const int width = L::editorWidthFor (n, maxWidth);
    m_stripsWidthLimit = maxWidth;
    m_stripsScroll = L::stripsScroll (n, maxWidth);
    if (getWidth() != width)
        setSize (width, getHeight());

    // 6. Margin, headings, first spacer. While the strips scroll: margin, headings, then the
    //    scroll area over every row (it takes the rest of the width), whose own table starts
    //    with the first spacer.
    grid.setColumnMinimumSize (0, L::stripSpacing);
    grid.insertColumn (1);
    grid.setColumnSize (1, w, true);
    grid.setCellComponent (1, 0, &m_lblReference);
    grid.setCellComponent (1, 1, &m_lblPolarity);
    grid.setCellComponent (1, 2, &m_lblSamples);
    grid.insertColumn (2);

    auto& table = m_stripsScroll ? m_stripsGrid : grid;
    int spacer = 2;
    if (m_stripsScroll)
    {
        grid.setColumnSize (0, L::stripSpacing, true);
        grid.setCellComponent (2, 0, &m_stripArea);
        grid.setCellSpan (2, 0, 1, L::channelRows + 1);

        table.setAutoLayout (false);
        table.setNumColumns (0);
        table.setNumColumns (1);
        table.setNumRows (L::channelRows);
        table.setColumnSize (0, L::stripSpacing, true);
        spacer = 0;
    }

    // 7. One column per channel, each followed by a spacer.
    for (int i = 0; i < n; ++i)
    {
        const auto& row = rows.getReference (i);
        const int column = spacer + 1;
        table.insertColumn (column);
        table.setColumnSize (column, w, true);

        auto* strip = m_channelStrips.add (new ChannelControlStrip (this, row.owner, row.ownerSerial));

        auto& bottom = strip->m_gridBottom;
        bottom.setAutoLayout (false);
        bottom.setOwner (this);
        bottom.setName ("Strip Bottom Grid");
        bottom.setNumColumns (2);
        bottom.setNumRows (1);
        bottom.setColumnSize (1, L::audioIconColumnWidth, true);

        // The instance's own channels stand out.
        if (row.owner == &p && row.ownerSerial == p.getSerialNumber())
            strip->m_txtTrackName.m_textColour = accentColour;

        bottom.setCellComponent (0, 0, &strip->m_txtTrackName);
        bottom.setCellPlacement (0, 0, VelidorLayout::placeFullWidthMiddle);
        bottom.setCellComponent (1, 0, &strip->m_audioIcon);
        bottom.setCellPlacement (1, 0, VelidorLayout::placeCentred);
        bottom.setAutoLayout (true);

        applyRowToStrip (i, rows);

        table.setCellComponent (column, 0, &strip->m_btnReference);
        table.setCellPlacement (column, 0, VelidorLayout::placeCentred);
        table.setCellComponent (column, 1, &strip->m_btnPolarity);
        table.setCellPlacement (column, 1, VelidorLayout::placeFullWidthMiddle);
        table.setCellComponent (column, 2, &strip->m_dragDelay);
        table.setCellPlacement (column, 2, VelidorLayout::placeFullWidthMiddle);
        table.setCellComponent (column, 3, &strip->m_btnBypass);
        table.setCellPlacement (column, 3, VelidorLayout::placeFullWidthMiddle);
        table.setCellComponent (column, 4, &bottom);

        if (row.channel == 1)
        {
            // Between the two channels of a stereo instance: "-" beside polarity and delay.
            strip->m_lblSeparator1.setUp (this, "-");
            strip->m_lblSeparator2.setUp (this, "-");
            table.setCellComponent (spacer, 1, &strip->m_lblSeparator1);
            table.setCellComponent (spacer, 2, &strip->m_lblSeparator2);
            table.setColumnSize (spacer, L::stripSpacing, true);
        }

        table.insertColumn (column + 1);
        if (m_stripsScroll)
            table.setColumnSize (column + 1, L::stripSpacing, true);
        else
            table.setColumnMinimumSize (column + 1, L::stripSpacing);
        spacer = column + 1;
    }

    // 8. Bypass All and the last margin.
    const int bypassColumn = m_stripsScroll ? 3 : spacer + 1;
    grid.insertColumn (bypassColumn);
    grid.setColumnSize (bypassColumn, w, true);
    grid.setCellComponent (bypassColumn, 1, &m_btnBypassAll);
    grid.setCellSpan (bypassColumn, 1, 1, 2);
    grid.setCellPlacement (bypassColumn, 1, VelidorLayout::placeCentred);
    grid.insertColumn (grid.getNumColumns());
    if (m_stripsScroll)
        grid.setColumnSize (grid.getNumColumns() - 1, L::stripSpacing, true);
    else
        grid.setColumnMinimumSize (grid.getNumColumns() - 1, L::stripSpacing);

    if (m_stripsScroll)
    {
        table.setAutoLayout (true);
        m_stripArea.setContentWidth (L::scrolledContentWidth (n));
    }

    // 9.
    grid.setAutoLayout (true);
    m_btnBypassAll.setValue (areAllChannelsBypassed() ? 1.0f : 0.0f, false);
}
