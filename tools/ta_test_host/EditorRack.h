#pragma once

// Instances with their editors open side by side on the screen and audio running: what a user
// has in front of them in a DAW, for checks that drive editors through real X input.

#include "CheckHelpers.h"
#include "HostEditorWindow.h"
#include "PlaybackThread.h"

#include <functional>

namespace tahost
{

struct RackOptions
{
    int numInstances = 2;
    int numChannels = 2;                      // in and out: 1 mono, 2 stereo
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    juce::Point<int> origin { 0, 0 };         // top-left of the first window on the screen
    int gap = 10;                             // between windows: left to right, then rows
    double recordSeconds = 4.0;               // of input and output kept per instance
    double speed = 1.0;                       // of the audio thread: 1 = real time
    PlaybackThread::InputSource input;        // none: a soft noise per instance
    int timeoutMs = 15000;                    // for each editor to show
    bool waitUntilShown = true;               // false: open() returns as the windows open (placed editors)
    std::function<void (juce::AudioPluginInstance&)> beforeEditorOpens;  // just before each editor's open begins

    /** An editor of one instance with its window's top-left on the screen. */
    struct Placement
    {
        int instance = 0;
        juce::Point<int> topLeft;
    };

    /** The editors to open, in this order (a later window lies over an earlier one where they
        meet). Empty: one editor per instance, side by side from `origin`, then in rows. */
    std::vector<Placement> editors;
};

/** Opens N instances of the plug-in, each with its editor in a host window of its own at a
    known screen position (or only the editors that options.editors places), and plays audio
    through them on the host's audio thread.

    Placement: window 0's top-left is at options.origin; each next window sits `gap` pixels
    right of the previous one, or starts a new row below when it would leave the screen.
    Editors are numbered in the order they open (editor i is instance i unless
    options.editors says otherwise): getEditorScreenBounds(i) is where editor i is; a point of
    the plug-in's own layout (editor coordinates) is on the screen at toScreen(i, point).

    Use on the message thread; failures are recorded in the check's context.
*/
class EditorRack
{
public:
    EditorRack (CheckContext& ctx, XDisplay& display);
    ~EditorRack();

    /** Creates, lays out and prepares the instances, starts the audio and opens every
        editor, waiting until each plug-in's own window covers its editor's area and shows
        something. Returns false after recording a failure. */
    bool open (const RackOptions& options);

    /** Closes every editor and waits until its window has left the screen, then stops the
        audio and destroys the instances. Returns false after recording a failure. Also
        run by the destructor. */
    bool close();

    /** Closes editor `index` (its window deleted) and waits until no window of the plug-in is
        left where it was; the instance plays on. Returns false after recording a failure. */
    bool closeEditor (int index);

    /** Opens a new editor of the instance whose editor `index` was, in a window at the same
        place, and waits until it shows. Returns false after recording a failure. */
    bool reopenEditor (int index);

    int getNumInstances() const noexcept                  { return (int) instances.size(); }
    int getNumEditors() const noexcept                    { return (int) windows.size(); }
    /** The instance whose editor is editor `index`. */
    int getEditorInstance (int index) const               { return editorInstances[(size_t) index]; }
    juce::AudioPluginInstance& getInstance (int index)    { return *instances[(size_t) index]; }
    HostEditorWindow& getWindow (int index)               { return *windows[(size_t) index]; }
    const HostEditorWindow& getWindow (int index) const   { return *windows[(size_t) index]; }
    PlaybackThread& getPlayback()                         { return *playback; }
    CheckContext& getCheckContext() noexcept              { return ctx; }

    /** Where editor `index` is on the screen. */
    juce::Rectangle<int> getEditorScreenBounds (int index) const;

    /** A point of editor `index` (in the plug-in's own layout coordinates) on the screen. */
    juce::Point<int> toScreen (int index, juce::Point<int> editorPoint) const;

    /** The screen area that holds every editor. */
    juce::Rectangle<int> getArea() const;

    /** True when the plug-in's own window (not one of the host's) lies under the point. */
    bool isPluginWindowAt (int index, juce::Point<int> screenPoint) const;

    /** A parameter's value of instance `index` as the host sees it, and its text. */
    float getParameterValue (int index, int parameterIndex) const;
    juce::String getParameterText (int index, int parameterIndex) const;

    /** Empty when every output channel of every instance played the same samples as instance
        0's first channel over the last numSamples; else what differs. */
    juce::String compareRecentOutputs (int numSamples) const;

    EditorRack (const EditorRack&) = delete;
    EditorRack& operator= (const EditorRack&) = delete;

private:
    /** Makes instance's editor and its window at topLeft (editor number: the window's). */
    bool createEditorWindow (int instance, juce::Point<int> topLeft);
    /** Waits until editor `index` shows; records a failure if it does not. */
    bool waitUntilShowing (int index);
    bool isEditorShowing (int index) const;

    CheckContext& ctx;
    XDisplay& display;
    RackOptions options;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<std::unique_ptr<HostEditorWindow>> windows;
    std::vector<int> editorInstances;                      // per window
    std::vector<juce::Point<int>> editorTopLefts;          // per window, where it was opened
    std::unique_ptr<PlaybackThread> playback;
};

} // namespace tahost
