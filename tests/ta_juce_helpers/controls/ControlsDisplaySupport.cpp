#include "ControlsDisplaySupport.h"

#include "support/XlibTestSetUp.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace juce::gl;

namespace ctltest
{
//==============================================================================
DemoEditor::DemoEditor (TestProcessor& processor)
    : TaJuceEditorBase (processor)
{
    // As a product editor: nothing ticks until the interface is complete.
    const juce::ScopedLock lock (m_editorLock);
    applyDefaultSize();
    buildLayout();
    startRendering();
    updateGui();
    m_initialBounds = getLocalBounds();
}

DemoEditor::~DemoEditor()
{
    closeEditor();
}

float DemoEditor::parseLevel (const juce::String& text)
{
    double value = 0.0;
    return ta::parseXmlNumber (text, value) == TaXmlNumber::ok ? (float) value : std::numeric_limits<float>::quiet_NaN();
}

void DemoEditor::buildLayout()
{
    toggle.setBounds (10, 10, 60, 24);
    toggle.setStateColour (juce::Colour (0xffc00000), 0);
    toggle.setStateColour (juce::Colour (0xff00c000), 1);
    toggle.attachToParameter (TestParam::SwitchA, this);
    addAndShowOglChild (&toggle);

    rounded.setBounds (80, 10, 60, 24);
    rounded.setBackgroundColours (juce::Colour (0xff0000c0), juce::Colour (0xffc0c000), false);
    rounded.attachToParameter (TestParam::SwitchB, this);
    addAndShowOglChild (&rounded);

    locked.setBounds (220, 10, 40, 24);
    locked.setStateColour (juce::Colour (0xffc00000), 4);
    locked.setLocked (true);
    addAndShowOglChild (&locked);

    knob.setBounds (10, 50, 80, 30);
    knob.m_showParameterText = true;
    knob.setBackgroundColour (juce::Colour (0xff282828));
    knob.m_doubleClickDisabled = false;
    knob.m_drawBorder = true;
    knob.setConvertStringToParam (&parseLevel);
    knob.attachToParameter (TestParam::LevelA, this);
    addAndShowOglChild (&knob);

    selector.setBounds (100, 50, 100, 20);
    selector.setName ("Selector");
    selector.setBackgroundColour (juce::Colour (0xff3c3c3c));
    selector.setItems ({ "One", "Two", "Three" }, 0);
    selector.attachToParameter (TestParam::Selector, this);
    addAndShowOglChild (&selector);

    field.setBounds (10, 100, 150, 24);
    field.setText ("HELLO");
    addAndShowOglChild (&field);
}

void DemoEditor::renderUnderlay()
{
    TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    TaOglGL::glClear (GL_COLOR_BUFFER_BIT);
}

//==============================================================================
ShownDemo::ShownDemo()
    : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false))
{
    ta_test::parkPointerAwayFromWindows();
    processor->addListener (&gestures);
    editor = std::make_unique<DemoEditor> (*processor);
    probe = std::make_unique<FrameProbe> (*editor->getOglComponent());
    editor->setOpaque (true);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->startEditorTimer();
    m_user = std::make_unique<tatest::PeerUser> (*editor);
    EXPECT_TRUE (probe->waitForFrames (3));
}

ShownDemo::~ShownDemo()
{
    closeEditor();
    processor->removeListener (&gestures);
}

void ShownDemo::closeEditor()
{
    m_user.reset();
    probe.reset();
    editor.reset();
}
} // namespace ctltest
