// The editor with real instances in one process, without a window: what it shows of its
// group (strips, names, reference, Bypass All, width), how it follows changes made elsewhere
// (other editors, instances coming and going, group changes), and what its controls change.
#include "EditorTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "velidor/editor/VelidorTheme.h"

using namespace edtest;
using namespace VelidorParam;

namespace
{
juce::StringArray shownNames (VelidorEditor& editor)
{
    juce::StringArray names;
    for (int i = 0; i < editor.getNumStrips(); ++i)
        names.add (editor.getStrip (i)->m_txtTrackName.getText());
    return names;
}

/** Finishes an edit of a name entry with `text`, as the modal text editor does when the user
    presses Return (the edit began with the entry's text). */
void finishEdit (VelidorNameEdit& entry, const juce::String& text)
{
    entry.m_modalTextEditor.m_originalText = entry.getText();
    entry.modalTextEditorFinished (text);
}
} // namespace

TEST (EditorGroup, OpeningShowsTheGroupAndHidesTheCapturePartsAndTheReport)
{
    EditorRig rig;
    rig.add (2, 0, "Kick");
    rig.add (1, 0, "Snare");
    rig.add (2, 3, "Elsewhere");
    rig[1].setParameterValue (GroupReference, 0.001f, false);

    for (size_t i = 0; i < 3; ++i)
        rig[i].setChannelListChanged (false);
    auto& editor = rig.open (0);

    EXPECT_EQ (editor.getWidth(), 430);
    EXPECT_EQ (editor.getHeight(), 350);
    EXPECT_EQ (editor.getNumStrips(), 3);
    EXPECT_EQ (shownNames (editor), juce::StringArray ({ "Kick[L]", "Kick[R]", "Snare" }));
    EXPECT_EQ (editor.m_btnAlign.getName(), "Align button");
    EXPECT_EQ (editor.m_btnAlign.getText(), "Align");

    // Opening an editor asks every instance's editor to rebuild, whatever its group.
    EXPECT_TRUE (rig[2].getChannelListChanged());
    EXPECT_FALSE (rig[0].getChannelListChanged());   // its own rebuild has run

    for (auto* hidden : { (juce::Component*) &editor.m_btnCancel, (juce::Component*) &editor.m_btnControlsFader,
                          (juce::Component*) &editor.m_overlayWindow, (juce::Component*) &editor.m_txtGroupName })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

    // The reference's radio is on and locked; the others off and free.
    for (int i = 0; i < 3; ++i)
    {
        auto& radio = editor.getStrip (i)->m_btnReference;
        EXPECT_EQ (radio.getValue() != 0.0f, i == 2) << i;
        EXPECT_EQ (radio.isLocked(), i == 2) << i;
    }

    // The instance's own channels stand out.
    EXPECT_EQ (editor.getStrip (0)->m_txtTrackName.m_textColour.load(), VelidorTheme::accentColour);
    EXPECT_EQ (editor.getStrip (2)->m_txtTrackName.m_textColour.load(), VelidorTheme::themeWhiteDim);

    // The threshold control is bound, shows its stored value and is out of reach.
    EXPECT_EQ (editor.m_corrThreshold.getParameterIndex(), (int) CorrThreshold);
    EXPECT_EQ (rig[0].getParameterText (CorrThreshold), "0.60");
    EXPECT_TRUE (editor.m_corrThreshold.m_showParameterText.load());

    // Every strip's lamp watches its own channel's level observer.
    EXPECT_EQ (editor.getStrip (1)->m_audioIcon.getObserver().get(), rig[0].getLevelObserver (1));
    EXPECT_EQ (editor.getStrip (2)->m_audioIcon.getObserver().get(), rig[1].getLevelObserver (0));
}

TEST (EditorGroup, EditorsOfTheGroupFollowAChangeMadeInOneOfThem)
{
    EditorRig rig;
    rig.add (1, 2, "A");
    rig.add (2, 2, "B");
    auto& first = rig.open (0);
    auto& second = rig.open (1);
    rig.settle();

    // Polarity of the other instance's right channel, from the first editor.
    click (first.getStrip (2)->m_btnPolarity);
    EXPECT_EQ (valueOf (rig[1], PolarityR), 1.0f);
    EXPECT_EQ (valueOf (rig[1], PolarityL), 0.0f);
    rig.settle();
    EXPECT_EQ (second.getStrip (2)->m_btnPolarity.getValue(), 1.0f);

    // Bypass of one channel, then Bypass All on and off (mono instances included).
    click (second.getStrip (0)->m_btnBypass);
    EXPECT_EQ (valueOf (rig[0], BypassL), 1.0f);
    rig.settle();
    EXPECT_EQ (first.getStrip (0)->m_btnBypass.getValue(), 1.0f);
    EXPECT_EQ (first.m_btnBypassAll.getValue(), 0.0f);   // only some are bypassed

    click (first.m_btnBypassAll);
    for (size_t i = 0; i < 2; ++i)
        for (int index : { (int) BypassL, (int) BypassR })
            EXPECT_EQ (valueOf (rig[i], index), 1.0f) << i << " " << index;
    rig.settle();
    EXPECT_EQ (second.m_btnBypassAll.getValue(), 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (second.getStrip (i)->m_btnBypass.getValue(), 1.0f);

    click (second.m_btnBypassAll);
    for (size_t i = 0; i < 2; ++i)
        for (int index : { (int) BypassL, (int) BypassR })
            EXPECT_EQ (valueOf (rig[i], index), 0.0f);

    // The reference moves to the clicked channel; a click on the reference itself does nothing.
    rig.settle();
    const int referenceStrip = first.getStrip (0)->m_btnReference.getValue() != 0.0f ? 0 : 1;
    click (first.getStrip (referenceStrip)->m_btnReference);
    rig.settle();
    EXPECT_NE (first.getStrip (referenceStrip)->m_btnReference.getValue(), 0.0f);

    click (first.getStrip (2)->m_btnReference);
    EXPECT_EQ (ta::decodeParamChoice (valueOf (rig[1], GroupReference)), 2);   // channel 1 + 1
    EXPECT_EQ (ta::decodeParamChoice (valueOf (rig[0], GroupReference)), 0);
    rig.settle();
    for (auto* editor : { &first, &second })
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (editor->getStrip (i)->m_btnReference.getValue() != 0.0f, i == 2);
            EXPECT_EQ (editor->getStrip (i)->m_btnReference.isLocked(), i == 2);
        }
}

TEST (EditorGroup, ADelayReachesItsInstanceWhenTheGestureEnds)
{
    EditorRig rig;
    rig.add (1, 0);
    rig.add (1, 0);
    auto& first = rig.open (0);
    auto& second = rig.open (1);

    // Dragged: only the readout moves until the mouse is released.
    auto& readout = first.getStrip (1)->m_dragDelay;
    readout.mouseDown (mouseAt (readout, { 5.0f, 20.0f }, {}, { 5.0f, 20.0f }));
    readout.mouseDrag (mouseAt (readout, { 5.0f, -80.0f }, juce::ModifierKeys::leftButtonModifier, { 5.0f, 20.0f }, 1, true));
    EXPECT_EQ (VelidorDragControl::samplesText (readout.getValue()), "120");   // 100 px up: 1.2 samples per pixel
    EXPECT_EQ (valueOf (rig[1], DelayAmountL), 0.0f);
    readout.mouseUp (mouseAt (readout, { 5.0f, -80.0f }, {}, { 5.0f, 20.0f }, 1, true));
    EXPECT_EQ (VelidorProcessor::delayValueToSamples (valueOf (rig[1], DelayAmountL)), 120);
    rig.settle();
    EXPECT_EQ (VelidorDragControl::samplesText (second.getStrip (1)->m_dragDelay.getValue()), "120");

    // Typed: the converter's value, at the end of the typed entry's gesture.
    auto& typed = second.getStrip (0)->m_dragDelay;
    typed.beginGesture();
    typed.modalTextEditorFinished ("50000");
    EXPECT_EQ (VelidorProcessor::delayValueToSamples (valueOf (rig[0], DelayAmountL)), 50000);

    // A text that is no number sets 0 samples; an empty one leaves the delay.
    typed.beginGesture();
    typed.modalTextEditorFinished ("");
    EXPECT_EQ (VelidorProcessor::delayValueToSamples (valueOf (rig[0], DelayAmountL)), 50000);
    typed.beginGesture();
    typed.modalTextEditorFinished ("many");
    EXPECT_EQ (valueOf (rig[0], DelayAmountL), 0.0f);
}

TEST (EditorGroup, RenamingAGroupAndATrackNeverCutsTheirNames)
{
    EditorRig rig;
    rig.add (2, 1, "Overheads Left and Right");
    rig.add (1, 1, "Room");
    auto& first = rig.open (0);
    auto& second = rig.open (1);
    VelidorProcessor::setGroupNameByIndex (1, "Drum Kit Microphones");
    rig.settle();

    // The stereo strips show the first 12 characters and the suffix.
    EXPECT_EQ (shownNames (first), juce::StringArray ({ "Overheads Le[L]", "Overheads Le[R]", "Room" }));

    // An edit that changed nothing renames nothing.
    auto& left = first.getStrip (0)->m_txtTrackName;
    finishEdit (left, left.getText());
    EXPECT_EQ (rig[0].getTrackName(), "Overheads Left and Right");

    // A typed name renames the instance without the suffix; both strips follow.
    finishEdit (left, "Overheads[L]");
    EXPECT_EQ (rig[0].getTrackName(), "Overheads");
    rig.settle();
    EXPECT_EQ (shownNames (second), juce::StringArray ({ "Overheads[L]", "Overheads[R]", "Room" }));

    // An empty name gives the instance its default name back.
    finishEdit (second.getStrip (2)->m_txtTrackName, "");
    EXPECT_EQ (rig[1].getTrackName(), "Audio 2");

    // Renaming the group: the entry takes the selector's place with the name cut to ten
    // characters; leaving it unchanged keeps the whole name.
    click (first.m_btnRenameGroup);
    EXPECT_TRUE (first.m_txtGroupName.isVisible());
    EXPECT_FALSE (first.m_groupSelector.isVisible());
    EXPECT_EQ (first.m_txtGroupName.getText(), "Drum Kit M");
    finishEdit (first.m_txtGroupName, first.m_txtGroupName.getText());
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (1), "Drum Kit Microphones");

    finishEdit (first.m_txtGroupName, "Drums");
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (1), "Drums");

    // Leaving rename mode brings the selector back and every editor refills its list.
    click (first.m_btnRenameGroup);
    EXPECT_TRUE (first.m_groupSelector.isVisible());
    EXPECT_FALSE (first.m_txtGroupName.isVisible());
    EXPECT_TRUE (rig[1].getGroupNamesChanged());
    rig.settle();
    EXPECT_EQ (second.m_groupSelector.getItemText (1), "Drums");
    EXPECT_FALSE (rig[1].getGroupNamesChanged());

    // An empty group name restores the default one.
    click (second.m_btnRenameGroup);
    finishEdit (second.m_txtGroupName, "");
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (1), "Group B");
    click (second.m_btnRenameGroup);
}

TEST (EditorGroup, StripsFollowInstancesThatComeGoAndChangeGroup)
{
    EditorRig rig;
    rig.add (1, 0, "One");
    rig.add (1, 0, "Two");
    auto& editor = rig.open (0);
    EXPECT_EQ (editor.getNumStrips(), 2);

    // Stereo instances join: five channels widen the window.
    rig.add (2, 0, "Three");
    rig.add (1, 0, "Four");
    rig.settle();
    EXPECT_EQ (editor.getNumStrips(), 5);
    EXPECT_EQ (editor.getWidth(), 500);
    EXPECT_EQ (shownNames (editor), juce::StringArray ({ "One", "Two", "Three[L]", "Three[R]", "Four" }));

    // One leaves: back to four channels and the default width.
    rig.remove (1);
    rig.settle();
    EXPECT_EQ (editor.getNumStrips(), 4);
    EXPECT_EQ (editor.getWidth(), 430);

    // Another instance moves to another group by its parameter (a host or a session), without
    // asking this group's editors for a refresh: the editor follows at its next ticks.
    putInGroup (rig[2], 5);
    rig.settle();
    EXPECT_EQ (shownNames (editor), juce::StringArray ({ "One", "Four" }));

    // This editor's own instance changes group: the editor shows its new group and selects it.
    putInGroup (rig[0], 5);
    rig.settle();
    EXPECT_EQ (shownNames (editor), juce::StringArray ({ "One", "Three[L]", "Three[R]" }));   // registration order
    EXPECT_EQ (ta::valueIndex (editor.m_groupSelector.getValue()), 5);
    EXPECT_EQ (editor.m_groupSelector.getNumItems(), 7);   // groups in use and one more
}

TEST (EditorGroup, TheSelectorMovesTheInstanceAndBothGroupsFollow)
{
    EditorRig rig;
    rig.add (1, 0, "Stays");
    rig.add (1, 0, "Moves");
    auto& stays = rig.open (0);
    auto& moves = rig.open (1);
    rig.settle();

    moves.m_groupSelector.setValue (ta::encodeParamChoice (1), true);   // a choice in the list
    EXPECT_EQ (rig[1].getGroupNumber(), 1);
    rig.settle();
    EXPECT_EQ (shownNames (stays), juce::StringArray ({ "Stays" }));
    EXPECT_EQ (shownNames (moves), juce::StringArray ({ "Moves" }));
    EXPECT_EQ (stays.getWidth(), 430);

    // A group number past the last group reads as the last group.
    rig[0].setParameterValue (MyGroupID, 0.020f, false);
    rig.settle();
    EXPECT_EQ (rig[0].getGroupNumber(), 15);
    EXPECT_EQ (ta::valueIndex (stays.m_groupSelector.getValue()), 15);
    EXPECT_EQ (shownNames (stays), juce::StringArray ({ "Stays" }));
    EXPECT_EQ (stays.m_groupSelector.getNumItems(), 16);
}

TEST (EditorGroup, BypassAllIsOnForNoStripsAndForAllBypassed)
{
    EditorRig rig;
    rig.add (1, 0);
    auto& editor = rig.open (0);
    EXPECT_FALSE (editor.areAllChannelsBypassed());

    rig[0].setParameterValue (BypassL, 1.0f, false);
    rig.settle();
    EXPECT_TRUE (editor.areAllChannelsBypassed());
    EXPECT_EQ (editor.m_btnBypassAll.getValue(), 1.0f);

    // A strip whose instance has just gone changes nothing (its setters find no instance).
    rig.add (1, 0);
    rig.settle();
    auto* strip = editor.getStrip (1);
    const auto row = strip->getInfo();
    rig.remove (1);
    EXPECT_FALSE (VelidorProcessor::setChannelPolarity (row));
    click (strip->m_btnPolarity);   // before the rebuild
    rig.settle();
    EXPECT_EQ (editor.getNumStrips(), 1);

    editor.clearControlsGrid();
    editor.m_channelStrips.clear (true);
    EXPECT_TRUE (editor.areAllChannelsBypassed());
}

TEST (EditorGroup, StripRowsMirrorTheControls)
{
    EditorRig rig;
    auto& p = rig.add (2, 0, "Pair");
    auto& editor = rig.open (0);
    ChannelControlStrip fresh (&editor, &p, p.getSerialNumber());

    const auto row = fresh.getInfo();
    EXPECT_FALSE (row.isReference);
    EXPECT_EQ (row.delayAmount, 0.0f);
    EXPECT_FALSE (row.polarity);
    EXPECT_FALSE (row.bypass);
    EXPECT_EQ (row.owner, &p);
    EXPECT_EQ (row.channel, 0);
    EXPECT_EQ (row.trackName, "temp name");

    // The five cells of the strip's own grid, top to bottom; lamp and labels are in none.
    EXPECT_EQ (fresh.getCellComponent (0, 0), &fresh.m_btnReference);
    EXPECT_EQ (fresh.getCellComponent (0, 1), &fresh.m_btnPolarity);
    EXPECT_EQ (fresh.getCellComponent (0, 2), &fresh.m_dragDelay);
    EXPECT_EQ (fresh.getCellComponent (0, 3), &fresh.m_btnBypass);
    EXPECT_EQ (fresh.getCellComponent (0, 4), &fresh.m_txtTrackName);

    fresh.m_dragDelay.setValue (0.001f, false);
    EXPECT_EQ (fresh.getInfo().delayAmount, 0.001f);
    EXPECT_EQ (VelidorDragControl::samplesText (fresh.m_dragDelay.getValue()), "240");

    // The entry takes at most 15 characters.
    fresh.m_txtTrackName.setText ("123456789012345678");
    EXPECT_EQ (fresh.m_txtTrackName.getText(), "123456789012345");

    // Labels set up twice keep the last text and their size.
    VelidorLabel label;
    label.setUp (&editor, "One");
    label.setUp (&editor, "Two");
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (label.getText (s), "Two");
    EXPECT_EQ (label.getBounds().getWidth(), 43);
    EXPECT_EQ (label.getBounds().getHeight(), 24);
}
