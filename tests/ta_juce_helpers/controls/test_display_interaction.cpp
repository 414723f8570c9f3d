// A user at the demo editor on the desktop: mouse and keys through the windows' peers, the
// processor's parameters and the host's view of the gestures.
#include "ControlsDisplaySupport.h"

using namespace ctltest;

namespace
{
// Points in the demo editor's coordinates. The last one lies beside the controls and is used to
// close the selector's list without choosing.
const juce::Point<float> togglePoint (40, 22), knobPoint (50, 65), selectorPoint (150, 60), outside (300, 180);

// The edit counts as open only when the text editor is both on the desktop and modal, so a wait on
// this ends only once it can take keys.
bool editIsOpen (TaJuceDragControl& knob)
{
    return knob.m_modalTextEditor.isOnDesktop() && knob.m_modalTextEditor.isCurrentlyModal();
}
}

TEST (DisplayInteraction, AClickTogglesTheBoundButtonWithOneUndoStep)
{
    ShownDemo demo;
    demo.click (togglePoint);
    EXPECT_FLOAT_EQ (demo.editor->toggle.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchA), 1.0f);
    EXPECT_EQ (demo.gestures.begins[TestParam::SwitchA], 1);
    EXPECT_EQ (demo.gestures.ends[TestParam::SwitchA], 1);

    // The click leaves a single undo step named "Toggle". Undoing it restores 0 and leaves nothing
    // more to undo.
    auto& undo = demo.processor->getUndoManager();
    EXPECT_EQ (undo.getUndoDescription(), "Toggle");
    EXPECT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchA), 0.0f);
    EXPECT_FALSE (undo.canUndo());

    // The editor's timer shows the undone value.
    EXPECT_TRUE (waitUntil ([&] { return demo.editor->toggle.getValue() == 0.0f; }));
}

TEST (DisplayInteraction, ADragChangesTheKnobByItsArithmeticInOneHostGesture)
{
    ShownDemo demo;
    demo.press (knobPoint);
    for (int step = 1; step <= 10; ++step)
        demo.dragTo (knobPoint.translated (0.0f, (float) -step));   // 10 px up, a pixel at a time
    demo.release (knobPoint.translated (0.0f, -10.0f));

    // Ten pixels up give 0.05, that is 0.005 per pixel, in one begin and end pair.
    EXPECT_NEAR (demo.editor->knob.getValue(), 0.05f, 1.0e-5f);
    EXPECT_NEAR (demo.value (TestParam::LevelA), 0.05f, 1.0e-5f);
    EXPECT_EQ (demo.gestures.begins[TestParam::LevelA], 1);
    EXPECT_EQ (demo.gestures.ends[TestParam::LevelA], 1);

    demo.press (knobPoint);
    demo.dragTo (knobPoint.translated (0.0f, -20.0f), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    demo.release (knobPoint.translated (0.0f, -20.0f));
    // With shift, 20 px add only 0.01, that is 0.0005 per pixel, so 0.05 becomes 0.06 in a second
    // gesture.
    EXPECT_NEAR (demo.value (TestParam::LevelA), 0.06f, 1.0e-5f);   // fine: a tenth
    EXPECT_EQ (demo.gestures.begins[TestParam::LevelA], 2);
    EXPECT_EQ (demo.gestures.ends[TestParam::LevelA], 2);
}

TEST (DisplayInteraction, TheWheelStepsTheKnob)
{
    ShownDemo demo;
    // A wheel step of 0.1 adds 0.015. The following -0.2 would go below 0, so the value stops at
    // 0. Each wheel event makes its own gesture.
    demo.wheel (knobPoint, 0.1f);
    EXPECT_NEAR (demo.value (TestParam::LevelA), 0.015f, 1.0e-5f);
    demo.wheel (knobPoint, -0.2f);
    EXPECT_NEAR (demo.value (TestParam::LevelA), 0.0f, 1.0e-5f);   // stops at 0
    EXPECT_EQ (demo.gestures.begins[TestParam::LevelA], 2);
    EXPECT_EQ (demo.gestures.ends[TestParam::LevelA], 2);
}

TEST (DisplayInteraction, DoubleClickTypedTextAndReturnSetTheValueAfterTheGraceTime)
{
    // The clock lets the test move past the 500 ms grace time with advance instead of waiting in
    // real time.
    ManualClock clock;
    ShownDemo demo;
    auto& knob = demo.editor->knob;

    demo.doubleClick (knobPoint);
    ASSERT_TRUE (waitUntil ([&] { return editIsOpen (knob); }));
    // The text editor covers the knob inset by 1 px on each side.
    EXPECT_EQ (knob.m_modalTextEditor.getScreenBounds(), knob.getScreenBounds().reduced (1));

    demo.type (knob.m_modalTextEditor, "0.25");
    EXPECT_EQ (knob.m_modalTextEditor.getText(), "0.25");

    // Within 500 ms of opening, Return does not end the edit.
    demo.pressKey (knob.m_modalTextEditor, juce::KeyPress::returnKey);
    EXPECT_TRUE (demo.probe->waitForFrames (3));
    EXPECT_TRUE (editIsOpen (knob));
    EXPECT_FLOAT_EQ (demo.value (TestParam::LevelA), 0.0f);

    clock.advance (600);
    demo.pressKey (knob.m_modalTextEditor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntil ([&] { return ! knob.m_modalTextEditor.isOnDesktop(); }));
    EXPECT_FLOAT_EQ (knob.getValue(), 0.25f);
    EXPECT_FLOAT_EQ (demo.value (TestParam::LevelA), 0.25f);
    EXPECT_FALSE (knob.m_modalTextEditor.isCurrentlyModal());
    EXPECT_FALSE (knob.isGestureActive());
    // Equal counts mean that no host gesture was left open by the edit.
    EXPECT_EQ (demo.gestures.begins[TestParam::LevelA], demo.gestures.ends[TestParam::LevelA]);
}

TEST (DisplayInteraction, EscapeEndsTheEditWithTheTextItBeganWith)
{
    ManualClock clock;
    ShownDemo demo;
    auto& knob = demo.editor->knob;
    // The knob's edit text is set before the double click, so the edit opens with "0.5".
    knob.m_editText = "0.5";

    demo.doubleClick (knobPoint);
    ASSERT_TRUE (waitUntil ([&] { return editIsOpen (knob); }));
    // Selecting all first makes the typed "0.9" replace the opening text rather than join it.
    knob.m_modalTextEditor.selectAll();
    demo.type (knob.m_modalTextEditor, "0.9");
    clock.advance (600);
    demo.pressKey (knob.m_modalTextEditor, juce::KeyPress::escapeKey);
    ASSERT_TRUE (waitUntil ([&] { return ! knob.m_modalTextEditor.isOnDesktop(); }));
    EXPECT_FLOAT_EQ (demo.value (TestParam::LevelA), 0.5f);   // the text it opened with
    EXPECT_FALSE (knob.isGestureActive());
}

TEST (DisplayInteraction, AClickOutsideEndsTheEditAsReturnDoes)
{
    ManualClock clock;
    ShownDemo demo;
    auto& knob = demo.editor->knob;

    demo.doubleClick (knobPoint);
    ASSERT_TRUE (waitUntil ([&] { return editIsOpen (knob); }));
    demo.type (knob.m_modalTextEditor, "0.4");

    // Within the grace time the click only reaches the modal editor, which stays open.
    demo.click (togglePoint);
    EXPECT_TRUE (editIsOpen (knob));
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchA), 0.0f);

    // Afterwards it ends the edit with the typed text; the edit no longer blocks the click,
    // which goes on to the toggle.
    clock.advance (600);
    demo.click (togglePoint);
    ASSERT_TRUE (waitUntil ([&] { return ! knob.m_modalTextEditor.isOnDesktop(); }));
    EXPECT_FLOAT_EQ (demo.value (TestParam::LevelA), 0.4f);
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchA), 1.0f);
}

TEST (DisplayInteraction, TheSelectorOpensItsListAndAChoiceSetsTheParameterAndClosesIt)
{
    ShownDemo demo;
    auto& selector = demo.editor->selector;
    demo.click (selectorPoint);
    ASSERT_TRUE (selector.isPopupOpen());
    EXPECT_TRUE (demo.probe->waitForFrames (2));

    const auto list = selector.m_Popup.getBounds();
    const float rowHeight = (float) selector.m_Popup.m_itemHeight.load();
    // 2.5 row heights below the list's top is the middle of its third row, which is "Three". The
    // move comes first so the pointer enters the list before the click.
    demo.move ({ (float) list.getCentreX(), (float) list.getY() + 2.5f * rowHeight });
    demo.click ({ (float) list.getCentreX(), (float) list.getY() + 2.5f * rowHeight });

    EXPECT_FALSE (selector.isPopupOpen());
    EXPECT_FALSE (selector.m_Popup.isVisible());
    // Choosing "Three" stores 0.002 and leaves a "Selector" undo step.
    EXPECT_FLOAT_EQ (demo.value (TestParam::Selector), 0.002f);
    EXPECT_EQ (selector.getDisplayText(), "Three");
    EXPECT_EQ (demo.processor->getUndoManager().getUndoDescription(), "Selector");

    // A click beside the list closes it and changes nothing.
    demo.click (selectorPoint);
    ASSERT_TRUE (selector.isPopupOpen());
    demo.click (outside);
    EXPECT_FALSE (selector.isPopupOpen());
    EXPECT_FLOAT_EQ (demo.value (TestParam::Selector), 0.002f);
    EXPECT_FALSE (selector.isGestureActive());
}

TEST (DisplayInteraction, TheDisabledScreenSwallowsClicksWhileTheInterfaceIsDisabled)
{
    ShownDemo demo;
    // The editor shows its disabled screen only once it notices the flag, hence the wait. While
    // that screen is shown, the click on the toggle leaves SwitchA at 0.
    demo.processor->uiDisabled = true;
    ASSERT_TRUE (waitUntil ([&] { return demo.editor->m_btnScreenDisablePlugin.isVisible(); }));
    demo.click (togglePoint);
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchA), 0.0f);

    demo.processor->uiDisabled = false;
    ASSERT_TRUE (waitUntil ([&] { return ! demo.editor->m_btnScreenDisablePlugin.isVisible(); }));
    demo.click (togglePoint);
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchA), 1.0f);
}
