#pragma once

// A host's window for one plug-in editor: a top-level window without decoration whose top-left
// is the editor's top-left, at a screen position of the host's choosing.

#include <juce_audio_processors/juce_audio_processors.h>

#include "XDisplay.h"

namespace tahost
{

/** Owns the editor of a hosted instance and shows it on the desktop at a given top-left
    (no window manager under Xvfb: the window lands where it is placed). Follows the editor's
    size when the plug-in resizes it. Delete it on the message thread before the instance. */
class HostEditorWindow : public juce::Component
{
public:
    /** Takes the editor that instance.createEditorIfNeeded() made. */
    HostEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editor, juce::Point<int> screenTopLeft);
    ~HostEditorWindow() override;

    juce::AudioProcessorEditor& getEditor() noexcept  { return *editor; }

    /** The editor's area on the screen. */
    juce::Rectangle<int> getEditorScreenBounds() const;

    /** The X window of this window (0 while it is not on the desktop). */
    XWindowId getXWindow() const;

    void paint (juce::Graphics&) override;
    void childBoundsChanged (juce::Component*) override;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace tahost
