/*
 * Listens for the editor's own resizes and gives its lone top-left parent the editor's area as
 * that parent measures it.
 */
#include "ta_juce_helpers/controls/TaJuceEditorFrameSizer.h"

TaJuceEditorFrameSizer::TaJuceEditorFrameSizer (juce::Component& editor) : m_editor (editor)
{
    // Listeners hear of a resize after the parent's childBoundsChanged: the wrapper has told
    // the host by then.
    m_editor.addComponentListener (this);
}

TaJuceEditorFrameSizer::~TaJuceEditorFrameSizer()
{
    m_editor.removeComponentListener (this);
}

juce::Component* TaJuceEditorFrameSizer::findFrame (juce::Component& editor)
{
    auto* parent = editor.getParentComponent();
    if (parent == nullptr || parent->getNumChildComponents() != 1)
        return nullptr;

    // In the parent's coordinates, so a scaled editor is measured as the parent sees it: 400 wide
    // at scale 1.5 is 600.
    const auto area = parent->getLocalArea (&editor, editor.getLocalBounds());
    return area.getPosition() == juce::Point<int>() ? parent : nullptr;
}

void TaJuceEditorFrameSizer::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != &m_editor || m_sizing)
        return;

    auto* frame = findFrame (m_editor);
    if (frame == nullptr)
        return;

    const auto area = frame->getLocalArea (&m_editor, m_editor.getLocalBounds());
    // Equal sizes mean the host already resized both.
    if (frame->getWidth() == area.getWidth() && frame->getHeight() == area.getHeight())
        return;

    // While set, a resize that the frame's setSize causes in the editor returns at the first
    // check.
    const juce::ScopedValueSetter<bool> sizing (m_sizing, true);
    frame->setSize (area.getWidth(), area.getHeight());
}
