#pragma once

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"
#include "ta_juce_helpers/opengl/TaOglContentPoller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** A juce::Component that draws itself with OpenGL inside its editor's surface.

    Layout (bounds, visibility, child order) stays with juce::Component; painting is replaced:
    the surface's render thread walks the tree and each component draws in its own coordinates
    (origin top left, y down, one unit per pixel), starting from the default GL state. A
    component without owner draws nothing, nor do its children; children that are plain
    juce::Components are skipped with all their descendants. There is no clipping.

    Threads: the six operations below run on the render thread with the surface's render lock
    held; construction, layout and destruction on the message thread. Changes to the drawn tree
    (adding, removing or reordering children) take the surface's render lock.

    Frames: a component that changes what it draws says so (requestFrame; JUCE's repaint of a
    component in the tree does it too), one that animates asks for the next frame from its
    paintOgl or animates for a known time (animateFor), and one that shows data fed without
    any call is polled (setPolledForContent). Animations step by elapsed time
    (TaOglStepClock), never by the number of frames.
*/
class TaOglChildComponent : public virtual TaOglComponentUser,
                            public virtual juce::Component,
                            private juce::ComponentListener
{
public:
    explicit TaOglChildComponent (const juce::String& componentName = {});
    ~TaOglChildComponent() override;

    /** Draws this component and its visible drawable children (not overridden). */
    virtual void renderOglTree (juce::uint32 elapsedMs);
    /** Tells this component and its direct drawable children that the GL context closes. */
    virtual void glContextClosingTree();
    /** The component's own drawing, in local coordinates. */
    virtual void paintOgl (juce::uint32 elapsedMs);
    /** Drawing placed over the children. */
    virtual void paintOglOverChildren();
    /** Releases GL objects other than registered textures. */
    virtual void glContextClosing();
    /** The class name of the drawn class. */
    virtual juce::String getTypeName();

    /** The component's bounds moved to (0, 0): the area paintOgl fills. */
    juce::Rectangle<int> getLocalBoundsAtOrigin() const;

    /** The placeholder of a display with nothing to show: a one-pixel outline and an inner fill
        that pulses with the clock, out of step between instances. */
    void drawPulsingFrame();

    // Both bases have a setColour: the drawing helper's (one colour) and the component's
    // colour-id one.
    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

    /** Live TaOglChildComponents in the process. */
    static int getNumLiveComponents() noexcept;

    /** A display whose content changes without any call (it shows an observer that the audio
        thread feeds) turns this on: the content poller (TaOglContentPoller, polled by the
        editors' ticks) then asks hasNewContent and requests a frame when it answers true.
        Message thread. */
    void setPolledForContent (bool shouldBePolled);

    /** Asked at every poll while polling is on (message thread): true when the display would
        now draw something else than its last frame showed (new data arrived, the data source
        changed). Must not consume what the frame reads. An animation that follows (a level
        falling) asks for its next frames from paintOgl. */
    virtual bool hasNewContent()                    { return false; }

    /** Whether frames draw this component: a copy of isVisible() that the message thread keeps
        whenever the visibility changes. Frames read it instead of the component's flags, which
        share one word with the flags that mouse and focus handling write on the message thread. */
    bool isVisibleForFrames() const noexcept      { return m_visibleForFrames.load (std::memory_order_relaxed); }

private:
    void componentVisibilityChanged (juce::Component&) override;

    std::atomic<bool> m_visibleForFrames { false };
    std::unique_ptr<juce::SharedResourcePointer<TaOglContentPoller>> m_poller;   // while polled

    JUCE_DECLARE_NON_COPYABLE (TaOglChildComponent)
};

/** Whether frames draw a component: a drawn component's isVisibleForFrames, else (a plain
    component, which frames do not descend into) its isVisible. */
bool isVisibleForFrames (const juce::Component& c) noexcept;

/** The component of the tree under c at p (in c's coordinates), hidden components included;
    null when p lies outside c or c's hitTest refuses it. */
juce::Component* getComponentAtIgnoringVisibility (juce::Component* c, juce::Point<int> p);
