#pragma once

// A few VST2 calls made straight through the plug-in's AEffect, for what
// JUCE's VST2 hosting does not let a host observe (it ignores the plug-in's
// answer to a speaker-arrangement request).

#include <juce_core/juce_core.h>

namespace tahost
{

/** Sends effSetSpeakerArrangement for numInputs in / numOutputs out (1 mono,
    2 stereo) and returns the plug-in's answer: non-zero = accepted. aeffect is
    what AudioPluginInstance::getPlatformSpecificData() returns for VST2. */
long vst2SetSpeakerArrangement (void* aeffect, int numInputs, int numOutputs);

/** Reads the plug-in's current arrangement with effGetSpeakerArrangement.
    Returns false when the plug-in gives none. */
bool vst2GetSpeakerArrangement (void* aeffect, int& numInputs, int& numOutputs);

/** Sends effString2Parameter: the plug-in sets parameter 'index' to the value the text stands
    for. Returns the plug-in's answer (non-zero: it took the text). */
long vst2SetParameterFromText (void* aeffect, int index, const juce::String& text);

/** Calls onCall once, on the calling thread, as the host's next editor call into the plug-in
    (effEditGetRect or effEditOpen) begins, just before the plug-in's dispatcher runs: the
    start of the host's call as the plug-in meets it. The plug-in's dispatcher is wrapped for
    the rest of the process (for one plug-in at a time). */
void vst2NoteNextEditorCall (void* aeffect, void (*onCall)());

} // namespace tahost
