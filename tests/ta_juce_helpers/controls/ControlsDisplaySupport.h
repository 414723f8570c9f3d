#pragma once

// Editors on the desktop under Xvfb: a small product editor made of the framework's controls,
// bound to the test product's parameters, shown at (0, 0) and driven through its window's peer
// (mouse and wheel) and the modal text editor's peer (keys); frames read back as pixels.
// Waits count frames or poll conditions, never sleep for a fixed time.

#include "ControlsTestSupport.h"
#include "support/FrameProbe.h"
#include "support/PeerUser.h"

#include "ta_juce_helpers/controls/TaJuceDragControl.h"
#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"
#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"
#include "ta_juce_helpers/controls/TaJuceTextEdit.h"

#include <memory>

namespace ctltest
{
using tatest::FrameProbe;
using tatest::pixelIs;
using tatest::waitUntil;

/** A product editor of the framework's controls, 320 x 200:
    - toggle (10, 10, 60, 24) bound to SwitchA, red off, green on;
    - rounded (80, 10, 60, 24), radius 6, blue off, yellow on, bound to SwitchB;
    - locked (220, 10, 40, 24), red, locked;
    - knob (10, 50, 80, 30): a drag control in text mode bound to LevelA, typed entry on;
    - selector (100, 50, 100, 20) bound to Selector, items "One", "Two", "Three";
    - field (10, 100, 150, 24): a text edit showing "HELLO". */
class DemoEditor : public TaJuceEditorBase
{
public:
    explicit DemoEditor (TestProcessor& processor);
    ~DemoEditor() override;

    void applyDefaultSize() override        { setSize (320, 200); }
    void buildLayout() override;
    void renderUnderlay() override;

    /** The converter of the knob: a decimal number, NaN for anything else. */
    static float parseLevel (const juce::String& text);

    TaJuceButton toggle { "Toggle" };
    TaJuceRoundedButton rounded { "Rounded", 6, 0 };
    TaJuceButton locked { "Locked" };
    TaJuceDragControl knob { "Knob" };
    TaJuceSelectorControl selector;
    TaJuceTextEdit field;
};

/** A test product, its demo editor on the desktop at (0, 0) with its timer running, and the
    mouse and keys of a user who drives it through the windows' peers. */
class ShownDemo
{
public:
    ShownDemo();
    ~ShownDemo();

    /** Closes the editor (its frame probe first); the processor stays. */
    void closeEditor();

    juce::ComponentPeer& peer() const                                  { return m_user->peer(); }
    void move (juce::Point<float> p)                                   { m_user->move (p); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = {})    { m_user->press (p, mods); }
    void dragTo (juce::Point<float> p, juce::ModifierKeys mods = {})   { m_user->dragTo (p, mods); }
    void release (juce::Point<float> p, juce::ModifierKeys mods = {})  { m_user->release (p, mods); }
    void click (juce::Point<float> p, juce::ModifierKeys mods = {})    { m_user->click (p, mods); }
    void doubleClick (juce::Point<float> p)                            { m_user->doubleClick (p); }
    void wheel (juce::Point<float> p, float deltaY)                    { m_user->wheel (p, deltaY); }
    void type (juce::TextEditor& e, const juce::String& text)          { m_user->type (e, text); }
    void pressKey (juce::TextEditor& e, int keyCode)                   { m_user->pressKey (e, keyCode); }

    float value (int index) const           { return processor->getParamRecord (index).value; }

    tatest::TestProcessorPtr processor;
    std::unique_ptr<DemoEditor> editor;
    std::unique_ptr<FrameProbe> probe;
    GestureCounter gestures;

private:
    std::unique_ptr<tatest::PeerUser> m_user;
};
} // namespace ctltest
