// The alignment editor driven as a user drives it, through its window's peer: a typed delay,
// the reference, the group's list, renaming the group, the capture panel that swallows clicks
// and its Cancel, and the report's Close; the other editor of the group follows.
#include "EditorDisplaySupport.h"

using namespace edtest;
using namespace VelidorParam;
namespace L = VelidorLayout;

namespace
{
bool editIsOpen (TaJuceTextEdit& entry)     { return entry.m_modalTextEditor.isOnDesktop() && entry.m_modalTextEditor.isCurrentlyModal(); }
bool editIsOpen (TaJuceDragControl& entry)  { return entry.m_modalTextEditor.isOnDesktop() && entry.m_modalTextEditor.isCurrentlyModal(); }

/** Two mono instances of group 0, both editors shown. */
struct TwoEditors
{
    TwoEditors()
    {
        group.add (1, 0, "Left Mic");
        group.add (1, 0, "Right Mic");
        group.show (0);
        group.show (1);
        EXPECT_TRUE (group.settle());
    }

    ShownGroup group;
    const L::ChannelColumns columns = L::channelColumns (2);
};
} // namespace

TEST (EditorInteraction, ATypedDelayAndAMovedReferenceReachEveryEditor)
{
    ManualControlClock clock;
    TwoEditors rig;
    auto& first = rig.group[0];
    auto& second = rig.group[1];

    // Double-click the second channel's readout, type 1200 samples, Return after the grace time.
    auto& readout = first->getStrip (1)->m_dragDelay;
    first.doubleClick (centreOf (L::delayReadout (rig.columns, 1)));
    ASSERT_TRUE (waitUntil ([&] { return editIsOpen (readout); }));
    first.type (readout.m_modalTextEditor, "1200");
    clock.advance (600);
    first.pressKey (readout.m_modalTextEditor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntil ([&] { return ! readout.m_modalTextEditor.isOnDesktop(); }));
    EXPECT_EQ (VelidorProcessor::delayValueToSamples (valueOf (rig.group.processor (1), DelayAmountL)), 1200);
    ASSERT_TRUE (rig.group.settle());
    EXPECT_EQ (VelidorDragControl::samplesText (second->getStrip (1)->m_dragDelay.getValue()), "1200");

    // A click on the first channel's ring in the second editor makes it the reference.
    second.click (centreOf (L::referenceButton (rig.columns, 0)));
    ASSERT_TRUE (rig.group.settle());
    EXPECT_EQ (ta::decodeParamChoice (valueOf (rig.group.processor (0), GroupReference)), 1);
    EXPECT_EQ (ta::decodeParamChoice (valueOf (rig.group.processor (1), GroupReference)), 0);
    EXPECT_TRUE (first->getStrip (0)->m_btnReference.isLocked());
    EXPECT_FALSE (first->getStrip (1)->m_btnReference.isLocked());
}

TEST (EditorInteraction, RenamingTheGroupAndChoosingAnotherFromTheList)
{
    ManualControlClock clock;
    TwoEditors rig;
    auto& first = rig.group[0];
    auto& second = rig.group[1];

    // The pencil: the name entry in the selector's place, edited with the keys.
    first.click (centreOf (L::renameButton()));
    ASSERT_TRUE (first->isRenamingGroup());
    ASSERT_TRUE (rig.group[0].frames());
    first.click (centreOf (L::groupNameEntry()));
    auto& entry = first->m_txtGroupName;
    ASSERT_TRUE (waitUntil ([&] { return editIsOpen (entry); }));
    entry.m_modalTextEditor.selectAll();
    first.type (entry.m_modalTextEditor, "Drums");
    clock.advance (600);
    first.pressKey (entry.m_modalTextEditor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntil ([&] { return ! entry.m_modalTextEditor.isOnDesktop(); }));
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (0), "Drums");

    // The pencil again: the selector is back and the other editor's list has the new name.
    first.click (centreOf (L::renameButton()));
    ASSERT_TRUE (waitUntil ([&] { return second->m_groupSelector.getItemText (0) == "Drums"; }));
    EXPECT_TRUE (first->m_groupSelector.isVisible());

    // The list: it opens under the selector; the second row moves the instance to Group B.
    first.click (centreOf (L::groupSelector()));
    ASSERT_TRUE (first->m_groupSelector.isPopupOpen());
    ASSERT_TRUE (rig.group[0].frames());
    first.click (centreOf (L::groupListRow (1)));
    EXPECT_FALSE (first->m_groupSelector.isPopupOpen());
    EXPECT_EQ (rig.group.processor (0).getGroupNumber(), 1);
    ASSERT_TRUE (rig.group.settle());
    EXPECT_EQ (first->getNumStrips(), 1);
    EXPECT_EQ (second->getNumStrips(), 1);
    EXPECT_EQ (second->getStrip (0)->m_txtTrackName.getText(), "Right Mic");
}

TEST (EditorInteraction, TheCapturePanelSwallowsClicksUntilCancel)
{
    TwoEditors rig;
    auto& first = rig.group[0];

    first.click (centreOf (L::alignButton()));
    EXPECT_EQ (valueOf (rig.group.processor (0), CalculateAlignment), 1.0f);
    ASSERT_TRUE (waitUntil ([&] { return first->m_btnControlsFader.isVisible() && rig.group[1]->m_btnControlsFader.isVisible(); }));
    ASSERT_TRUE (rig.group[0].frames());

    // A click on a switch under the panel changes nothing.
    first.click (centreOf (L::polarityButton (rig.columns, 0)));
    EXPECT_EQ (valueOf (rig.group.processor (0), PolarityL), 0.0f);

    // Cancel, beside Align on the panel, ends the capture of the group.
    first.click (centreOf (L::cancelButton()));
    EXPECT_EQ (valueOf (rig.group.processor (0), CalculateAlignment), 0.0f);
    EXPECT_EQ (valueOf (rig.group.processor (1), CalculateAlignment), 0.0f);
    ASSERT_TRUE (waitUntil ([&] { return ! first->m_btnControlsFader.isVisible() && ! rig.group[1]->m_btnControlsFader.isVisible(); }));
    EXPECT_FALSE (first->m_btnCancel.isVisible());

    first.click (centreOf (L::polarityButton (rig.columns, 0)));
    EXPECT_EQ (valueOf (rig.group.processor (0), PolarityL), 1.0f);
}

TEST (EditorInteraction, TheReportClosesForTheWholeGroup)
{
    TwoEditors rig;
    auto& first = rig.group[0];

    rig.group.processor (1).setShowNoCorrelationReport (true);
    ASSERT_TRUE (waitUntil ([&] { return first->m_overlayWindow.isVisible() && rig.group[1]->m_overlayWindow.isVisible(); }));
    ASSERT_TRUE (rig.group[0].frames());

    // A click on the panel does nothing; Close hides the report in both editors.
    const auto panel = L::reportPanel();
    first.click ({ panel.x + 20, panel.y + 20 });
    ASSERT_TRUE (rig.group[0].frames());
    EXPECT_TRUE (first->m_overlayWindow.isVisible());

    first.click (centreOf (L::closeButton()));
    EXPECT_FALSE (rig.group.processor (0).getShowNoCorrelationReport());
    ASSERT_TRUE (waitUntil ([&] { return ! first->m_overlayWindow.isVisible() && ! rig.group[1]->m_overlayWindow.isVisible(); }));
}

TEST (EditorInteraction, ADoubleClickOnAlignWithTheHostStoppedChangesNothing)
{
    TwoEditors rig;
    auto& first = rig.group[0];
    auto& a = rig.group.processor (0);
    auto& b = rig.group.processor (1);
    b.setParameterValue (DelayAmountL, 500.0f / 240000.0f, false);
    b.setParameterValue (PolarityL, 1.0f, false);
    ASSERT_TRUE (rig.group.settle());

    // No audio reaches the instances: the second click ends a capture that holds nothing.
    first.doubleClick (centreOf (L::alignButton()));
    EXPECT_EQ (valueOf (a, CalculateAlignment), 0.0f);

    auto& coordinator = VelidorProcessor::coordinator();
    ASSERT_TRUE (waitUntil ([&] { return coordinator.getGroupState (0) == VelidorAlignmentCoordinator::GroupState::idle
                                         && ! coordinator.isCalculationStarted() && ! coordinator.isCalculating(); }));
    ASSERT_TRUE (rig.group.settle());

    EXPECT_EQ (VelidorProcessor::delayValueToSamples (valueOf (b, DelayAmountL)), 500);
    EXPECT_EQ (valueOf (b, PolarityL), 1.0f);
    EXPECT_TRUE (VelidorProcessor::getUncorrelatedTracks().isEmpty())
        << VelidorProcessor::getUncorrelatedTracks().joinIntoString (", ");
    for (size_t e = 0; e < 2; ++e)
    {
        auto& editor = *rig.group[e];
        EXPECT_FALSE (rig.group.processor (e).getShowNoCorrelationReport()) << "editor " << e;
        EXPECT_FALSE (editor.m_overlayWindow.isVisible()) << "editor " << e;
        EXPECT_FALSE (editor.m_btnControlsFader.isVisible()) << "editor " << e;
        EXPECT_EQ (editor.m_btnAlign.getText(), "Align") << "editor " << e;
        EXPECT_EQ (VelidorDragControl::samplesText (editor.getStrip (1)->m_dragDelay.getValue()), "500") << "editor " << e;
    }
}

// Sixteen stereo instances need 2390 pixels: the editor takes the 1280 of the screen and its
// strips scroll. Through the window's peer: the wheel over a strip, the thumb dragged to the
// end, a switch of the last strip clicked there; frames show the headings and Bypass All
// unmoved and nothing of the strips beside the scroll area.
TEST (EditorInteraction, StripsTooManyForTheScreenScrollUnderTheWheelAndTheThumb)
{
    ShownGroup group;
    for (int i = 0; i < 16; ++i)
        group.add (2, 0, "Track " + juce::String (i + 1));
    auto& shown = group.show (0);
    ASSERT_TRUE (group.settle());
    auto& editor = *shown;

    const int maxWidth = editor.getMaximumWidth();
    ASSERT_TRUE (editor.areStripsScrolling());
    ASSERT_EQ (editor.getWidth(), maxWidth);
    const unsigned long long rights = 0xaaaaaaaaull;   // every second strip is a right channel
    auto columns = [&] { return L::channelColumns (32, rights, maxWidth, editor.m_stripArea.getOffset()); };
    const auto area = toJuce (L::scrollArea (columns()));

    const auto before = shown.capture();
    ASSERT_TRUE (before.isValid());
    const juce::Rectangle<int> headings { 0, L::channelAreaTop, area.getX(), area.getHeight() };
    const juce::Rectangle<int> bypassColumn { area.getRight(), L::channelAreaTop, editor.getWidth() - area.getRight(), area.getHeight() };

    // Three notches towards the user over a polarity switch: three strips on.
    shown.wheel (centreOf (L::polarityButton (columns(), 2)), -3);
    EXPECT_EQ (editor.m_stripArea.getOffset(), 3 * L::scrollStep);

    // Over a delay readout the wheel changes the readout, not the view.
    const auto readout = L::delayReadout (columns(), 6);
    shown.wheel (centreOf (readout), 1);
    EXPECT_EQ (editor.m_stripArea.getOffset(), 3 * L::scrollStep);
    ASSERT_TRUE (group.settle());

    const auto scrolled = shown.capture();
    ASSERT_TRUE (scrolled.isValid());
    EXPECT_EQ (tatest::countDifferentPixels (before, scrolled, headings), 0);
    EXPECT_EQ (tatest::countDifferentPixels (before, scrolled, bypassColumn), 0);
    EXPECT_GT (tatest::countDifferentPixels (before, scrolled, area), 1000);

    // The thumb dragged far to the right: the view's end, the last strip in view.
    const auto thumb = L::scrollThumb (columns());
    shown.press (centreOf (thumb));
    shown.dragTo (centreOf (thumb) + juce::Point<int> (2000, 0));
    shown.release (centreOf (thumb) + juce::Point<int> (2000, 0));
    EXPECT_EQ (editor.m_stripArea.getOffset(), columns().scrollRange().maxOffset());
    ASSERT_TRUE (L::stripInView (columns(), 31));

    shown.click (centreOf (L::polarityButton (columns(), 31)));
    EXPECT_EQ (valueOf (group.processor (15), PolarityR), 1.0f);
    ASSERT_TRUE (group.settle());

    // The frame at the end: the headings still as they were; the thumb at the track's end.
    const auto atEnd = shown.capture();
    ASSERT_TRUE (atEnd.isValid());
    EXPECT_EQ (tatest::countDifferentPixels (before, atEnd, headings), 0);
    const auto endThumb = L::scrollThumb (columns());
    EXPECT_EQ (endThumb.right(), L::scrollTrack (columns()).right());
    EXPECT_TRUE (pixelIs (atEnd, endThumb.centreX(), endThumb.centreY(), 0xff858585, 2)
                 || pixelIs (atEnd, endThumb.centreX(), endThumb.centreY(), 0xfff76514, 2));
}
