// A host that ends with exit() on another thread while its GUI thread is opening the process's
// first editor: the editor being built (its surface made first), put on its window, its first
// frames to come, the GL driver's first use under way. The GUI thread goes on with the open
// while exit() runs: what the open uses (JUCE's static objects, the driver and LLVM) must not be
// destroyed under it, and the process must end promptly and cleanly, however long the open
// takes (a run whose open was still making its window, in Xlib, once the process end's
// handler had given up waiting for it is inconclusive: libX11's own end comes next). Also on
// JUCE's display closed and opened again (as when every instance of a plug-in has gone and a
// new one comes). And while a host's thread that is not JUCE's message thread makes
// the editor (VST3's createView, JUCE's own thread running the loop meanwhile): no static object
// goes under that call, whatever it takes.
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/core/TaJuceProcessEnd.h"
#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#include <atomic>

namespace
{
using namespace oglend;

/** Set if a static object made before the open were ever destroyed (a child makes one, as a
    plug-in's JUCE makes its own). */
std::atomic<bool> staticObjectsGone { false };

struct GoneMark
{
    ~GoneMark()     { staticObjectsGone = true; }
};

/** What an editor's construction does after its surface is made, for `ms`: controls made with
    names and identifiers (JUCE's string pool), laid out, dropped. The static objects must not go
    meanwhile: the child ends at once with status 3 when they do. */
void buildTheRestOfTheEditor (juce::Component& editor, int ms)
{
    const auto end = steadyMs() + ms;
    for (int n = 0; steadyMs() < end; ++n)
    {
        auto control = std::make_unique<juce::Component> ("control " + juce::String (n));
        control->getProperties().set (juce::Identifier ("id" + juce::String (n % 97)), n);
        control->setBounds (n % 50, n % 40, 10, 10);
        editor.addChildComponent (*control);
        editor.removeChildComponent (control.get());
        if (staticObjectsGone.load())
        {
            std::printf ("ERROR: the static objects went while the open was building the editor\n");
            std::fflush (stdout);
            std::_Exit (3);
        }
    }
}

/** A moment counted from the start of the host's call that opens the first editor (-1: as soon
    as the editor, its surface first, is made). */
struct OpenPoint
{
    const char* name;
    int msAfterStart;
    int buildMs;                // how long the editor's construction goes on after its surface is made
    bool displayOpenedAgain;
};

const OpenPoint openPoints[] = {
    { "from another thread as the first editor is made",                  -1,   150, false },
    { "from another thread 10 ms into the first open",                    10,   150, false },
    { "from another thread 30 ms into the first open",                    30,   150, false },
    { "from another thread 100 ms into the first open",                   100,  150, false },
    { "from another thread 300 ms into a long first open",                300,  400, false },
    // The open goes on past what the process end gives the message loop, and past the whole
    // of the process end's handler (a loaded machine makes a first open that slow): exit()
    // does not wait for it, and what it reads stays.
    { "from another thread 100 ms into an open that goes on 1.6 s",       100, 1600, false },
    { "from another thread 100 ms into an open that goes on 7 s",         100, 7000, false },
    { "from another thread 1000 ms after the first open began",           1000, 150, false },
    { "from another thread 10 ms into an open on JUCE's display opened again", 10,  150, true },
    { "from another thread 40 ms into an open on JUCE's display opened again", 40,  150, true },
    { "from another thread 200 ms after an open on JUCE's display opened again began", 200, 50, true },
};

struct Painted : public LambdaChild
{
    Painted()
    {
        setBounds (0, 0, 40, 40);
        m_paint = [this] (LambdaChild& c)
        {
            c.fillRectColour ({ 2, 2, 20, 20 }, juce::Colour (0xff40c0ff));
            ++frames;
            requestFrame();
        };
    }
    std::atomic<int> frames { 0 };
};

[[noreturn]] void runOpenChild (const OpenPoint& point)
{
    removeScratchHome();

    // The host's open still making its window once the process end's handler has given up
    // waiting for it is past what the process end covers: libX11's own end, which comes after
    // every exit handler, frees Xlib's locks under it. Told after the handler (registered
    // again, it runs first), and only once the handler has waited as long as it waits for a
    // loop that does not come back: the run is left inconclusive, and made again. An open that
    // has not begun its window by then never does (the process ends under it).
    enum Window { notBegun, beingMade, made, neverBegun };
    static std::atomic<int> window { notBegun };
    static std::atomic<long long> exitAt { 0 };
    std::atexit ([]
    {
        const auto afterExitMs = steadyMs() - exitAt.load();
        int was = notBegun;
        if (! window.compare_exchange_strong (was, neverBegun) && was == beingMade && afterExitMs >= TaOglExitGate::loopBeginMs)
            tatest::endInconclusive ("the host's open was still making its window after the process end's handler, "
                                     + std::to_string (afterExitMs) + " ms after exit()");
    });
    TaJuceProcessEnd::registerAgain();
    if (point.displayOpenedAgain)
        openJucesDisplayAgain();

    // A plug-in's instance is made before its editor opens: JUCE's window system is up (the
    // wrappers open the display then; here the desktop opens it).
    juce::Desktop::getInstance().getDisplays();
    static GoneMark mark;

    // The message thread's software paints end before the static objects go (JUCE's own end,
    // not the drawing layer's: stopSoftwarePaints). With exit() during the open, the message
    // thread stops them as its open returns, before it dispatches again (the drawing layer's
    // exit handler waits for that); with exit() after the open, the exiting thread waits (at
    // most a second) until the message thread has stopped them. Both look at the other's mark
    // after setting their own.
    static std::atomic<bool> exiting { false }, pleaseStop { false };
    static std::atomic<int> messageThread { 0 };    // 0 in the open, 1 back in its loop, 2 paints stopped

    static const OpenPoint* const at = &point;
    static const long long start = steadyMs();
    static std::atomic<int> framesDrawn { 0 };
    static std::atomic<bool> editorMade { false };
    std::thread ([]
    {
        if (at->msAfterStart < 0)
            while (! editorMade.load())
                std::this_thread::yield();
        else
            std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::milliseconds (start + at->msAfterStart)));

        exiting = true;
        if (messageThread.load() != 0)
        {
            pleaseStop = true;
            const auto giveUpAt = steadyMs() + 1000;
            while (messageThread.load() != 2 && steadyMs() < giveUpAt)
                std::this_thread::yield();
        }
        std::printf ("exit() %lld ms after the open began, %d frames drawn\n", steadyMs() - start, framesDrawn.load());
        exitAt = steadyMs();
        tatest::endProcessNow();
    }).detach();

    // The host's call that opens the editor: built (its surface first), put on its window.
    auto* editor = new TestOglEditor (100, 80);
    editorMade = true;
    buildTheRestOfTheEditor (*editor, point.buildMs);
    if (int was = notBegun; ! window.compare_exchange_strong (was, beingMade))
        sleepForGood();
    editor->setOpaque (true);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* painted = new Painted();
    editor->addDrawnChild (*painted);
    editor->m_surface.m_renderingEnabled = true;
    window = made;
    std::printf ("the open took %lld ms\n", steadyMs() - start);

    // Back in the host's loop.
    messageThread = 1;
    for (;;)
    {
        if (messageThread.load() == 1 && (exiting.load() || pleaseStop.load()))
        {
            stopSoftwarePaints();
            messageThread = 2;
        }
        framesDrawn = painted->frames.load();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

//==============================================================================
/** A moment of an editor's making on a host's thread that is not JUCE's message thread (VST3's
    createView before the host gives the view its run loop: JUCE's own thread runs the loop
    meanwhile, and takes the loop's probe at once), counted from the build's start. */
struct BuildPoint
{
    const char* name;
    int msAfterStart;
    int buildMs;
    bool onTheMessageThread;        // exit() on JUCE's message thread, else on a thread of its own
};

const BuildPoint buildPoints[] = {
    { "from another thread 10 ms into an editor's making on the host's thread",                    10,  400,  false },
    { "from another thread 100 ms into an editor's making on the host's thread that goes on 1.6 s", 100, 1600, false },
    // Past the whole of the process end's handler: the host's own exit code waits for it.
    { "from another thread 100 ms into an editor's making on the host's thread that goes on 8 s", 100, 8000, false },
    { "on JUCE's message thread 100 ms into an editor's making on the host's thread",               100, 400,  true },
};

[[noreturn]] void runBuildChild (const BuildPoint& point)
{
    removeScratchHome();

    // The host's own exit code, registered first (it runs last): the host keeps its objects
    // until its call that makes the editor has returned, and then says whether the static
    // objects went while the call was still making it.
    static std::atomic<int> build { 0 };            // 1 under way, 2 returned
    static std::atomic<bool> wentMeanwhile { false };
    std::atexit ([]
    {
        const auto giveUpAt = steadyMs() + 10000;
        while (build.load() == 1 && steadyMs() < giveUpAt)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (wentMeanwhile.load())
        {
            std::printf ("ERROR: the static objects went while the host's thread was making the editor\n");
            std::fflush (stdout);
            std::_Exit (3);
        }
    });

    // A plug-in's instance is made first (JUCE's window system up); a static object made
    // before that stands for JUCE's own.
    juce::Desktop::getInstance().getDisplays();
    static GoneMark mark;

    // JUCE's message loop on a thread of its own from now on.
    static const BuildPoint* const at = &point;
    static const long long start = steadyMs() + 50;
    static std::atomic<bool> loopRuns { false };
    std::thread ([]
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        loopRuns = true;
        for (;;)
        {
            if (at->onTheMessageThread && steadyMs() >= start + at->msAfterStart)
                tatest::endProcessNow();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }).detach();
    while (! loopRuns.load())
        std::this_thread::yield();

    if (! point.onTheMessageThread)
        std::thread ([]
        {
            std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::milliseconds (start + at->msAfterStart)));
            tatest::endProcessNow();
        }).detach();

    // The host's call that makes the editor, on this thread: its surface first, then controls
    // whose pictures are drawn with JUCE's graphics (its fonts) and whose names go to JUCE's
    // string pool.
    std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::milliseconds (start)));
    build = 1;
    {
        auto* editor = new TestOglEditor (100, 80);
        const auto end = steadyMs() + point.buildMs;
        for (int n = 0; steadyMs() < end; ++n)
        {
            juce::Image picture (juce::Image::ARGB, 24, 24, true);
            {
                juce::Graphics g (picture);
                g.setColour (juce::Colours::white);
                g.fillEllipse (0.0f, 0.0f, 23.0f, 23.0f);
            }
            auto control = std::make_unique<juce::Component> ("control " + juce::String (n));
            control->getProperties().set (juce::Identifier ("id" + juce::String (n % 97)), n);
            editor->addChildComponent (*control);
            editor->removeChildComponent (control.get());
            if (staticObjectsGone.load())
                wentMeanwhile = true;
        }
    }
    build = 2;
    sleepForGood();
}
} // namespace

TEST (OglDisplayProcessEnd, ExitFromAnotherThreadDuringTheFirstOpenEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (openPoints, runOpenChild);
}

TEST (OglDisplayProcessEnd, ExitWhileAHostsThreadMakesAnEditorWaitsForItsEnd)
{
    tatest::expectEveryEndPointEndsCleanly (buildPoints, runBuildChild);
}
