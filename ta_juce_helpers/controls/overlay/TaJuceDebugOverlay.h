#pragma once

#include "ta_juce_helpers/controls/overlay/TaJuceDesignPictures.h"
#include "ta_juce_helpers/controls/overlay/TaJuceDebugKeys.h"
#include "ta_juce_helpers/controls/overlay/TaJuceProfilingView.h"
#include "ta_juce_helpers/core/TaJoinableThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TaJuceEditorBase;
class TaJuceAsyncMD5;

/** The editor's diagnostics overlay: the once-per-process OpenGL driver check, the profiling
    view while the processor's profiler is on, and, behind the debug switch, the developer views
    the function keys switch (components under the mouse F1, grid tree F2, component-tree dump
    with shift+ctrl+alt+F3, audio settings F4, parameter dump F6, design pictures F7, CPU-load
    histogram F8, message ring F9).

    Threads: tick() runs on the message thread (the editor's 30 ms tick): it samples the keys,
    runs their actions and copies what the frames show of the component tree; render() runs on
    the render thread inside a frame and only draws from those copies and from atomics. Design
    pictures are searched and decoded on a pool thread of the overlay's own and handed to the
    editor on the message thread. The copies are swapped under a spin lock that nothing else is
    taken under.

    Frames: while any view is shown (the profiling view and the histogram included), every tick
    asks the surface for a frame, so the views follow their figures; the tick after the last view
    goes asks once more, and nothing is drawn for the overlay after that.
*/
class TaJuceDebugOverlay
{
public:
    explicit TaJuceDebugOverlay (TaJuceEditorBase& editor);
    ~TaJuceDebugOverlay();

    /** Message thread, every editor tick. */
    void tick();
    /** Render thread, at the end of every frame. */
    void render();

    //==============================================================================
    /** Reads whether a key is down (tests replace JUCE's reading). */
    void setKeyReader (std::function<bool (int keyCode)> reader)              { m_keyReader = std::move (reader); }
    void setModifierReader (std::function<juce::ModifierKeys()> reader)       { m_modifierReader = std::move (reader); }
    /** Where F7 looks (tests); empty: the documents folder's product folder. */
    void setPictureFolder (const juce::File& folder)                         { m_pictureFolder = folder; }
    void setPictureLimits (const TaJuceDesignPictures::Limits& limits)        { m_pictureLimits = limits; }
    /** A picture search is running. */
    bool isSearchingPictures() const noexcept                                 { return m_searching.load(); }

    /** The lines the info box shows in the last frame (tests). */
    juce::StringArray getLastInfoLines() const;

    /** "  [hidden][disabled]name (0x...)[c,r]Position: x, y Size: w, h". */
    static juce::String describeComponent (juce::Component& component, juce::Point<int> mouseInTop);
    /** Every component of the tree whose bounds contain the point (relative to 'component'),
        children before their parent, visibility ignored. */
    static void collectComponentsAt (juce::Component& component, juce::Point<int> point, juce::Array<juce::Component*>& found);
    /** The deepest component at the point (relative to 'component'), hidden ones included. */
    static juce::Component* getComponentAtIgnoringVisibility (juce::Component& component, juce::Point<int> point);
    /** One debugger line per component of the tree (and the grids' sizes). */
    static juce::StringArray dumpComponentTree (juce::Component& top);
    /** The F6 document: the host parameters as a preset document with the product's identity. */
    static juce::String dumpParameters (TaJuceEditorBase& editor);
    /** The checksum job of the plug-in file, made on first use (one per process: when the
        profiler is first switched on); every frame's profiling view reads it. */
    static TaJuceAsyncMD5& getPluginChecksum();

private:
    struct Outline
    {
        juce::Rectangle<int> bounds;
        juce::Colour colour;
    };

    struct GridEntry
    {
        juce::String prefix, name;
        juce::Colour colour;
    };

    /** What the frames draw of the tree, copied on the tick. */
    struct Snapshot
    {
        juce::StringArray mouseLines;
        std::vector<Outline> outlines;
        std::vector<GridEntry> gridEntries;
        juce::StringArray audioLines;
        juce::StringArray ringLines;
        juce::ModifierKeys modifiers;
    };

    void runKeyActions (int actions, juce::ModifierKeys modifiers);
    void buildMouseView (Snapshot& s, int mode);
    void buildGridTree (Snapshot& s);
    void stepDesignPicture (bool backwards);
    void applyDesignPicture (int index, const juce::File& file, const juce::Image& image);

    TaJuceEditorBase& m_editor;
    std::function<bool (int)> m_keyReader;
    std::function<juce::ModifierKeys()> m_modifierReader;

    juce::SpinLock m_snapshotLock;
    Snapshot m_snapshot;                                   // under m_snapshotLock
    juce::StringArray m_lastInfoLines;                     // under m_snapshotLock
    TaJuceProfilingView::FileInfo m_fileInfo;              // written before m_fileInfoReady
    std::atomic<bool> m_fileInfoReady { false };

    bool m_shownAtLastTick = false;                        // message thread

    juce::File m_pictureFolder;
    TaJuceDesignPictures::Limits m_pictureLimits;
    std::atomic<bool> m_searching { false };
    std::atomic<bool> m_stopSearch { false };
    // The design-picture search runs on a thread of its own, joined without a time limit when the
    // overlay goes (it stops at m_stopSearch): a pool would kill a worker that is slow to stop.
    TaJoinableThread m_searchThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TaJuceDebugOverlay)
    JUCE_DECLARE_NON_COPYABLE (TaJuceDebugOverlay)
};
