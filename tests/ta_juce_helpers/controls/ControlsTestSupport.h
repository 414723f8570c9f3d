#pragma once

// Shared pieces of the controls' tests: a small product editor on the editor base, built the
// way a product builds one; listeners that record what controls tell them; mouse events made
// by hand; a control clock that tests step.

#include "support/TestProcessor.h"
#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctltest
{
/** The control clock of the test process: stepped by hand while a ManualClock lives. */
class ManualClock
{
public:
    explicit ManualClock (juce::int64 startMs = 1000000) { now().store (startMs); ta::setControlClockForTesting (&read); }
    ~ManualClock()                                       { ta::setControlClockForTesting (nullptr); }

    void advance (juce::int64 ms)                        { now().fetch_add (ms); }
    juce::int64 get() const                              { return now().load(); }

private:
    static std::atomic<juce::int64>& now()               { static std::atomic<juce::int64> t { 0 }; return t; }
    static juce::int64 read() noexcept                   { return now().load(); }
};

/** What a product editor's constructor does: under the editor lock it sizes itself, builds its
    controls, turns rendering on, refreshes once and stores its initial bounds. */
inline void constructLikeAProduct (TaJuceEditorBase& editor, const std::function<void()>& build)
{
    const juce::ScopedLock lock (editor.m_editorLock);
    editor.applyDefaultSize();
    if (build)
        build();
    editor.startRendering();
    editor.updateGui();
    editor.m_initialBounds = editor.getLocalBounds();
}

/** A product editor as a product builds one (constructLikeAProduct). */
class TestEditor : public TaJuceEditorBase
{
public:
    using Build = std::function<void (TestEditor&)>;

    explicit TestEditor (TestProcessor& p, Build build = {}, int w = 240, int h = 160)
        : TaJuceEditorBase (p), m_width (w), m_height (h)
    {
        constructLikeAProduct (*this, [this, &build] { if (build) build (*this); });
    }

    ~TestEditor() override
    {
        closeEditor();
        if (onDestroy)
            onDestroy();
    }

    void applyDefaultSize() override                     { setSize (m_width, m_height); }
    void refreshFromProcessor() override                 { ++refreshes; if (onRefresh) onRefresh(); }
    void updateAlignState() override                     { ++alignStateCalls; }
    void displayParameterText (juce::String text, int index) override { shownTexts.add (text); shownIndexes.add (index); }

    void renderUnderlay() override
    {
        TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }

    int refreshes = 0, alignStateCalls = 0;
    juce::StringArray shownTexts;
    juce::Array<int> shownIndexes;
    std::function<void()> onRefresh, onDestroy;

private:
    int m_width, m_height;
};

/** Counts the host gestures a processor reports per parameter index. */
struct GestureCounter : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override   { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { ++ends[index]; }

    std::map<int, int> begins, ends, changes;
};

/** Records what a control tells its listeners, in order. */
struct RecordingListener : public TaJuceControl::Listener
{
    void controlValueChanged (TaJuceControl* c) override
    {
        events.push_back ("value " + juce::String (c->getValue(), 4).toStdString());
        if (onValue)
            onValue (c);
    }
    void controlGestureStarted (TaJuceControl*) override   { events.push_back ("start"); }
    void controlGestureEnded (TaJuceControl*) override     { events.push_back ("end"); }

    std::vector<std::string> events;
    std::function<void (TaJuceControl*)> onValue;
};

/** A mouse event on a component as JUCE would make it (positions in the component's frame). */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                                 juce::Point<float> mouseDown = {}, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, mouseDown, now, clicks, dragged);
}

/** Press and release at one point (no drag). */
template <typename ControlType>
void click (ControlType& c, juce::Point<float> p = { 2.0f, 2.0f }, juce::ModifierKeys mods = {})
{
    c.mouseDown (mouseAt (c, p, mods, p));
    c.mouseUp (mouseAt (c, p, mods, p));
}
} // namespace ctltest
