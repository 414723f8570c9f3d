// A process that ends on a thread that holds a lock JUCE's drawing needs: a host's X error
// handler that ends the process (Xlib's default handler calls exit(), so does a GTK host's),
// called by Xlib with the lock of JUCE's X connection held, on the message thread or on JUCE's
// render thread; a job JUCE runs on its render thread that ends the process (a crash handler
// there). Each child process opens two animated surfaces and ends at its moment; it must end
// promptly and cleanly, and the host's own exit code, which runs last, must find its GUI thread
// still answering (no thread of the host's left waiting for the drawing layer for good).
#include "JucesXLock.h"
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/opengl/TaOglXLockWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sys/prctl.h>

namespace
{
using oglend::AnimatedChild;

/** Where the child ends. */
struct XEndPoint
{
    enum class How
    {
        hostHandlerOnTheMessageThread,  // an X error of JUCE's connection read there
        hostHandlerOnTheRenderThread,   // one read by the render thread (JUCE's GLX calls)
        jobOnTheRenderThread            // a job JUCE runs on its render thread
    };

    const char* name;
    How how;
    bool asAFrameDraws;                 // message thread: as a frame draws, else between frames
};

using How = XEndPoint::How;

const XEndPoint xEndPoints[] = {
    { "the host's X error handler ends it on the message thread as a frame draws",  How::hostHandlerOnTheMessageThread, true },
    { "the host's X error handler ends it on the message thread between frames",    How::hostHandlerOnTheMessageThread, false },
    { "the host's X error handler ends it on the render thread",                    How::hostHandlerOnTheRenderThread,  false },
    { "a job on the render thread ends it",                                         How::jobOnTheRenderThread,          false },
};

const XEndPoint* endAt = nullptr;
AnimatedChild* animations[2] = {};

bool isJucesRenderThread()
{
    char name[17] = {};
    return ::prctl (PR_GET_NAME, name, 0, 0, 0) == 0 && std::strncmp (name, "OpenGL Render", 13) == 0;
}

/** The host's X error handler: it ends the process for an error where the point says it is
    read (any error of JUCE's connection on the message thread; on the render thread only
    there), and ignores the others. */
int hostErrorHandler (Display*, XErrorEvent*)
{
    const bool renderThread = isJucesRenderThread();
    const bool ends = endAt->how == How::hostHandlerOnTheRenderThread ? renderThread : ! renderThread;
    if (ends)
    {
        std::printf ("the host's X error handler ends the process (%s, JUCE's X lock %s)\n",
                     renderThread ? "render thread" : "message thread",
                     TaOglXLockWatch::isHeldByThisThread() ? "held" : "not held");
        tatest::endProcessNow();
    }
    return 0;
}

/** A request of JUCE's connection whose error reaches the process's handler: a failed
    shared-memory attach (JUCE and Mesa's software driver try one so, with a handler of their
    own set around it; the guard on JUCE's connection keeps every other error from the
    handler). */
void sendAFailingRequest (Display* display)
{
    XShmSegmentInfo segment {};
    segment.shmid = -1;
    segment.shmseg = XAllocID (display);
    XShmAttach (display, &segment);
}

// The host's exit code, registered before any of the drawing layer's: as it runs (last) on
// another thread, its GUI thread (the message thread, dispatching on) must still answer.
std::atomic<int> hostAsks { 0 };    // 1 asked, 2 answered
pthread_t guiThread {};

void hostExitCode()
{
    if (::pthread_equal (::pthread_self(), guiThread))
        return;     // exit() on the GUI thread itself

    hostAsks = 1;
    const auto end = tatest::processend::steadyMs() + 3000;
    while (hostAsks.load() != 2)
    {
        if (tatest::processend::steadyMs() > end)
        {
            std::printf ("ERROR: the host's GUI thread did not answer its exit code: left waiting\n");
            std::fflush (stdout);
            std::_Exit (3);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

/** The message thread dispatches for good, answering the host's exit code. */
[[noreturn]] void dispatchAndAnswerForGood()
{
    for (;;)
    {
        if (hostAsks.load() == 1)
            hostAsks = 2;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

[[noreturn]] void runXChild (const XEndPoint& point)
{
    oglend::removeScratchHome();
    endAt = &point;
    guiThread = ::pthread_self();
    std::atexit (hostExitCode);

    oglend::openTwoAnimatedSurfaces (animations);

    auto* display = static_cast<Display*> (TaOglDriverWarmUp::getJuceDisplay());
    XSetErrorHandler (hostErrorHandler);

    switch (point.how)
    {
        case How::hostHandlerOnTheMessageThread:
        {
            const int seen = animations[0]->frames;
            if (! waitUntil ([&]
                {
                    const bool painting = animations[0]->painting || animations[1]->painting;
                    return point.asAFrameDraws ? painting : (! painting && animations[0]->frames != seen);
                }))
                tatest::giveUpProcessEnd ("the moment never came");

            // Read on the message thread, the connection locked as JUCE locks it for its own
            // calls: Xlib calls the handler with the connection's lock held.
            XLockDisplay (display);
            sendAFailingRequest (display);
            XSync (display, False);
            XUnlockDisplay (display);
            tatest::giveUpProcessEnd ("the failing request reached no handler");
        }

        case How::hostHandlerOnTheRenderThread:
        {
            // The message thread reads no X events from now on (software paints done first),
            // so that the error is read by the render thread's next round trip, in JUCE's GLX
            // calls or the driver's.
            oglend::stopSoftwarePaints();
            // A request at every frame: an error that another thread reads is ignored there.
            animations[0]->setOnPaint ([display]
            {
                sendAFailingRequest (display);
                XFlush (display);
            });
            dispatchAndAnswerForGood();
        }

        case How::jobOnTheRenderThread:
            animations[0]->m_oglComponent.get()->getContext().executeOnGLThread ([] (juce::OpenGLContext&)
            {
                std::printf ("a job on the render thread ends the process\n");
                tatest::endProcessNow();
            }, false);
            dispatchAndAnswerForGood();
    }
    tatest::giveUpProcessEnd ("no such end point");
}
} // namespace

TEST (OglDisplayProcessEnd, ExitHoldingJucesXLockOrOnTheRenderThreadEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (xEndPoints, runXChild);
}

// JUCE's X lock held by one thread (the render thread around a frame's GLX calls, the message
// thread around a window's Xlib calls) is that thread's alone: an exit() on another thread,
// which does not hold it, detaches the surfaces as usual. Counted for the whole process, an
// exit() on the message thread while the render thread held it took the case of a thread that
// holds it: nothing detached, the render thread stopped for good.
TEST (OglXLockWatch, JucesXLockCountsForTheThreadThatHoldsItOnly)
{
    // A surface on a window: JUCE's window system is up and the watch installed.
    ShownEditor shown (100, 80);
    LambdaChild child;
    child.setBounds (0, 0, 40, 40);
    shown.show (child);
    ASSERT_TRUE (shown.waitForFrames (2));

    std::atomic<int> stage { 0 };       // 1 the lock is held, 2 it may go
    std::atomic<bool> heldThere { false };
    std::thread holder ([&]
    {
        const JucesXLock lock;
        heldThere = TaOglXLockWatch::isHeldByThisThread();
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });
    while (stage.load() != 1)
        std::this_thread::yield();

    EXPECT_TRUE (heldThere.load());
    EXPECT_FALSE (TaOglXLockWatch::isHeldByThisThread());
    stage = 2;
    holder.join();
    EXPECT_FALSE (TaOglXLockWatch::isHeldByThisThread());
}

// JUCE loads its Xlib functions anew with its window system, and its display's close takes the
// X lock under the old ones and lets it go under the new: the message thread holds no lock once
// JUCE's display was closed and opened again (taken for a holder, its exit() detached nothing,
// and the process hung in libGLX's end against a render thread setting up a context).
TEST (OglXLockWatch, NoLockCountsOnceJucesDisplayWasClosedAndOpenedAgain)
{
    const auto showASurface = []
    {
        ShownEditor shown (100, 80);
        LambdaChild child;
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
        return shown.waitForFrames (2) && TaOglXLockWatch::getJuceLockDepth() == 0;
    };
    ASSERT_TRUE (showASurface());

    juce::shutdownJuce_GUI();
    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    EXPECT_FALSE (TaOglXLockWatch::isHeldByThisThread());

    EXPECT_TRUE (showASurface());
    EXPECT_FALSE (TaOglXLockWatch::isHeldByThisThread());
}
