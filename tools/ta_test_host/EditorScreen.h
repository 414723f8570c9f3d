#pragma once

// What the editor checks read off the screen and do in the plug-in's windows: where a control
// of the alignment editor is (from the product's layout header, shared with the plug-in), its
// pixels, and typing into the plug-in's text editor, which opens as a window of its own.

#include "EditorRack.h"
#include "XTestDriver.h"

#include "VelidorEditorLayout.h"

#include <functional>

namespace tahost
{

namespace Layout = VelidorLayout;

/** The alignment editor's colours that the checks look for: its accent (a switch that is on,
    the busy disc) and a switch that is off. */
namespace EditorColours
{
    inline const juce::Colour accent { 0xfff76514 }, switchOff { 0xff555555 };
}

/** A layout rectangle of editor `index` on the screen. */
juce::Rectangle<int> onScreen (const EditorRack& rack, int index, const Layout::Rect& r);

/** The centre of a layout rectangle of editor `index` on the screen. */
juce::Point<int> centreOnScreen (const EditorRack& rack, int index, const Layout::Rect& r);

/** One pixel of the screen (transparent black when it cannot be read). */
juce::Colour pixelAt (const XDisplay& display, juce::Point<int> screenPoint);

/** The text of a channel's delay readout on the screen: the readout without its border, whose
    colour fades while the pointer passes. */
juce::Rectangle<int> readoutText (const EditorRack& rack, int editor, const Layout::ChannelColumns& columns, int channel);

/** Waits until every editor's pixel at a point of the layout satisfies the test. */
bool waitInEveryEditor (EditorRack& rack, const XDisplay& display, juce::Point<int> editorPoint,
                        const std::function<bool (juce::Colour)>& test, int timeoutMs = 10000);

/** Red, green and blue each within `tolerance`. */
bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3);

/** Waits until the screen pixel is near the colour; false after the time-out. */
bool waitForPixel (const XDisplay& display, juce::Point<int> screenPoint, juce::Colour colour,
                   int tolerance = 3, int timeoutMs = 10000);

/** Waits until the screen area differs from `before` in more than `minPixels` pixels. */
bool waitForChange (const XDisplay& display, juce::Rectangle<int> area, const juce::Image& before,
                    int minPixels = 10, int timeoutMs = 10000);

/** Waits until the screen area has stayed the same for `quietMs` (whatever was appearing there
    has settled); false when it keeps changing until the time-out. */
bool waitUntilStill (const XDisplay& display, juce::Rectangle<int> area, int quietMs = 300, int timeoutMs = 10000);

/** True when a window of the plug-in other than editor `index`'s own lies at the screen
    point: the text editor the plug-in opens over a control for typed entry. */
bool isTextEntryOpenAt (const EditorRack& rack, const XDisplay& display, int index, juce::Point<int> screenPoint);

/** Types `text` into the text entry that a click (or double-click) at `screenPoint` opened in
    editor `index`: waits for its window, selects what it holds (ctrl+a), types, and presses
    Return until `done` holds (the plug-in keeps an entry open for its first half second).
    Returns an empty string, or what went wrong. */
juce::String typeIntoTextEntry (XTestDriver& input, const EditorRack& rack, int index, juce::Point<int> screenPoint,
                                const juce::String& text, const std::function<bool()>& done);

/** The product's block of an instance's saved state: an attribute such as "TrackName". */
juce::String savedProductAttribute (juce::AudioPluginInstance& instance, PluginFormatKind kind, const juce::String& name);

} // namespace tahost
