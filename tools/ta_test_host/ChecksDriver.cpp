// Host check of the XTest driver itself, against a window of the host's own whose events the
// host sees exactly: when an editor check fails, this one tells whether the input got there.
#include "CheckHelpers.h"

#include "ScreenCapture.h"
#include "XTestDriver.h"

#include "ta_juce_helpers/platform/TaJuceWindowManagerAtoms.h"

namespace tahost
{

namespace
{

/** Records every mouse and key event it gets, with positions in its own coordinates. */
class EventPad : public juce::Component
{
public:
    // One record per event. key is set only for key events and wheelY only for wheel events; key
    // events carry no position.
    struct Event
    {
        juce::String kind;   // down, up, drag, double, wheel, exit, key
        juce::Point<int> position;
        juce::ModifierKeys mods;
        float wheelY = 0;
        juce::KeyPress key;
    };

    // Wanting focus lets the first click give the pad the keyboard focus, so the key events below
    // reach it.
    EventPad() { setWantsKeyboardFocus (true); }

    // Down and drag positions are drawn as small squares, so the screenshot shows where the
    // pointer landed.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkslategrey);
        g.setColour (juce::Colours::orange);
        g.drawRect (getLocalBounds(), 2);

        for (auto& e : events)
            if (e.kind == "down" || e.kind == "drag")
                g.fillRect (juce::Rectangle<int> (3, 3).withCentre (e.position));
    }

    void mouseDown (const juce::MouseEvent& e) override        { add ("down", e); }
    void mouseUp (const juce::MouseEvent& e) override          { add ("up", e); }
    void mouseDrag (const juce::MouseEvent& e) override        { add ("drag", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { add ("double", e); }
    void mouseExit (const juce::MouseEvent& e) override        { add ("exit", e); }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        add ("wheel", e);
        // add has just pushed this event, so back() is the wheel event being filled in.
        events.back().wheelY = wheel.deltaY;
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Returning true consumes the key, so it does not travel further up the component tree.
        events.push_back ({ "key", {}, key.getModifiers(), 0.0f, key });
        return true;
    }

    int count (const juce::String& kind) const
    {
        return (int) std::count_if (events.begin(), events.end(), [&] (const Event& e) { return e.kind == kind; });
    }

    // Returns the most recent event of that kind, or nullptr if there is none. The pointer points
    // into events, so it is valid only until the next event is added.
    const Event* last (const juce::String& kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind)
                return &*it;

        return nullptr;
    }

    std::vector<Event> events;

private:
    void add (const char* kind, const juce::MouseEvent& e)
    {
        events.push_back ({ kind, e.getPosition(), e.mods, 0.0f, {} });
        repaint();
    }
};

/** A window with the pad and a text field, at a known place on the screen. */
class DriverWindow : public juce::Component
{
public:
    // The pad fills the window's left 200 by 200 at its origin, so pad coordinates equal window
    // coordinates, and the text field sits to its right.
    DriverWindow (juce::Point<int> topLeft)
    {
        setOpaque (true);
        addAndMakeVisible (pad);
        addAndMakeVisible (text);
        text.onReturnKey = [this] { ++returns; };
        text.onEscapeKey = [this] { ++escapes; };
        setBounds (topLeft.x, topLeft.y, 420, 200);
        TaJuceWindowManagerAtoms::makeSureTheyExist();   // the host's own JUCE (HostEditorWindow.cpp)
        // Flags of 0 ask for no native title bar or border, so the window's bounds are its place
        // on the screen.
        addToDesktop (0);
        setVisible (true);
    }

    ~DriverWindow() override { removeFromDesktop(); }

    void resized() override
    {
        pad.setBounds (0, 0, 200, 200);
        text.setBounds (220, 20, 180, 24);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The peer's native handle is taken as the X window id; the result is 0 while the window is
    // not on the desktop.
    XWindowId getXWindow() const
    {
        auto* peer = getPeer();
        return peer != nullptr ? (XWindowId) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
    }

    EventPad pad;
    juce::TextEditor text;
    int returns = 0, escapes = 0;
};

juce::String describe (const EventPad::Event* e)
{
    return e == nullptr ? juce::String ("none") : e->kind + " at " + e->position.toString();
}

} // namespace

// A null display ends the check without further failures here.
void checkXTestDriver (CheckContext& ctx)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    XTestDriver input (*display);
    // The pointer is parked before the window opens, so the window does not start with the pointer
    // inside it.
    input.parkPointer();

    // Not at 0,0, so that a driver that ignored the window's place would miss.
    const juce::Point<int> topLeft (40, 30);
    DriverWindow window (topLeft);
    auto& pad = window.pad;
    // The result is the pad point moved by the window's place: pad point 17,23 becomes 57,53 on
    // the screen.
    const auto onScreen = [&] (juce::Point<int> p) { return topLeft + p; };

    // The check waits until screen point 140,130 belongs to this X window and the window is
    // viewable, so input sent afterwards cannot land elsewhere.
    if (! waitUntil ([&] { return display->getWindowAt (onScreen ({ 100, 100 })) == window.getXWindow()
                                  && display->isViewable (window.getXWindow()); }))
        return ctx.fail ("the host's window did not show at " + topLeft.toString());

    // The X server's bounds are compared with JUCE's, so a misplaced window is reported separately
    // from misaimed input.
    if (auto bounds = display->getWindowScreenBounds (window.getXWindow()); bounds != window.getBounds())
        ctx.fail ("the window was placed at " + window.getBounds().toString() + " but is at " + bounds.toString());

    // Clicks arrive where they were aimed, with their button and modifiers.
    input.click (onScreen ({ 17, 23 }));

    // Up events are counted as the sign that a click has finished; the first click gives 1.
    if (! waitUntil ([&] { return pad.count ("up") == 1; }) || pad.last ("down")->position != juce::Point<int> (17, 23)
        || ! pad.last ("down")->mods.isLeftButtonDown() || pad.last ("down")->mods.isAnyModifierKeyDown())
        ctx.fail ("left click at 17,23: got " + describe (pad.last ("down")));

    input.click (onScreen ({ 150, 40 }), XTestDriver::Button::right, XTestDriver::ctrl | XTestDriver::shift);

    // The second click makes up count 2. Right button, ctrl and shift must all be set, and alt
    // must not be.
    if (! waitUntil ([&] { return pad.count ("up") == 2; }) || pad.last ("down")->position != juce::Point<int> (150, 40)
        || ! pad.last ("down")->mods.isRightButtonDown() || ! pad.last ("down")->mods.isCtrlDown()
        || ! pad.last ("down")->mods.isShiftDown() || pad.last ("down")->mods.isAltDown())
        ctx.fail ("ctrl+shift right click at 150,40: got " + describe (pad.last ("down")) + " with modifiers "
                  + juce::String (pad.last ("down") != nullptr ? pad.last ("down")->mods.getRawFlags() : -1));

    // A double-click is one, however busy the machine.
    input.doubleClick (onScreen ({ 60, 60 }));

    if (! waitUntil ([&] { return pad.count ("double") == 1; }) || pad.last ("double")->position != juce::Point<int> (60, 60))
        ctx.fail ("double-click at 60,60: got " + describe (pad.last ("double")));

    // A drag passes through its steps and ends where it was aimed.
    const auto dragsBefore = pad.count ("drag");
    input.drag (onScreen ({ 10, 10 }), onScreen ({ 110, 60 }), 5);

    // The up counts run as: two clicks give 2, the double-click adds two more for 4, and the
    // drag's release makes 5.
    if (! waitUntil ([&] { return pad.count ("up") == 5; }) || pad.count ("drag") - dragsBefore < 5
        || pad.last ("drag")->position != juce::Point<int> (110, 60) || pad.last ("up")->position != juce::Point<int> (110, 60))
        ctx.fail ("drag from 10,10 to 110,60 in 5 steps: " + juce::String (pad.count ("drag") - dragsBefore)
                  + " drag events, last " + describe (pad.last ("drag")) + ", release " + describe (pad.last ("up")));

    // Wheel notches, up then down.
    input.scroll (onScreen ({ 100, 150 }), 2);

    // Two notches must give exactly two wheel events, and a positive deltaY means up.
    if (! waitUntil ([&] { return pad.count ("wheel") == 2; }) || pad.last ("wheel")->wheelY <= 0)
        ctx.fail ("two notches up: " + juce::String (pad.count ("wheel")) + " wheel events");

    input.scroll (onScreen ({ 100, 150 }), -1);

    if (! waitUntil ([&] { return pad.count ("wheel") == 3; }) || pad.last ("wheel")->wheelY >= 0)
        ctx.fail ("one notch down: " + juce::String (pad.count ("wheel")) + " wheel events");

    // Keys with modifiers reach the component that has the focus (the pad, since its click).
    const struct { const char* name; juce::KeyPress expected; } keys[] =
    {
        { "Escape",    juce::KeyPress (juce::KeyPress::escapeKey) },
        { "ctrl+z",    juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0) },
        { "shift+Tab", juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0) },
        { "F9",        juce::KeyPress (juce::KeyPress::F9Key) },
    };

    for (auto& k : keys)
    {
        // Each key is judged by whether the key count grows after it, not by an absolute total.
        const auto before = pad.count ("key");

        if (! input.key (k.name))
        {
            ctx.fail ("key '" + juce::String (k.name) + "': not on the keyboard map");
            continue;
        }

        if (! waitUntil ([&] { return pad.count ("key") > before; }) || pad.last ("key")->key != k.expected)
            ctx.fail ("key '" + juce::String (k.name) + "': got "
                      + (pad.count ("key") > before ? pad.last ("key")->key.getTextDescription() : juce::String ("nothing")));
    }

    // An unknown name must make key return false rather than send anything.
    if (input.key ("NoSuchKeyName"))
        ctx.fail ("a key name X does not know was sent");

    // Text typed into a text field, with shift where the keyboard map needs it; Return and
    // Escape reach the field's own handlers.
    input.click (onScreen (window.text.getBounds().getCentre()));
    // The string mixes capitals, digits, spaces and punctuation, so typeText has to use both
    // shifted and unshifted keys.
    const juce::String typed = "Delay 1200.5 ms: A/B_C+";

    if (! input.typeText (typed))
        ctx.fail ("typeText: a character of '" + typed + "' is not on the keyboard map");

    input.key ("Return");

    // The field must hold exactly the typed text when its Return handler has run once.
    if (! waitUntil ([&] { return window.returns == 1; }) || window.text.getText() != typed)
        ctx.fail ("typed '" + typed + "' and Return: the field holds '" + window.text.getText() + "' and saw "
                  + juce::String (window.returns) + " Return keys");

    input.key ("Escape");

    if (! waitUntil ([&] { return window.escapes == 1; }))
        ctx.fail ("Escape in the text field did not reach it");

    // typeText must return false for a character it cannot type.
    if (input.typeText (juce::CharPointer_UTF8 ("\xe2\x82\xac")))
        ctx.fail ("typeText claimed to type a character the keyboard map lacks");

    ctx.saveScreenshot (captureScreen (*display, window.getBounds()), "driver-window");

    // Parking the pointer leaves the window.
    input.moveTo (onScreen ({ 100, 100 }));
    // The pointer first moves into the window, so parking it has an exit to produce; exits are
    // counted from that point.
    const auto exits = pad.count ("exit");
    input.parkPointer();

    if (! waitUntil ([&] { return pad.count ("exit") > exits; }))
        ctx.fail ("parking the pointer did not leave the window");
}

} // namespace tahost
