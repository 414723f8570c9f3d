#pragma once

// What the drawing layer's process-end children share: a child process opens its surfaces and
// ends with exit() at its moment (tests/support/ProcessEndChildren.h runs and judges them).

#include "DisplayTestSupport.h"
#include "JucesWindowPaints.h"

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"
#include "support/GLDriverLoaded.h"
#include "support/ProcessEndChildren.h"
#include "support/XlibTestSetUp.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <link.h>

namespace oglend
{
/** Every frame: a new picture into its texture, bound over and over for a few milliseconds
    (each bind asks JUCE whether the context is current) and drawn, then a request for the next
    frame. */
struct AnimatedChild : public LambdaChild
{
    static constexpr double paintMs = 4.0;

    AnimatedChild()
    {
        setBounds (0, 0, 64, 64);
        for (int i = 0; i < 2; ++i)
            pictures[i] = juce::Image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
        pictures[0].clear (pictures[0].getBounds(), juce::Colours::orange);
        pictures[1].clear (pictures[1].getBounds(), juce::Colours::teal);

        m_paint = [this] (LambdaChild&)
        {
            painting = true;
            std::function<void()> onPaint;
            {
                const std::lock_guard<std::mutex> lock (m_onPaintLock);
                onPaint = m_onPaint;
            }
            if (onPaint)
                onPaint();
            texture.setImage (pictures[frames % 2]);
            const auto until = juce::Time::getMillisecondCounterHiRes() + paintMs;
            do
                texture.bind (m_oglComponent.get());
            while (juce::Time::getMillisecondCounterHiRes() < until);
            texture.draw ({ 0, 0, 64, 64 });
            ++frames;
            painting = false;
            requestFrame();
        };
    }

    juce::Image pictures[2];
    TaOglComponentTexture texture;
    std::atomic<bool> painting { false };
    std::atomic<int> frames { 0 };

    /** What the render thread runs first in every frame from the next one on (any thread). */
    void setOnPaint (std::function<void()> onPaint)
    {
        const std::lock_guard<std::mutex> lock (m_onPaintLock);
        m_onPaint = std::move (onPaint);
    }

private:
    std::mutex m_onPaintLock;
    std::function<void()> m_onPaint;
};

inline long long steadyMs()
{
    return tatest::processend::steadyMs();
}

/** The child's scratch home goes first: exit() runs no test teardown. */
inline void removeScratchHome()
{
    juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();
}

/** Message thread: the windows' pending software paints are done now and their completions
    taken, and the loop reads no X events from now on (no exposure to paint), so that JUCE's
    loop makes no X call at its blanks: at each blank of a window whose paint is under way JUCE
    takes its X lock, which a child that ends holding that lock (the host's X error handler on
    another thread) holds for good. Posted messages, timers and the windows' blanks run on.
    (JUCE also frees a window's paint image under that lock, 3 s after its last paint.) */
inline void stopSoftwarePaints()
{
    // A window with a paint under way keeps what is left to paint until that paint completes.
    const auto end = steadyMs() + 10000;
    for (;;)
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            juce::ComponentPeer::getPeer (i)->performAnyPendingRepaintsNow();
        if (! areJucesWindowPaintsUnderWay())
            break;
        if (steadyMs() > end)
            tatest::giveUpProcessEnd ("JUCE's window paints never completed");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    if (auto* display = TaOglDriverWarmUp::getJuceDisplay())
        juce::LinuxEventLoop::unregisterFdCallback (ta_test::connectionNumber (display));
}

/** The message thread dispatches until `done`. */
inline void dispatchUntil (const std::function<bool()>& done)
{
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** The message thread dispatches for good. */
[[noreturn]] inline void dispatchForGood()
{
    for (;;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

[[noreturn]] inline void sleepForGood()
{
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

/** Two animated surfaces side by side on JUCE's shared render thread, each in an editor on the
    desktop (kept for good: they are open as the process ends), once both have drawn frames. */
inline void openTwoAnimatedSurfaces (AnimatedChild* (&animations)[2])
{
    for (int i = 0; i < 2; ++i)
    {
        auto* shown = new ShownEditor (100, 80);
        shown->editor.setTopLeftPosition (150 * i, 0);
        animations[i] = new AnimatedChild();
        shown->show (*animations[i]);
    }
    if (! tatest::waitUntil ([&animations] { return animations[0]->frames > 5 && animations[1]->frames > 5; }))
        tatest::giveUpProcessEnd ("the surfaces drew no frames");
}

/** A surface opened, drawn and closed, then JUCE's windowing shut down and started again, as a
    host does when every instance of a plug-in has gone and a new one comes: JUCE's display is
    closed and opened again (the driver stays loaded). */
inline void openJucesDisplayAgain()
{
    {
        ShownEditor shown (100, 80);
        LambdaChild child;
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
        if (! shown.waitForFrames (3))
            tatest::giveUpProcessEnd ("the first surface drew no frames");
    }
    juce::shutdownJuce_GUI();
    if (! tatest::isGLDriverLoaded())
        tatest::giveUpProcessEnd ("the driver was unloaded with JUCE's display");

    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
} // namespace oglend
