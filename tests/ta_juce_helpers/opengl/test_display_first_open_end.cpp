// A host that ends with exit() on another thread while its GUI thread is opening the process's
// first editor: the editor being built (its surface made first), put on its window, its first
// frames to come, the GL driver's first use under way. The GUI thread goes on with the open
// while exit() runs: what the open uses (JUCE's static objects, the driver and LLVM) must not be
// destroyed under it, and the process must end promptly and cleanly, however long the open
// takes (a loaded machine makes it slow: it is waited for while it works). Also on a driver loaded
// anew (every surface gone and JUCE's display closed first, as when every instance of a plug-in
// has gone and a new one comes).
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/core/TaJuceExitOrder.h"

#include <atomic>

namespace
{
using namespace oglend;

/** What an editor's construction does after its surface is made, for `ms`: controls made with
    names and identifiers (JUCE's string pool), laid out, dropped. */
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
    }
}

/** A moment counted from the start of the host's call that opens the first editor (-1: as soon
    as the editor, its surface first, is made). */
struct OpenPoint
{
    const char* name;
    int msAfterStart;
    int buildMs;                // how long the editor's construction goes on after its surface is made
    bool driverLoadedAgain;
};

const OpenPoint openPoints[] = {
    { "from another thread as the first editor is made",                  -1,   150, false },
    { "from another thread 10 ms into the first open",                    10,   150, false },
    { "from another thread 30 ms into the first open",                    30,   150, false },
    { "from another thread 100 ms into the first open",                   100,  150, false },
    { "from another thread 300 ms into a long first open",                300,  400, false },
    // The open goes on past the second that a message thread that waits is given.
    { "from another thread 100 ms into an open that goes on 1.6 s",       100, 1600, false },
    { "from another thread 1000 ms after the first open began",           1000, 150, false },
    { "from another thread 10 ms into an open on the driver loaded again", 10,  150, true },
    { "from another thread 40 ms into an open on the driver loaded again", 40,  150, true },
    { "from another thread 200 ms after an open on the driver loaded again began", 200, 50, true },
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
    if (point.driverLoadedAgain)
        loadTheDriverAgain();

    // A plug-in's instance is made before its editor opens: JUCE's window system is up (the
    // wrappers open the display then; here the desktop opens it), and the process's exit
    // handler registered. The rest of what an editor's open makes of JUCE's is made as the
    // editor's surface is made (the exit order's preparation), inside the open.
    juce::Desktop::getInstance().getDisplays();
    TaJuceExitOrder::refresh();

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
        tatest::endProcessNow();
    }).detach();

    // The host's call that opens the editor: built (its surface first), put on its window.
    auto* editor = new TestOglEditor (100, 80);
    editorMade = true;
    buildTheRestOfTheEditor (*editor, point.buildMs);
    editor->setOpaque (true);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* painted = new Painted();
    editor->addDrawnChild (*painted);
    editor->m_surface.m_renderingEnabled = true;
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
} // namespace

TEST (OglDisplayProcessEnd, ExitFromAnotherThreadDuringTheFirstOpenEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (openPoints, runOpenChild);
}
