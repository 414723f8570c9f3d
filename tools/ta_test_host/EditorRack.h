#pragma once

// Instances with their editors open side by side on the screen and audio running: what a user
// has in front of them in a DAW, for checks that drive editors through real X input.

#include "CheckHelpers.h"
#include "HostEditorWindow.h"
#include "PlaybackThread.h"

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
};

/** Opens N instances of the plug-in, each with its editor in a host window of its own at a
    known screen position, and plays audio through them on the host's audio thread.

    Placement: window 0's top-left is at options.origin; each next window sits `gap` pixels
    right of the previous one, or starts a new row below when it would leave the screen.
    getEditorScreenBounds(i) is where editor i is; a point of the plug-in's own layout
    (editor coordinates) is on the screen at toScreen(i, point).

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

    int getNumInstances() const noexcept                  { return (int) instances.size(); }
    juce::AudioPluginInstance& getInstance (int index)    { return *instances[(size_t) index]; }
    HostEditorWindow& getWindow (int index)               { return *windows[(size_t) index]; }
    const HostEditorWindow& getWindow (int index) const   { return *windows[(size_t) index]; }
    PlaybackThread& getPlayback()                         { return *playback; }

    /** Where editor `index` is on the screen. */
    juce::Rectangle<int> getEditorScreenBounds (int index) const;

    /** A point of editor `index` (in the plug-in's own layout coordinates) on the screen. */
    juce::Point<int> toScreen (int index, juce::Point<int> editorPoint) const;

    /** The screen area that holds every editor. */
    juce::Rectangle<int> getArea() const;

    /** True when the plug-in's own window (not one of the host's) lies under the point. */
    bool isPluginWindowAt (int index, juce::Point<int> screenPoint) const;

    /** A parameter's value as the host sees it. */
    float getParameterValue (int index, int parameterIndex) const;

    EditorRack (const EditorRack&) = delete;
    EditorRack& operator= (const EditorRack&) = delete;

private:
    bool openEditor (int index, juce::Point<int> topLeft);
    bool isEditorShowing (int index) const;

    CheckContext& ctx;
    XDisplay& display;
    RackOptions options;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<std::unique_ptr<HostEditorWindow>> windows;
    std::unique_ptr<PlaybackThread> playback;
};

} // namespace tahost
