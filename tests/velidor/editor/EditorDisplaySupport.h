#pragma once

// The alignment editor on the desktop under Xvfb (tools/xvfb_session.sh gives the display):
// editors of real instances made through createEditor, shown side by side from (0, 0) with
// their timers running on the message loop, driven through their windows' peers (mouse) and
// the modal text editor's peer (keys); frames read back as pixels. Waits count frames or poll
// conditions, never sleep for a fixed time.

#include "EditorTestSupport.h"
#include "support/FrameProbe.h"

namespace edtest
{
using tatest::FrameProbe;
using tatest::pixelIs;
using tatest::waitUntil;

/** The control clock of the test process, stepped by hand while it lives (the modal text
    editor's grace time is measured on it). */
class ManualControlClock
{
public:
    ManualControlClock();
    ~ManualControlClock();
    void advance (juce::int64 ms);
};

/** One instance's editor on the desktop at a screen position, with a frame probe. */
class ShownEditor
{
public:
    ShownEditor (VelidorProcessor& processor, juce::Point<int> topLeft = {});
    ~ShownEditor();

    VelidorEditor& operator*() const        { return *editor; }
    VelidorEditor* operator->() const       { return editor.get(); }

    /** Waits until the editor has drawn n more frames. */
    bool frames (int n = 3)                 { return probe->waitForFrames (n); }
    /** The editor's frame after a few more frames (editor coordinates). */
    juce::Image capture()                   { return probe->capture (3); }

    // A user's mouse through the window's peer, at editor coordinates.
    void move (juce::Point<int> p);
    void press (juce::Point<int> p, juce::ModifierKeys mods = {});
    void dragTo (juce::Point<int> p);
    void release (juce::Point<int> p);
    void click (juce::Point<int> p, juce::ModifierKeys mods = {});
    void doubleClick (juce::Point<int> p);
    /** Wheel notches at p, as X11 turns them into JUCE's wheel: > 0 away from the user. */
    void wheel (juce::Point<int> p, int notches);
    /** Keys typed into a text editor's own window (the modal editor of a control). */
    void type (juce::TextEditor& editor, const juce::String& text);
    void pressKey (juce::TextEditor& editor, int keyCode);

    std::unique_ptr<VelidorEditor> editor;
    std::unique_ptr<FrameProbe> probe;

private:
    juce::ComponentPeer& peer() const;
    void send (juce::Point<int> p);

    juce::int64 m_time;
    juce::ModifierKeys m_buttons;
};

/** Instances of the product with their editors shown side by side, and a clean registry
    afterwards. */
class ShownGroup
{
public:
    ShownGroup();
    ~ShownGroup();

    VelidorProcessor& add (int channels, int group = 0, const juce::String& trackName = {});
    /** Shows instance i's editor right of the editors shown before it. */
    ShownEditor& show (size_t i);
    void close (size_t i)                   { shown[i].reset(); }
    ShownEditor& operator[] (size_t i)      { return *shown[i]; }
    VelidorProcessor& processor (size_t i)  { return *rig.processors[i]; }

    /** Pumps the message loop until every shown editor has drawn n more frames after its last
        full refresh. */
    bool settle (int frames = 4);

    EditorRig rig;
    std::vector<std::unique_ptr<ShownEditor>> shown;
    int nextX = 0;
};

/** A point in the middle of a layout rectangle. */
inline juce::Point<int> centreOf (const VelidorLayout::Rect& r)   { return { r.centreX(), r.centreY() }; }
} // namespace edtest
