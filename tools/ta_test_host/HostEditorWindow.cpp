#include "HostEditorWindow.h"

#include "ta_juce_helpers/platform/TaJuceWindowManagerAtoms.h"

namespace tahost
{

HostEditorWindow::HostEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> e, juce::Point<int> topLeft)
    : editor (std::move (e))
{
    setOpaque (true);
    editor->setTopLeftPosition (0, 0);
    addAndMakeVisible (*editor);
    setBounds (editor->getBounds().withPosition (topLeft));

    // The window manager's atoms for the host's own copy of JUCE, as a desktop host (GTK's)
    // makes them for its windows: here, after the plug-in's instance has opened its display,
    // so that a plug-in that does not make them for its own windows still meets a bare server.
    TaJuceWindowManagerAtoms::makeSureTheyExist();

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
