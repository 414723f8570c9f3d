#pragma once

#include "ta_juce_helpers/controls/TaJuceDragControl.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"
#include "ta_juce_helpers/opengl/busy/TaJuceOglBusyIcon.h"
#include "ta_juce_helpers/opengl/gradients/TaJuceGradient.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"
#include "ta_juce_helpers/opengl/scroll/TaJuceOglScrollArea.h"
#include "velidor/editor/ChannelControlStrip.h"
#include "velidor/editor/OverlayWindow.h"
#include "velidor/editor/TarvoVelidorLogo.h"
#include "velidor/editor/VelidorEditorLayout.h"
#include "velidor/editor/VelidorLabel.h"
#include "velidor/editor/VelidorMultilineButton.h"
#include "velidor/editor/VelidorNameEdit.h"
#include "velidor/editor/VelidorSelectorControl.h"

class VelidorProcessor;

/** The alignment editor: the window in which the user sees every channel of the instance's
    group, picks the group and its reference channel, sets polarity, bypass and delay per
    channel, renames the group and its tracks, and starts or cancels an alignment.

    It reads its group only through the static editor links of VelidorProcessor (the instance
    registry) and through flags of its own processor, which any instance raises; every 30 ms
    tick of the editor base refreshes what changed (VelidorEditorRefresh.cpp). What the user
    does with its controls goes to the parameters or to the editor links (VelidorEditorControls.cpp).

    The width follows the group's channel count up to the usable width of the screen the
    editor opens on; when the strips need more, they scroll in m_stripArea between the
    headings and Bypass All (the top row, the headings and the report stay in place).

    Threads and locks: everything runs on the message thread except drawing. Changes to the
    drawn tree (strips, cells, the capture panel, the report) happen under the surface's render
    lock; what a frame shows of other instances (their names, the report's list) is copied on
    the tick and handed over under that lock, so the render thread never asks the processor for
    anything but the threshold's text. Lock order: editor lock, render lock, instance registry,
    group names.
*/
class VelidorEditor : public TaJuceEditorBase,
                      public TaJuceBusyIcon::Listener
{
public:
    explicit VelidorEditor (VelidorProcessor& processor);
    ~VelidorEditor() override;

    //==============================================================================
    void resized() override;
    void parentHierarchyChanged() override;
    void applyDefaultSize() override;
    void buildLayout() override;
    void refreshFromProcessor() override;
    void updateAlignState() override;
    void updateProductExtraState() override {}
    void renderUnderlay() override;

    void controlValueChanged (TaJuceControl* control) override;
    void controlGestureStarted (TaJuceControl* control) override;
    void controlGestureEnded (TaJuceControl* control) override;
    void busyIconClicked() override {}

    /** The editor's own timer start at 30 ms (the creator uses the base's). */
    void startProductTimer()        { juce::Timer::startTimer (timerIntervalMs); }

    //==============================================================================
    // Following the processor (VelidorEditorRefresh.cpp)

    /** Re-reads the group's rows into the strips (shown, never written back); rows of other
        channels than the strips stand for ask every editor for a rebuild instead. */
    void refreshChannelStrips();
    /** Deletes the strips and builds one per row of the group, the width following their
        count. */
    void rebuildChannelStrips();
    /** True when every strip is bypassed (and when there is none). */
    bool areAllChannelsBypassed() const;
    /** Empties the channel table (no strip control stays in it). */
    void clearControlsGrid();

    /** The widest the window may be: setMaximumWidth's limit when one is set, else the usable
        width of the screen that holds the editor (the main screen while it is on none); 0
        when no screen is known (no limit). */
    int getMaximumWidth() const;
    /** A limit narrower than the screen's (0: the screen's again); the strips are laid out
        again at the next tick when it changes their width. */
    void setMaximumWidth (int width);
    /** True while the strips scroll (they need more than the widest window). */
    bool areStripsScrolling() const noexcept                 { return m_stripsScroll; }

    VelidorProcessor& getVelidorProcessor() const noexcept   { return m_velidorProcessor; }
    int getNumStrips() const noexcept                        { return m_channelStrips.size(); }
    ChannelControlStrip* getStrip (int i) const noexcept     { return m_channelStrips[i]; }
    bool isRenamingGroup() const noexcept                    { return m_btnRenameGroup.getValue() != 0.0f; }

    /** The name a strip shows: a mono channel's name as it is (the entry keeps its first 15
        characters), a stereo channel's first 12 characters followed by "[L]" or "[R]", so that
        the suffix always fits the entry's 15 characters. */
    static juce::String shownTrackName (const juce::String& trackName, int channel, bool stereo);

    //==============================================================================
    // Members in the order they are built.
    TaJuceDragControl m_corrThreshold { "m_corrThreshold" };
    TaJuceOglGridComponent m_mainGrid;
    TaJuceGradient m_mainGridBackground;
    TaJuceOglGridComponent m_utilityGrid;
    TaJuceGradient m_utilityGridBackground;
    TaJuceOglGridComponent m_controlsGrid;
    TaJuceOglScrollArea m_stripArea;           // the strips' window while they scroll
    TaJuceOglGridComponent m_stripsGrid;       // the strips' table inside it
    juce::OwnedArray<ChannelControlStrip> m_channelStrips;
    VelidorLabel m_lblReference, m_lblSamples, m_lblPolarity;
    TarvoVelidorLogo m_logo;
    TaJuceOglBusyIcon m_busyIcon;
    VelidorNameEdit m_txtGroupName;
    TaJuceRoundedButton m_btnAlign { "Align Button", 5, 0 };
    TaJuceRoundedButton m_btnCancel { "Cancel Button", 5, 0 };
    TaJuceRoundedButton m_btnTitle { "Title Button", 5, 0 };
    TaJuceRoundedButton m_btnRenameGroup { "Rename Group Button", 5, 0 };
    VelidorMultilineButton m_btnBypassAll { "Bypass All Button" };
    VelidorSelectorControl m_groupSelector;
    TaJuceRoundedButton m_btnControlsFader { "Controls Fader", 5, 0 };
    OverlayWindow m_overlayWindow;
    const int m_defaultWidth = VelidorLayout::defaultWidth;
    const int m_defaultHeight = VelidorLayout::defaultHeight;
    const int m_maxStripsAtDefaultWidth = VelidorLayout::maxStripsAtDefaultWidth;
    const int m_wideStripWidth = VelidorLayout::wideStripWidth;
    const int m_stripSpacing = VelidorLayout::stripSpacing;

private:
    /** The group drop-down's items: the names of the groups in use and one more. */
    void refillGroupSelector();
    /** During capture the Align and Cancel buttons sit on the Controls Fader; otherwise Align
        is back in the main grid. */
    void showCaptureControls (bool capturing);
    /** Shows row 'index' in its strip (the part shared by refresh and rebuild): the controls
        take its values without telling their listeners, so that nothing is written back. */
    void applyRowToStrip (int index, const juce::Array<ChannelStripInfo>& rows);
    /** Whether the strips stand for the rows' channels, one by one (instance and channel). */
    bool stripsShowRows (const juce::Array<ChannelStripInfo>& rows) const;
    /** The group-wide notifications after a change made for another instance of the group. */
    void notifyGroup();
    void startRenamingGroup (bool renaming);
    /** Asks this editor for a new layout of its strips when the width limit no longer is the
        one they were laid out for. */
    void followWidthLimit();

    VelidorProcessor& m_velidorProcessor;
    int m_maximumWidth = 0;          // setMaximumWidth's limit; 0: the screen's
    int m_stripsWidthLimit = -1;     // the limit the strips were last laid out for
    bool m_stripsScroll = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelidorEditor)
};

/** What the editor shows on its Align button for the state of the instance's alignment:
    "Waiting..." while armed without input, "1" to "5" by the seconds stored, "Calculating..."
    (locked) while a calculation that includes the instance runs, "Align" otherwise. */
struct VelidorAlignCaption
{
    enum class Lock { keep, lock, unlock };

    juce::String caption;   // empty: the caption stays as it is
    Lock lock = Lock::keep;

    static VelidorAlignCaption forState (float calculateAlignment, int capturedSamples, double sampleRate, int calculating);
};
