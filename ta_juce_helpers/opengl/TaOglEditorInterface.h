#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TaOglComponent;
class TaJuceProcessorBase;

/** What the drawing layer needs of the editor that owns a surface.

    The editor base (TaJuceEditorBase, in the controls layer) implements it; every
    TaOglComponentUser's owner (m_editor) is one. The surface calls the editor's hooks from its
    render callback, on the render thread, with the surface's render lock held.
*/
class TaOglEditorInterface
{
public:
    virtual ~TaOglEditorInterface() = default;

    /** The editor's one OpenGL surface (its TaOglComponent member). */
    virtual TaOglComponent* getOglComponent() noexcept = 0;

    /** The editor's processor, or null. */
    virtual TaJuceProcessorBase* getProcessor() noexcept = 0;

    /** The editor as a component (the frame buffer restores its viewport from its size). */
    virtual juce::Component& getEditorComponent() noexcept = 0;

    /** True while the editor's timer runs; read on the render thread, so it writes nothing and
        reads only atomics. */
    virtual bool isEditorTimerRunning() const noexcept = 0;

    /** Starts the editor's timer; the render thread calls it when the timer has stopped. */
    virtual void startEditorTimer() = 0;

    /** Drawn before the background texture and the children (render thread). */
    virtual void renderUnderlay() {}

    /** Drawn over everything else (render thread). */
    virtual void renderDebugOverlay() {}

    /** Told by a resize grip that the user starts (0) or ends (1) resizing a component
        (message thread); nothing by default. */
    virtual void resizeGripChanged (int /*phase*/) {}
};
