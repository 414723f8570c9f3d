// The alignment editor as the processor's editor: linked as an object file into everything
// that links velidor_editor (the plug-in, the editor's tests and benchmark), so that its
// registration runs when the library loads.
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorEditor.h"

#include "ta_juce_helpers/core/TaJuceHostCall.h"

namespace
{
juce::AudioProcessorEditor* createVelidorEditor (VelidorProcessor& processor)
{
    // The host's thread may not be JUCE's message thread yet (VST3's createView): an exit()
    // meanwhile waits for the editor's making.
    const TaJuceHostCall call;
    auto* editor = new VelidorEditor (processor);
    editor->startEditorTimer();
    return editor;
}

struct EditorFactoryRegistration
{
    EditorFactoryRegistration()   { VelidorProcessor::setEditorFactory (&createVelidorEditor); }
};

[[maybe_unused]] const EditorFactoryRegistration registration;
} // namespace
