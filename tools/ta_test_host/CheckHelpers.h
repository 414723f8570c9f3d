#pragma once

// What several checks share: value texts, delivering queued parameter changes, instances
// with a stereo layout, and the framework's block of a saved state.

#include "Checks.h"
#include "XDisplay.h"

namespace tahost
{

bool nearlyEqual (double a, double b);
/** A value as the report shows it ("NaN" for a NaN). */
juce::String valueText (double v);
juce::String paramLabel (int index, const juce::AudioProcessorParameter& p);

/** Processes one short block of silence, so that parameter changes queued by
    the host (VST3 sends them with the next process call) reach the plug-in,
    and lets the message loop run for the host's and plug-in's timers. */
void deliverChanges (juce::AudioPluginInstance& instance);

/** The host changes the program (setCurrentProgram) and the changes are delivered; it then
    waits (at most ten seconds; a failure is recorded otherwise) until the plug-in has reported
    the new program's values (through a VST3 host every host parameter's, through a VST2 host
    those it sends one by one), and through a VST3 host until the host has passed those reports
    on to the plug-in's controller. Call it before the host sets values in the new program.

    Why: the change reaches the plug-in on this thread, which also processes, so the plug-in
    takes it as one made on its audio thread and loads the program at its message thread's
    next tick; the sound follows then. Through VST2 the host's call is the plug-in's
    effSetProgram. Through VST3 the host sets its program parameter, and JUCE's VST3 hosting
    passes that to the plug-in's controller from this thread (its message thread) at its next
    tick or first thing when it saves a state; the controller changes the program there (the
    wrapper's process call never does). So the plug-in reports the program's values from its
    own message thread once the host's call is long over (tens of milliseconds), and JUCE's
    VST3 hosting keeps a value reported off its message thread and writes it to the plug-in's
    controller at its next tick (60 per second) or first thing when it saves a state. A value
    that the host sets between the report and that tick would be undone by it: a fixed wait in
    between is too short on a loaded machine. */
void changeProgram (CheckContext& ctx, juce::AudioPluginInstance& instance, int program);

/** What the plug-in still had to report reaches the host, and through JUCE's VST3 hosting the
    plug-in's controller: a save on the host's thread waits for the plug-in's reports, and the
    next save first passes what they left in the host on to the controller. After it, a value
    the host sets is not undone by an earlier report. */
void settleHostValues (juce::AudioPluginInstance& instance);

/** True when the host sees at least the ten host parameters; records a single
    failure otherwise, so that a plug-in without them does not flood the report. */
bool hasHostParameters (CheckContext& ctx, juce::AudioPluginInstance& instance);

/** A new instance with a stereo layout on both sides (and, unless told otherwise, at least
    the ten host parameters), or nullptr after recording the failure. */
std::unique_ptr<juce::AudioPluginInstance> createStereoInstance (CheckContext& ctx, bool needParameters = true);

void prepare (juce::AudioPluginInstance& instance, int blockSize);

/** The plug-in's AEffect of a VST2 instance (for the calls of Vst2Direct.h), else nullptr. */
void* getVst2Effect (juce::AudioPluginInstance& instance);

/** The framework's settings block of the instance's saved state, or nullptr after recording
    the failure. */
std::unique_ptr<juce::XmlElement> readFrameworkSettings (CheckContext& ctx, juce::AudioPluginInstance& instance);

/** The host's own X connection for a check that drives windows, or nullptr after recording
    why there is none (no display, no XTEST). */
std::unique_ptr<XDisplay> openDisplay (CheckContext& ctx);

/** The plug-in's process-wide log (TaLog.log in the run's home folder). */
juce::File getLogFile();

/** "mono in / stereo out" and the like. */
juce::String layoutText (int ins, int outs);

/** Values from the host go through the plug-in's parameter store, which keeps
    them within 0..1 (NaN reads as 0). Each out-of-range value follows an
    in-range one, so that a value that is merely ignored cannot pass as clamped. */
struct ClampStep { float sent; float expected; };
const std::vector<ClampStep>& getClampSteps();

//==============================================================================
// The checks of each area (getAllChecks in Checks.cpp lists them).

// ChecksParams.cpp
void checkParams (CheckContext& ctx);
void checkTexts (CheckContext& ctx);
// ChecksState.cpp
void checkState (CheckContext& ctx);
void checkSession (CheckContext& ctx);
void checkMalformedChunks (CheckContext& ctx);
void checkNewerVersion (CheckContext& ctx);
// ChecksAudio.cpp
void checkPassthrough (CheckContext& ctx);
void checkBypass (CheckContext& ctx);
void checkLayouts (CheckContext& ctx);
// ChecksInstances.cpp
void checkInstances (CheckContext& ctx);
void checkLog (CheckContext& ctx);
void checkSettings (CheckContext& ctx);
// ChecksHostValues.cpp
void checkHostValues (CheckContext& ctx);
void checkHostValuesBusy (CheckContext& ctx);
void checkHostValuesEditor (CheckContext& ctx);
// ChecksPrograms.cpp
void checkPrograms (CheckContext& ctx);
void checkFrameRate (CheckContext& ctx);
void checkRouting (CheckContext& ctx);
// ChecksEditor.cpp, ChecksEditorAlign.cpp, ChecksEditorScroll.cpp, ChecksEditorMenu.cpp,
// ChecksEditorIdle.cpp, ChecksEditorFirstOpen.cpp, ChecksEditorResize.cpp, ChecksEditorQuit.cpp
// (need a display)
void checkEditorSmoke (CheckContext& ctx);
void checkEditorAlign (CheckContext& ctx);
void checkEditorScroll (CheckContext& ctx);
void checkEditorMenu (CheckContext& ctx);
void checkEditorManual (CheckContext& ctx);
void checkEditorIdle (CheckContext& ctx);
void checkEditorFirstOpen (CheckContext& ctx);
void checkEditorGallery (CheckContext& ctx);
void checkEditorResize (CheckContext& ctx);
void checkEditorQuit (CheckContext& ctx);
void checkEditorQuitBoth (CheckContext& ctx);
/** A child of editor_quit or editor_quit_both (--quit-at): aligns in four editors, or opens an
    editor of each plug-in (the second one's file: alsoPluginPath), and calls exit() at the
    named moment; returns an exit code only when it could not get there. */
int runEditorQuitChild (PluginHost& host, const juce::String& pointName, const juce::String& alsoPluginPath);

/** Before an editor_quit child loads the plug-in: what the host itself does first for its
    moment (a child that quits during an editor's open keeps its own objects until its open
    call has returned: a host's own end, not the plug-in's). */
void prepareEditorQuitChild (const juce::String& pointName);
// ChecksEditorWindowGone.cpp (needs a display)
void checkEditorWindowGone (CheckContext& ctx);
/** A child of editor_window_gone (--window-gone): one editor hosted plainly, Xlib's default X
    error handler in place, whose window goes the named way; returns an exit code only when it
    could not get through its steps. */
int runWindowGoneChild (const juce::File& plugin, PluginFormatKind format, const juce::String& caseName);

// ChecksInstanceQuit.cpp (needs a display)
void checkInstanceQuit (CheckContext& ctx);
/** A child of instance_quit (--quit-making): loads the module and makes the process's first
    instance plainly while a thread of its own calls exit() at the named moment; returns an exit
    code only when it could not get there. */
int runInstanceQuitChild (const juce::File& plugin, PluginFormatKind format, const juce::String& momentName);

// ChecksEditorWithoutOpenGL.cpp (needs a display without OpenGL)
void checkEditorWithoutOpenGL (CheckContext& ctx);
// ChecksDriver.cpp (needs a display)
void checkXTestDriver (CheckContext& ctx);

} // namespace tahost
