// Input to a surface's window under Xvfb through the X server and JUCE's own event loop: events
// that a round trip on JUCE's connection (as the render thread's GLX calls make every frame)
// read off the socket still reach their components.
#include "DisplayTestSupport.h"
#include "support/XlibTestSetUp.h"

// X11 after JUCE: its macros (None, Status, Bool, ...) must not reach JUCE's headers.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>
#include <thread>

namespace
{
/** A drawn child that counts the presses and releases JUCE gives it, and notes the X
    connection its frames draw through (JUCE's own). */
struct ClickedChild : public LambdaChild
{
    ClickedChild()
    {
        m_paint = [this] (LambdaChild&) { display = glXGetCurrentDisplay(); };
        setBounds (0, 0, 80, 60);
    }

    void mouseDown (const juce::MouseEvent&) override   { ++downs; }
    void mouseUp (const juce::MouseEvent&) override     { ++ups; }

    std::atomic<Display*> display { nullptr };
    int downs = 0, ups = 0;
};

/** Pumps the message loop for at most `ms`, until the condition holds. */
bool pumpUntil (const std::function<bool()>& condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

/** Sends a left-button press and release at a point of the window from a connection of the
    test's own, and waits until the server has sent them to the window's client. */
void sendClick (Display* x, Window window, int px, int py)
{
    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (x);
        event.xbutton.x = event.xbutton.x_root = px;
        event.xbutton.y = event.xbutton.y_root = py;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent (x, window, False, NoEventMask, &event);
    }
    XSync (x, False);
}
} // namespace

/** A surface on the desktop with a child that counts its clicks, shown and settled: what its
    opening brought has been handled. */
class DisplayInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ta_test::parkPointerAwayFromWindows();
        shown.show (child);
        ASSERT_TRUE (shown.waitForFrames (2));
        ASSERT_NE (child.display.load(), nullptr);
        ASSERT_NE (shown.editor.getPeer(), nullptr);
        pumpUntil ([] { return false; }, 200);
    }

    /** A press and release at the child, sent to the surface's window from another connection. */
    void click()
    {
        auto* test = XOpenDisplay (nullptr);
        ASSERT_NE (test, nullptr);
        sendClick (test, (Window) reinterpret_cast<juce::pointer_sized_uint> (shown.editor.getPeer()->getNativeHandle()), 40, 30);
        XCloseDisplay (test);
    }

    /** Waits at most a second until the child has had `n` presses and releases in all. */
    bool waitForClicks (int n = 1)
    {
        return pumpUntil ([&] { return child.downs == n && child.ups == n; }, 1000);
    }

    ShownEditor shown;
    ClickedChild child;
};

TEST_F (DisplayInput, EachClickReadOffTheSocketByAnotherThreadStillReachesItsComponent)
{
    // Each click is handed over to the loop on its own: a hand-over must leave the way open for
    // the next one, the whole life of the window.
    auto* juceDisplay = child.display.load();
    for (int n = 1; n <= 2; ++n)
    {
        SCOPED_TRACE ("click " + std::to_string (n));
        click();

        // A frame's round trip on JUCE's connection, on a thread other than the message
        // thread: the click is read off the socket into Xlib's queue before the loop looks.
        std::thread ([juceDisplay] { XSync (juceDisplay, False); }).join();
        XLockDisplay (juceDisplay);
        const int queued = XEventsQueued (juceDisplay, QueuedAlready);
        XUnlockDisplay (juceDisplay);
        ASSERT_GE (queued, 2) << "the press and release should wait in Xlib's queue";

        // Nothing else arrives on the connection: the click must not wait for the next event.
        ASSERT_TRUE (waitForClicks (n)) << "presses " << child.downs << ", releases " << child.ups << " within a second";
    }
}

TEST_F (DisplayInput, AClickReachesItsComponentWhileAnotherThreadKeepsReadingTheSocket)
{
    // Round trips on JUCE's connection one after another, as frames drawn back to back make
    // them: whatever arrives on the socket, a wake-up sent to the loop through the server
    // included, is read into Xlib's queue by this thread before the loop can look.
    auto* juceDisplay = child.display.load();
    std::atomic<bool> stop { false };
    std::thread reader ([juceDisplay, &stop] { while (! stop) XSync (juceDisplay, False); });

    click();
    const bool clicked = waitForClicks();
    stop = true;
    reader.join();
    EXPECT_TRUE (clicked) << "presses " << child.downs << ", releases " << child.ups << " within a second";
}
