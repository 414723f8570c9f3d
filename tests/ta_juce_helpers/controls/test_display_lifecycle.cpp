// The editor's life cycle on the desktop, and the message thread changing controls while frames
// render (the ThreadSanitizer stage runs the stress test).
#include "ControlsDisplaySupport.h"

#include "support/TaLogCapture.h"

#include <thread>

using namespace ctltest;
using namespace juce::gl;

TEST (DisplayLifecycle, OpenAndCloseTheEditorTwentyTimes)
{
    auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        DemoEditor editor (*processor);
        FrameProbe probe (*editor.getOglComponent());
        editor.setOpaque (true);
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.startEditorTimer();

        const auto image = probe.capture();
        EXPECT_TRUE (pixelIs (image, 40, 22, i % 2 == 0 ? 0xffc00000 : 0xff00c000));
        EXPECT_EQ (probe.getFirstError(), (GLenum) GL_NO_ERROR);
        editor.toggle.setValue (i % 2 == 0 ? 1.0f : 0.0f, true);   // the next editor shows it
    }
}

TEST (DisplayLifecycle, ClosingWithTheListOpenAndAnEditRunningCallsNobodyBack)
{
    ManualClock clock;
    auto demo = std::make_unique<ShownDemo>();
    demo->click ({ 150, 60 });
    ASSERT_TRUE (demo->editor->selector.isPopupOpen());
    demo->click ({ 300, 180 });
    demo->editor->knob.m_editText = "0.7";
    demo->doubleClick ({ 50, 65 });
    ASSERT_TRUE (waitUntil ([&] { return demo->editor->knob.m_modalTextEditor.isOnDesktop(); }));
    demo->editor->selector.openPopup();
    EXPECT_TRUE (demo->probe->waitForFrames (2));

    clock.advance (600);
    auto* processor = demo->processor.get();
    EXPECT_FLOAT_EQ (processor->getParamRecord (TestParam::LevelA).value, 0.0f);
    demo->closeEditor();   // while the list is open and the edit runs
    EXPECT_FLOAT_EQ (processor->getParamRecord (TestParam::LevelA).value, 0.0f);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

TEST (DisplayLifecycle, HiddenAndShownAgainTheTexturesComeBack)
{
    ShownDemo demo;
    demo.editor->rounded.setValue (1.0f, true);
    demo.editor->rounded.updateColours (true);
    EXPECT_TRUE (pixelIs (demo.probe->capture(), 110, 22, 0xffc0c000, 2));
    EXPECT_GT (demo.editor->getOglComponent()->getNumTextureUsers(), 0);

    demo.editor->setVisible (false);
    EXPECT_EQ (demo.editor->getOglComponent()->getNumTextureUsers(), 0);
    demo.editor->setVisible (true);

    const auto image = demo.probe->capture (3);
    EXPECT_TRUE (pixelIs (image, 110, 22, 0xffc0c000, 2));   // the corner texture is uploaded again
    EXPECT_TRUE (pixelIs (image, 80, 10, 0xff000000, 2));
    EXPECT_TRUE (pixelIs (image, 40, 22, 0xffc00000));
    EXPECT_EQ (demo.probe->getFirstError(), (GLenum) GL_NO_ERROR);
}

TEST (DisplayLifecycle, StressControlsChangeWhileFramesRender)
{
    // The message thread sets values (which reach the processor and come back through the
    // editor's refresh), texts, colours, lock flags, visibility, items and opens and closes the
    // selector's list while the render thread draws every control.
    ShownDemo demo;
    auto& e = *demo.editor;
    auto& surface = *e.getOglComponent();
    juce::Random random (11);
    const juce::StringArray shortList { "A", "B" }, longList { "One", "Two", "Three", "Four", "Five" };

    const auto startFrames = surface.getNumRenderedFrames();
    int changes = 0;
    while (surface.getNumRenderedFrames() < startFrames + 150 && changes < 100000)
    {
        switch (random.nextInt (11))
        {
            case 0:  e.toggle.setValue (random.nextBool() ? 1.0f : 0.0f, true); break;
            case 1:  e.knob.setValue (random.nextFloat(), true); break;
            case 2:  e.field.setText (juce::String (random.nextInt (100000)) + " text"); break;
            case 3:
                e.toggle.setStateColour (juce::Colour ((juce::uint32) random.nextInt()), random.nextInt (5));
                e.toggle.setText ("T" + juce::String (changes), 4);
                break;
            case 4:  e.locked.setLocked (! e.locked.isLocked()); e.rounded.setLocked (random.nextBool()); break;
            case 5:  e.field.setVisible (! e.field.isVisible()); break;
            case 6:  e.selector.isPopupOpen() ? e.selector.closePopup() : e.selector.openPopup(); break;
            case 7:
                e.selector.setItems (random.nextBool() ? shortList : longList, 0);
                e.selector.setValue (random.nextInt (5) / 1000.0f, true);
                break;
            case 8:
                e.rounded.setBackgroundColours (juce::Colour ((juce::uint32) random.nextInt()), juce::Colours::yellow, true);
                e.rounded.setValue (random.nextBool() ? 1.0f : 0.0f, true);
                break;
            case 9:
                // A user's pointer over the controls (mouse flags change on the message thread
                // while frames read the visibility).
                if (e.selector.isPopupOpen())
                    demo.click ({ 300, 180 });
                else if (random.nextBool())
                    demo.click ({ 40, 22 });
                else
                    demo.move ({ (float) random.nextInt (320), (float) random.nextInt (90) });
                break;
            default:
                e.knob.m_showParameterText = ! e.knob.m_showParameterText.load();
                e.knob.setBackgroundColour (juce::Colour ((juce::uint32) random.nextInt()));
                e.field.m_fieldColour = juce::Colour ((juce::uint32) random.nextInt());
                break;
        }
        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    e.selector.closePopup();
    EXPECT_GE (surface.getNumRenderedFrames(), startFrames + 150);
    EXPECT_EQ (demo.probe->getFirstError(), (GLenum) GL_NO_ERROR);
}

TEST (DisplayLifecycle, TheOpenGLWarningAskedForOffTheMessageThreadIsShownThereWithoutWaiting)
{
    ShownDemo demo;
    ta_test::LogCapture log;
    std::thread renderLike ([&] { demo.editor->showOpenGLWarning(); });   // returns at once
    renderLike.join();

    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (waitUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                box = alert;
        return box != nullptr;
    }));
    EXPECT_EQ (box->getName(), "Open GL Warning");
    EXPECT_TRUE (log.lines().contains ("OpenGL incompatibility detected"));
    EXPECT_TRUE (demo.probe->waitForFrames (3));   // frames go on while the box is open
    // No modal state: JUCE's VST2 wrapper, asked to close the editor while a component is
    // modal, would keep the editor until after the host took its window away.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // Its button closes it, and it goes away by itself.
    juce::Button* ok = nullptr;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            ok = button;
    ASSERT_NE (ok, nullptr);
    juce::Component::SafePointer<juce::Component> watched (box);
    ok->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return watched == nullptr; }));
}

TEST (DisplayLifecycle, TwoEditorsOfTwoProcessorsRenderAndReactOnTheirOwn)
{
    ShownDemo first, second;
    second.editor->setTopLeftPosition (400, 0);
    EXPECT_TRUE (second.probe->waitForFrames (3));

    second.click ({ 40, 22 });
    EXPECT_FLOAT_EQ (second.value (TestParam::SwitchA), 1.0f);
    EXPECT_FLOAT_EQ (first.value (TestParam::SwitchA), 0.0f);

    EXPECT_TRUE (pixelIs (first.probe->capture(), 40, 22, 0xffc00000));
    EXPECT_TRUE (pixelIs (second.probe->capture(), 40, 22, 0xff00c000));
    EXPECT_EQ (first.probe->getFirstError(), (GLenum) GL_NO_ERROR);
    EXPECT_EQ (second.probe->getFirstError(), (GLenum) GL_NO_ERROR);
}
