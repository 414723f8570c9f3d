#include "HostEditorWindow.h"

namespace tahost
{

HostEditorWindow::HostEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> e, juce::Point<int> topLeft)
    : editor (std::move (e))
{
    setOpaque (true);
    editor->setTopLeftPosition (0, 0);
    addAndMakeVisible (*editor);
    setBounds (editor->getBounds().withPosition (topLeft));

    // No title bar, no border: the window is the editor's frame and nothing more.
    addToDesktop (0);
    setVisible (true);
}

HostEditorWindow::~HostEditorWindow()
{
    // The editor first (it detaches the plug-in's view from this window), then the window.
    removeChildComponent (editor.get());
    editor.reset();
    removeFromDesktop();
}

juce::Rectangle<int> HostEditorWindow::getEditorScreenBounds() const
{
    return editor->getScreenBounds();
}

XWindowId HostEditorWindow::getXWindow() const
{
    if (auto* peer = getPeer())
        return (XWindowId) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    return 0;
}

void HostEditorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void HostEditorWindow::childBoundsChanged (juce::Component* child)
{
    if (child == editor.get() && editor->getBounds() != getLocalBounds())
    {
        editor->setTopLeftPosition (0, 0);
        setSize (editor->getWidth(), editor->getHeight());
    }
}

} // namespace tahost
