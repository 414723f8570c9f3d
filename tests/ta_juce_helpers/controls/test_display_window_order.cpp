// The editor window order on its own X connection under Xvfb: plain windows on the desktop,
// watched as editors' windows are, and the real pointer moved by the X server (warps from a
// connection of the test's own), so that the crossings reach the order as a user's would.
#include "ta_juce_helpers/controls/TaJuceEditorWindowOrder.h"

#include "support/XlibTestSetUp.h"

#include <gtest/gtest.h>

// X11 after JUCE: its macros (None, Status, Bool, ...) must not reach JUCE's headers.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
/** A plain window on the desktop that counts the times JUCE brought it to the front. */
struct CountedWindow : public juce::Component
{
    explicit CountedWindow (juce::Rectangle<int> area)
    {
        setOpaque (true);
        setBounds (area);
        addToDesktop (0);
        setVisible (true);
    }

    ~CountedWindow() override               { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    void broughtToFront() override          { ++raised; }

    int raised = 0;
};

/** Pumps the message loop for at most `ms`, until the condition holds. */
bool pumpUntil (const std::function<bool()>& condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

/** JUCE's front window as the order and JUCE's mouse look for it: the last visible one. */
juce::Component* frontWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && ! c->isAlwaysOnTop())
            return c;
    return nullptr;
}

/** A window's place in JUCE's order of desktop windows (the last is the front). */
int placeOf (const juce::Component& c)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) == &c)
            return i;
    return -1;
}

juce::String nameOf (const juce::Component* c)
{
    return c != nullptr ? c->getName() : juce::String ("none");
}
} // namespace

/** Two watched windows side by side, `left` (0, 0) and `right` (200, 0), 100 x 100, with the
    pointer parked in the far corner of the screen over no window; `right` is JUCE's front. */
class WindowOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ta_test::parkPointerAwayFromWindows();
        m_x = XOpenDisplay (nullptr);
        ASSERT_NE (m_x, nullptr);

        left.setName ("left");
        right.setName ("right");
        ASSERT_NE (left.getPeer(), nullptr);
        ASSERT_NE (right.getPeer(), nullptr);
        pumpUntil ([] { return false; }, 200);    // their mapping and exposures handled

        order.update (left);
        order.update (right);
        right.toFront (false);
        settleJuce();
        ASSERT_EQ (frontWindow(), &right);
        left.raised = right.raised = 0;
    }

    void TearDown() override
    {
        order.forget (left);
        order.forget (right);
        if (m_x != nullptr)
            XCloseDisplay (m_x);
        ta_test::parkPointerAwayFromWindows();
    }

    /** Moves the real pointer to a point of the screen; returns when the server has made the
        crossings (they are on their way to every client that asked for them). */
    void warpTo (int x, int y)
    {
        XWarpPointer (m_x, 0, DefaultRootWindow (m_x), 0, 0, 0, 0, x, y);
        XSync (m_x, False);
    }

    /** Lets JUCE handle what its own round trips left unseen in Xlib's queue (a window's
        mapping and configuration, which bring it to JUCE's front): a message of no meaning to
        JUCE, sent to one of its windows, wakes its loop, which then takes the whole queue. */
    void settleJuce()
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) reinterpret_cast<juce::pointer_sized_uint> (left.getPeer()->getNativeHandle());
        event.xclient.message_type = XInternAtom (m_x, "TA_TEST_WAKE", False);
        event.xclient.format = 32;
        XSendEvent (m_x, event.xclient.window, False, NoEventMask, &event);
        XSync (m_x, False);
        pumpUntil ([] { return false; }, 100);
    }

    void warpToCorner()
    {
        const int screen = DefaultScreen (m_x);
        warpTo (DisplayWidth (m_x, screen) - 1, DisplayHeight (m_x, screen) - 1);
    }

    Display* m_x = nullptr;
    CountedWindow left { { 0, 0, 100, 100 } };
    CountedWindow right { { 200, 0, 100, 100 } };
    TaJuceEditorWindowOrder order;
};

TEST_F (WindowOrder, ACrossingThatArrivesDuringTheOrdersRoundTripIsStillHandled)
{
    // Another window comes to JUCE's front (an editor opened, a host's window clicked): the
    // next update looks where the pointer rests, a round trip on the order's connection.
    CountedWindow other { { 400, 0, 100, 100 } };
    other.setName ("other");
    pumpUntil ([] { return false; }, 200);
    settleJuce();
    ASSERT_EQ (frontWindow(), &other);

    // The pointer crosses into `left` and on to a spot over no window before the order looks:
    // the crossing waits on the order's socket, and the round trip reads it off with the
    // reply, which finds no watched window under the pointer.
    warpTo (50, 50);
    warpToCorner();
    order.update (left);

    // Nothing more arrives on the order's connection: the crossing must not wait for it.
    EXPECT_TRUE (pumpUntil ([&] { return frontWindow() == &left; }, 1000))
        << "front: " << nameOf (frontWindow()) << " a second after the crossing";
}

TEST_F (WindowOrder, ACrossingReadOffByAnEventMasksFlushIsStillHandled)
{
    // A third watched window, closed while the pointer has just crossed into `left`: the order
    // stops watching it (an event mask written and flushed), and writing may read what waits on
    // the socket, the crossing among it, into xcb's queue.
    auto other = std::make_unique<CountedWindow> (juce::Rectangle<int> (400, 0, 100, 100));
    other->setName ("other");
    pumpUntil ([] { return false; }, 200);
    settleJuce();
    order.update (*other);
    // (`right` to the front again until the new window's own mapping has been handled.)
    ASSERT_TRUE (pumpUntil ([&] { right.toFront (false); settleJuce(); return frontWindow() == &right; }, 2000))
        << "front: " << nameOf (frontWindow());

    // (A pause without the message loop: the crossing reaches the order's socket, and nothing
    // reads it before the flush.)
    warpTo (50, 50);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    order.forget (*other);
    other.reset();

    EXPECT_TRUE (pumpUntil ([&] { return frontWindow() == &left; }, 1000))
        << "front: " << nameOf (frontWindow()) << " a second after the crossing";
}

TEST_F (WindowOrder, ACrossingReadOffByTheMaskChangeOfTheLastWindowBesideItIsStillHandled)
{
    // An editor inside `right` (a host's window that is not watched itself) leaves it while the
    // pointer has just crossed into `left`: its window is no longer watched (an event mask
    // written and flushed), and only `left` is watched beside it, so no pointer query follows
    // to drain xcb's queue.
    order.forget (right);
    juce::Component editor;
    editor.setBounds (10, 10, 50, 50);
    right.addAndMakeVisible (editor);
    order.update (editor);
    ASSERT_EQ (frontWindow(), &right);

    // (A pause without the message loop: the crossing reaches the order's socket, and nothing
    // reads it before the flush.)
    warpTo (50, 50);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    right.removeChildComponent (&editor);
    order.update (editor);

    EXPECT_TRUE (pumpUntil ([&] { return frontWindow() == &left; }, 1000))
        << "front: " << nameOf (frontWindow()) << " a second after the crossing";
    order.forget (editor);
}

TEST_F (WindowOrder, NothingComesToTheFrontWhileAModalComponentIsShown)
{
    // A modal box in a window of its own, over both. An editor brought to the front now would
    // come over the box for a moment: JUCE then puts the box back on top (asking the window
    // manager to activate it), but the editor's order among the others has changed.
    auto modal = std::make_unique<CountedWindow> (juce::Rectangle<int> (400, 0, 100, 100));
    modal->setName ("modal");
    modal->enterModalState (false);
    pumpUntil ([] { return false; }, 200);
    settleJuce();
    ASSERT_EQ (frontWindow(), modal.get());
    left.raised = 0;

    struct Step { const char* what; std::function<void()> action; };
    const Step steps[] = {
        { "the pointer enters `left`", [&] { warpTo (50, 50); } },
        { "an update after JUCE's front changed, the pointer resting in `left`", [&] { order.update (right); } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.action();
        pumpUntil ([] { return false; }, 300);
        EXPECT_EQ (left.raised, 0) << "`left` was brought to the front over the modal box";
        EXPECT_EQ (frontWindow(), modal.get()) << "front: " << nameOf (frontWindow());
        EXPECT_LT (placeOf (left), placeOf (right)) << "`left` moved ahead of `right` in JUCE's order";
    }

    // Once the box has gone, the window under the pointer comes to the front: what was held
    // back above is what would have happened.
    modal->exitModalState (0);
    modal.reset();
    order.update (right);
    EXPECT_TRUE (pumpUntil ([&] { return frontWindow() == &left; }, 1000)) << "front: " << nameOf (frontWindow());
    EXPECT_EQ (left.raised, 1);
}
