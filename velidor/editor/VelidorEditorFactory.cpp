// The alignment editor as the processor's editor: linked as an object file into everything
// that links velidor_editor (the plug-in, the editor's tests and benchmark), so that its
// registration runs when the library loads.
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorEditor.h"

namespace
{
juce::AudioProcessorEditor* createVelidorEditor (VelidorProcessor& processor)
{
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
