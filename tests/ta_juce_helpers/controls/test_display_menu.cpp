// The menu and the diagnostics overlay on the desktop under Xvfb: the menu drawn over the
// editor, frames going on while the version server holds its answer, the editor closed during
// a fetch, the profiling view's graphs, and the driver check (once with an old GL forced
// through Mesa's override variables: the ctest entry ta_controls_display_old_gl).
#include "ControlsDisplaySupport.h"

#include "support/LoopbackHttpServer.h"
#include "support/ScratchSettings.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <set>

using namespace ctltest;
using tatest::hasBrightPixel;

namespace
{

TaJuceButton* lineWithText (TaJuceMenu& menu, const juce::String& text)
{
    for (int i = 0; i < juce::jmin (menu.getItemCount(), TaJuceMenu::numItems); ++i)
        if (menu.getItem (i).getText() == text)
            return &menu.getItem (i);
    return nullptr;
}

/** Opens the menu through ShowBaseMenu and waits for the editor's tick to show it. */
void openMenu (ShownDemo& demo)
{
    demo.processor->setParameterValue (TestParam::ShowBaseMenu, 1.0f, false);
    ASSERT_TRUE (tatest::waitUntil ([&] { return demo.editor->m_menu.isMenuVisible(); }, 10000));
}

/** Clicks "Check for updates" on the menu's main page and waits until the server holds the
    request. */
void startCheck (ShownDemo& demo, tatest::LoopbackHttpServer& server)
{
    openMenu (demo);
    auto* link = lineWithText (demo.editor->m_menu, "Check for updates");
    ASSERT_NE (link, nullptr);
    demo.click (link->getBounds().getCentre().toFloat());
    ASSERT_TRUE (tatest::waitUntil ([&] { return server.getNumHeld() == 1; }, 10000));
}

/** The loopback server behind the hotlink setting, holding its answer for a while. */
struct HeldServer
{
    HeldServer (int holdMs)
    {
        ::setenv ("no_proxy", "*", 1);
        ::setenv ("NO_PROXY", "*", 1);
        tatest::LoopbackHttpServer::Response r;
        r.body = "VERSION_TestProduct,0.1.0.1";
        r.holdMs = holdMs;
        server.setResponse ("/hotlink.php", r);
        ta::writeRegistryString (ta::getMakerRegistryKey(), TaJuceHotlink::serverSettingName, server.getBaseAddress());
    }

    tatest::LoopbackHttpServer server;
};

/** The server's address is a setting: the settings store starts and ends empty. */
class DisplayMenu : public tatest::ScratchSettingsTest {};
/** ShowDebugFeatures is a setting: the settings store starts and ends empty. */
class DisplayOverlayStress : public tatest::ScratchSettingsTest {};
} // namespace

TEST_F (DisplayMenu, TheMenuIsDrawnOverTheEditorWithItsLines)
{
    ShownDemo demo;
    auto before = demo.probe->capture();
    EXPECT_TRUE (pixelIs (before, 300, 150, 0xff000000));

    openMenu (demo);
    auto shown = demo.probe->capture();
    // Panel over shade over black: a dark grey.
    const auto c = shown.getPixelAt (300, 150);
    EXPECT_NEAR (c.getRed(), 0x3c, 3);
    EXPECT_EQ (c.getRed(), c.getGreen());
    EXPECT_EQ (c.getGreen(), c.getBlue());
    auto* heading = lineWithText (demo.editor->m_menu, "TARVO Audio Test Product");
    ASSERT_NE (heading, nullptr);
    EXPECT_TRUE (hasBrightPixel (shown, heading->getBounds(), 200));   // white heading text
    EXPECT_EQ (demo.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);

    demo.processor->setParameterValue (TestParam::ShowBaseMenu, 0.0f, false);
    ASSERT_TRUE (tatest::waitUntil ([&] { return ! demo.editor->m_menu.isMenuVisible(); }, 10000));
    EXPECT_TRUE (pixelIs (demo.probe->capture(), 300, 150, 0xff000000));
}

TEST_F (DisplayMenu, FramesGoOnWhileTheVersionServerHoldsItsAnswer)
{
    HeldServer held (3000);
    ShownDemo demo;
    startCheck (demo, held.server);

    // While the answer is held, frames are drawn and the menu is the check's page.
    const auto frames = demo.editor->getOglComponent()->getNumRenderedFrames();
    EXPECT_TRUE (demo.probe->waitForFrames (30));
    EXPECT_GE (demo.editor->getOglComponent()->getNumRenderedFrames(), frames + 30);
    EXPECT_EQ (held.server.getNumHeld(), 1);
    EXPECT_TRUE (demo.editor->m_menu.isVersionCheckRunning());

    ASSERT_TRUE (tatest::waitUntil ([&] { return ! demo.editor->m_menu.isVersionCheckRunning(); }, 30000));
    EXPECT_NE (lineWithText (demo.editor->m_menu, "Visit 'My Downloads'"), nullptr);
}

TEST_F (DisplayMenu, ClosingTheEditorDuringAFetchIsSafe)
{
    HeldServer held (1500);
    for (int round = 0; round < 3; ++round)
    {
        ShownDemo demo;
        startCheck (demo, held.server);
        demo.closeEditor();   // the fetch is still running
        ASSERT_TRUE (tatest::waitUntil ([&] { return TaJuceFetchWorker::getNumPending() == 0; }, 30000));
        ASSERT_TRUE (tatest::waitUntil ([&] { return held.server.getNumHeld() == 0; }, 30000));
    }
}

TEST (DisplayOverlay, TheProfilingViewDrawsItsGraphsWhileTheProfilerIsOn)
{
    ShownDemo demo;
    const juce::Rectangle<int> strip (40, 180, 280, 20);
    EXPECT_FALSE (hasBrightPixel (demo.probe->capture(), strip, 150));

    demo.processor->profiler.setEnabled (1);
    ASSERT_TRUE (tatest::waitUntil ([&] { return ! demo.editor->m_debugOverlay.getLastInfoLines().isEmpty(); }, 10000));
    auto image = demo.probe->capture (4);
    EXPECT_TRUE (hasBrightPixel (image, strip, 150));                               // ticks of the graphs
    EXPECT_TRUE (hasBrightPixel (image, { 0, 180, 40, 20 }, 150));                   // "GUI:" and "PROC:"
    const auto lines = demo.editor->m_debugOverlay.getLastInfoLines();
    EXPECT_TRUE (lines[2].startsWith ("Plug-in path: "));
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("Editor_render "));

    demo.processor->profiler.setEnabled (0);
    ASSERT_TRUE (tatest::waitUntil ([&] { return demo.editor->m_debugOverlay.getLastInfoLines().isEmpty(); }, 10000));
    EXPECT_FALSE (hasBrightPixel (demo.probe->capture (4), strip, 150));
    EXPECT_EQ (demo.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
}

TEST (DisplayDriverCheck, TheWarningFollowsTheDriverOncePerProcess)
{
    // Run twice by ctest: as it is (llvmpipe, OpenGL 4.5: no warning) and with Mesa told to
    // report OpenGL 1.4 without non-power-of-two textures (one warning for the process). The
    // line goes to the process-wide log, which the processors open.
    const bool oldDriver = juce::SystemStats::getEnvironmentVariable ("MESA_GL_VERSION_OVERRIDE", {}).startsWith ("1.");
    const auto countWarnings = []
    {
        const auto logFile = TaJuceProcessorBase::getProcessWideLogFile();
        juce::StringArray lines;
        if (logFile != juce::File())
            lines.addLines (logFile.loadFileAsString());
        int n = 0;
        for (auto& line : lines)
            n += line.contains ("OpenGL incompatibility detected") ? 1 : 0;
        return n;
    };

    // (Each test process has a scratch home, so its log starts empty.)
    ShownDemo first;
    EXPECT_TRUE (first.probe->waitForFrames (5));
    {
        ShownDemo second;   // a second editor of the same process: no second check
        EXPECT_TRUE (second.probe->waitForFrames (5));
        tatest::waitUntil ([&] { return countWarnings() > 1; }, 500);
    }
    EXPECT_TRUE (tatest::waitUntil ([&] { return countWarnings() == (oldDriver ? 1 : 0); }, 10000))
        << TaOglDriverCheck::getCheckedDriver();
    EXPECT_EQ (countWarnings(), oldDriver ? 1 : 0);
    EXPECT_TRUE (TaOglDriverCheck::getCheckedDriver().startsWith (oldDriver ? "1.4" : "4.")) << TaOglDriverCheck::getCheckedDriver();

    // The box closed from its button, as a user closes it.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    button->triggerClick();
    EXPECT_TRUE (tatest::waitUntil ([&]
    {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
                return false;
        return true;
    }, 10000));
}

TEST_F (DisplayOverlayStress, ViewsAndPagesChangeWhileFramesDraw)
{
    // The message thread switches every view of the overlay and replaces menu pages while the
    // render thread draws them; frames must go on and see consistent copies.
    int on = 1;
    ta::writeRegistryValue (ta::getMakerRegistryKey(), "ShowDebugFeatures", &on, 4, taRegDword);
    ShownDemo demo;
    demo.editor->m_oglComponent.getFrameSettings().refresh();
    std::set<int> held;
    demo.editor->m_debugOverlay.setKeyReader ([&] (int code) { return held.count (code) > 0; });
    demo.editor->m_debugOverlay.setModifierReader ([] { return juce::ModifierKeys(); });
    demo.editor->m_debugOverlay.setPictureFolder (tatest::makeScratchFolder ("no-pictures"));
    demo.processor->profiler.setEnabled (1);
    demo.processor->debugMessageRing.add ("a message", 1);

    const int keys[] = { juce::KeyPress::F1Key, juce::KeyPress::F2Key, juce::KeyPress::F4Key, juce::KeyPress::F7Key,
                         juce::KeyPress::F8Key, juce::KeyPress::F9Key };
    for (int round = 0; round < 60; ++round)
    {
        held = { keys[round % 6] };
        demo.editor->m_debugOverlay.tick();
        held.clear();
        demo.editor->m_debugOverlay.tick();
        demo.processor->setParameterValue (TestParam::ShowBaseMenu, (round % 4) < 2 ? 1.0f : 0.0f, false);
        EXPECT_TRUE (demo.probe->waitForFrames (2));
    }
    demo.processor->profiler.setEnabled (0);
    TaJuceDebugKeys::mouseViewMode = 0;
    TaJuceDebugKeys::gridTreeShown = false;
    TaJuceDebugKeys::audioInfoShown = false;
    TaJuceDebugKeys::histogramMode = 0;
    EXPECT_TRUE (tatest::waitUntil ([&] { return ! demo.editor->m_debugOverlay.isSearchingPictures(); }, 20000));
    EXPECT_EQ (demo.probe->getFirstError(), (GLenum) juce::gl::GL_NO_ERROR);
}
