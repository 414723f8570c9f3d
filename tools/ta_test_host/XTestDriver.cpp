#include "XTestDriver.h"
#include "PluginHost.h"

// X11 after JUCE: its macros (None, KeyPress, Status, ...) must not reach JUCE's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tahost
{

namespace
{
Display* dpy (const XDisplay& d) { return static_cast<Display*> (d.getNativeDisplay()); }

// X's wheel buttons.
constexpr unsigned int wheelUp = 4, wheelDown = 5;
} // namespace

XTestDriver::XTestDriver (XDisplay& d) : display (d) {}

XTestDriver::~XTestDriver() = default;

void XTestDriver::settle() const
{
    pumpMessages (settleMs);
}

//==============================================================================
void XTestDriver::sendMotion (juce::Point<int> p) const
{
    XTestFakeMotionEvent (dpy (display), -1, p.x, p.y, CurrentTime);
}

void XTestDriver::sendButton (Button button, bool press) const
{
    XTestFakeButtonEvent (dpy (display), (unsigned int) button, press ? True : False, CurrentTime);
}

void XTestDriver::moveTo (juce::Point<int> p)
{
    sendMotion (p);
    display.sync();
    settle();
}

void XTestDriver::click (juce::Point<int> p, Button button, int modifiers)
{
    const auto codes = getModifierCodes (modifiers);

    // A move first, as a real pointer arrives before it clicks (enter and hover come first).
    moveTo (p);
    sendModifiers (codes, true);
    sendButton (button, true);
    sendButton (button, false);
    sendModifiers (codes, false);
    display.sync();
    settle();
}

void XTestDriver::doubleClick (juce::Point<int> p)
{
    moveTo (p);

    for (int i = 0; i < 2; ++i)
    {
        sendButton (Button::left, true);
        sendButton (Button::left, false);
    }

    display.sync();
    settle();
}

void XTestDriver::drag (juce::Point<int> from, juce::Point<int> to, int steps, Button button, int modifiers)
{
    const auto codes = getModifierCodes (modifiers);

    steps = juce::jmax (1, steps);
    moveTo (from);
    sendModifiers (codes, true);
    sendButton (button, true);
    display.sync();
    settle();

    for (int i = 1; i <= steps; ++i)
    {
        const auto t = (float) i / (float) steps;
        sendMotion (from + ((to - from).toFloat() * t).roundToInt());
        display.sync();
        settle();
    }

    sendButton (button, false);
    sendModifiers (codes, false);
    display.sync();
    settle();
}

void XTestDriver::scroll (juce::Point<int> p, int notches)
{
    moveTo (p);
    const auto button = notches > 0 ? wheelUp : wheelDown;

    for (int i = 0; i < std::abs (notches); ++i)
    {
        XTestFakeButtonEvent (dpy (display), button, True, CurrentTime);
        XTestFakeButtonEvent (dpy (display), button, False, CurrentTime);
    }

    display.sync();
    settle();
}

void XTestDriver::parkPointer()
{
    moveTo (display.getScreenBounds().getBottomRight() - juce::Point<int> (1, 1));
}

//==============================================================================
bool XTestDriver::findKey (unsigned long keysym, KeyStroke& stroke) const
{
    auto* x = dpy (display);
    const auto code = XKeysymToKeycode (x, (KeySym) keysym);

    if (code == 0)
        return false;

    stroke.keycode = code;
    // Level 0 is the key alone, level 1 the key with shift.
    stroke.shift = XkbKeycodeToKeysym (x, code, 0, 0) != (KeySym) keysym
                && XkbKeycodeToKeysym (x, code, 0, 1) == (KeySym) keysym;
    return true;
}

bool XTestDriver::parseModifiers (const juce::String& text, std::vector<unsigned int>& codes) const
{
    codes.clear();
    juce::StringArray names;
    names.addTokens (text, "+", {});
    names.removeEmptyStrings();

    for (auto name : names)
    {
        name = name.trim().toLowerCase();
        KeySym keysym = 0;

        if (name == "ctrl" || name == "control")  keysym = XK_Control_L;
        else if (name == "shift")                 keysym = XK_Shift_L;
        else if (name == "alt")                   keysym = XK_Alt_L;
        else if (name == "super" || name == "meta") keysym = XK_Super_L;
        else                                      return false;

        KeyStroke stroke;

        if (! findKey (keysym, stroke))
            return false;

        codes.push_back (stroke.keycode);
    }

    return true;
}

std::vector<unsigned int> XTestDriver::getModifierCodes (int modifiers) const
{
    std::vector<unsigned int> codes;

    for (auto [flag, keysym] : { std::pair<int, KeySym> { shift, XK_Shift_L }, { ctrl, XK_Control_L }, { alt, XK_Alt_L } })
    {
        KeyStroke stroke;

        if ((modifiers & flag) != 0 && findKey ((unsigned long) keysym, stroke))
            codes.push_back (stroke.keycode);
    }

    return codes;
}

bool XTestDriver::parseKey (const juce::String& text, std::vector<unsigned int>& modifierCodes, KeyStroke& stroke) const
{
    // The key is after the last '+', unless the key itself is '+' ("ctrl++" or "+").
    auto split = text.lastIndexOfChar ('+');

    if (split == text.length() - 1 && text.length() > 0)
        split = text.substring (0, text.length() - 1).lastIndexOfChar ('+');

    const auto keyName = text.substring (split + 1);

    if (keyName.isEmpty() || ! parseModifiers (text.substring (0, juce::jmax (0, split)), modifierCodes))
        return false;

    KeySym keysym = 0;

    if (keyName.length() == 1 && keyName[0] >= 0x20 && keyName[0] <= 0xff)
        keysym = (KeySym) keyName[0];   // Latin-1 characters are their own keysyms
    else
        keysym = XStringToKeysym (keyName.toRawUTF8());

    return keysym != NoSymbol && findKey ((unsigned long) keysym, stroke);
}

void XTestDriver::sendModifiers (const std::vector<unsigned int>& codes, bool press) const
{
    auto* x = dpy (display);

    if (press)
    {
        for (auto code : codes)
            XTestFakeKeyEvent (x, code, True, CurrentTime);
    }
    else
    {
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            XTestFakeKeyEvent (x, *it, False, CurrentTime);
    }
}

void XTestDriver::sendKey (const KeyStroke& stroke) const
{
    auto* x = dpy (display);
    KeyStroke shiftKey;
    const bool withShift = stroke.shift && findKey (XK_Shift_L, shiftKey);

    if (withShift)
        XTestFakeKeyEvent (x, shiftKey.keycode, True, CurrentTime);

    XTestFakeKeyEvent (x, stroke.keycode, True, CurrentTime);
    XTestFakeKeyEvent (x, stroke.keycode, False, CurrentTime);

    if (withShift)
        XTestFakeKeyEvent (x, shiftKey.keycode, False, CurrentTime);
}

bool XTestDriver::key (const juce::String& keyWithModifiers)
{
    std::vector<unsigned int> modifierCodes;
    KeyStroke stroke;

    if (! parseKey (keyWithModifiers, modifierCodes, stroke))
        return false;

    sendModifiers (modifierCodes, true);
    sendKey (stroke);
    sendModifiers (modifierCodes, false);
    display.sync();
    settle();
    return true;
}

bool XTestDriver::typeText (const juce::String& text)
{
    std::vector<KeyStroke> strokes;

    for (auto c : text)
    {
        KeySym keysym = 0;

        if (c == '\n' || c == '\r')          keysym = XK_Return;
        else if (c == '\t')                  keysym = XK_Tab;
        else if (c >= 0x20 && c <= 0xff)     keysym = (KeySym) c;   // Latin-1

        KeyStroke stroke;

        if (keysym == 0 || ! findKey ((unsigned long) keysym, stroke))
            return false;

        strokes.push_back (stroke);
    }

    for (auto& stroke : strokes)
    {
        sendKey (stroke);
        display.sync();
    }

    settle();
    return true;
}

} // namespace tahost
