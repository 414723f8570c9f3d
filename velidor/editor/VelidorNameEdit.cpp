#include "velidor/editor/VelidorNameEdit.h"

VelidorNameEdit::VelidorNameEdit()
    : juce::Component (juce::String())
{
}

VelidorNameEdit::~VelidorNameEdit()
{
    removeFromDrawnTree (*this);
}

void VelidorNameEdit::modalTextEditorFinished (const juce::String& text)
{
    // The modal editor still holds the text it was started with (the entry's own text then).
    m_textAtEditStart = m_modalTextEditor.m_originalText;
    m_editFinished = true;
    TaJuceTextEdit::modalTextEditorFinished (text);
}

bool VelidorNameEdit::lastEditChangedText() const
{
    return m_editFinished && getText() != m_textAtEditStart;
}
