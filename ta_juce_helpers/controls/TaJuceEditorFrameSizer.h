#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the window that a plug-in wrapper holds the editor in at the editor's size, whenever
    the editor changes its own size (narrower as well as wider).

    JUCE's wrappers tell the host of the editor's new size from that window's
    childBoundsChanged. JUCE 7's VST2 wrapper on Linux then resizes the window's X window but
    leaves the window itself (its component) at the size the editor opened with; the first
    drawing of the window after 3 s without one puts the X window back to that size, and a host
    that follows the plug-in's window (Ardour) takes it on: a window too wide for the editor,
    black beside it, or too narrow, cutting it off. After the wrapper has told the host, this
    gives the window the editor's area in its own coordinates (the editor may be scaled).

    The window is the editor's parent when the editor is its only child, at its top-left; any
    other parent (a host's panel with more in it) is left alone, and so is a window of the
    editor's size already (the host resized both). Message thread only.
*/
class TaJuceEditorFrameSizer : private juce::ComponentListener
{
public:
    explicit TaJuceEditorFrameSizer (juce::Component& editor);
    ~TaJuceEditorFrameSizer() override;

    /** The window the editor sits in alone, as described above, or nullptr. */
    static juce::Component* findFrame (juce::Component& editor);

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::Component& m_editor;
    bool m_sizing = false;   // the frame's own resize passes the editor's bounds back to it

    JUCE_DECLARE_NON_COPYABLE (TaJuceEditorFrameSizer)
};
