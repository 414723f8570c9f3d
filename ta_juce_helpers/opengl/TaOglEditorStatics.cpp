#include "ta_juce_helpers/opengl/TaOglEditorStatics.h"

#include "ta_juce_helpers/core/TaJuceExitOrder.h"
#include "ta_juce_helpers/opengl/TaOglDesktopMaker.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include <juce_gui_basics/juce_gui_basics.h>

void TaOglEditorStatics::make()
{
    // The desktop: on a thread of its own (its child processes), beside the rest.
    TaOglDesktopMaker desktop;

    // The modal component manager (JUCE's X event handling makes it, and adds it to a list of
    // JUCE's that exit() destroys), the fonts' placeholder names, the default typeface and the
    // font folders behind it, the image formats (a text editor, a control's first text, an
    // embedded image).
    juce::ModalComponentManager::getInstance();
    juce::Font::getDefaultSansSerifFontName();
    TaJuceExitOrder::refresh();
    (void) juce::Font (14.0f).getTypefacePtr();
    TaJuceExitOrder::refresh();
    juce::MemoryInputStream nothing (nullptr, 0, false);
    juce::ImageFileFormat::findImageFormatForStream (nothing);

    desktop.wait();
    TaJuceExitOrder::refresh();

    // A standard cursor (an X resource).
    if (TaOglDriverWarmUp::getJuceDisplay() != nullptr)
        const juce::MouseCursor cursor (juce::MouseCursor::IBeamCursor);
}
