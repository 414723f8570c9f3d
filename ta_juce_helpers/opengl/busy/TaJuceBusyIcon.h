#pragma once

#include "ta_juce_helpers/opengl/busy/TaJuceBusyIconGenerator.h"

/** An animated busy indicator: it fades in from a resting picture (three dots and a letter),
    spins while its owner is busy and fades back out. The pictures come from the generator
    thread as one strip; each paint shows one frame of it and advances the animation one step.

    States: 0 idle, 1 appearing (frames 0..29), 2 spinning (0..59), 3 disappearing (29..1).
    The software icon repaints through a 16 ms timer that posts RepaintMessages and advances one
    step per paint; the OpenGL icon steps by elapsed time.

    Threads: layout, setBusy, updateColour, mouse and destruction on the message thread; the
    strip arrives on the generator thread; paint runs on the message thread (software icon) or
    the render thread (OpenGL icon). The strip and the animation state are guarded by the icon
    lock.
*/
class TaJuceBusyIcon : public juce::Timer,
                       public TaJuceBusyIconNamespace::ImageGeneratorThread::Listener,
                       public virtual juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void busyIconClicked() = 0;
    };

    TaJuceBusyIcon();
    ~TaJuceBusyIcon() override;

    void timerCallback() override;
    /** Posts a repaint of the icon to the message thread (callable from any thread). */
    virtual void triggerRepaint();
    /** Draws the source section of the strip into dest; without a graphics context nothing. */
    virtual void drawFrame (juce::Graphics* g, juce::Rectangle<int> dest, juce::Rectangle<int> source);
    void imagesGenerated (TaJuceBusyIconNamespace::ImageGeneratorThread* thread, const juce::Image& strip) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** The frame size becomes min (width, height); a new size restarts the generator. */
    void resized() override;

    void setBusy (bool busy);
    /** Restarts the generator with the accent colour for the arc when it differs from the
        current one (the product passes its theme's accent colour). */
    void updateColour (juce::Colour accentColour);

    void addListener (Listener* l)      { m_listeners.add (l); }
    void removeListener (Listener* l)   { m_listeners.remove (l); }

    int getState() const;
    int getFrame() const;
    juce::Image getStrip() const;
    TaJuceBusyIconNamespace::ImageGeneratorThread& getGenerator() noexcept   { return m_generator; }

protected:
    /** Shows one frame, then advances the animation by steps (the software icon's paint: one). */
    void paintFrame (juce::Graphics* g, int steps = 1);
    /** Advances the animation by steps, without drawing (nothing while the generator runs). */
    void advance (int steps);
    /** setBusy changed the state or the frame (message thread, under the icon lock). */
    virtual void animationStateChanged (int previousState)   { juce::ignoreUnused (previousState); }
    /** Takes a strip under the icon lock; true when it differed. */
    bool takeStrip (const juce::Image& strip);

    TaJuceBusyIconNamespace::ImageGeneratorThread m_generator;
    int m_state = 0;
    int m_frame = 0;
    juce::Image m_strip;
    juce::CriticalSection m_iconLock;
    juce::ListenerList<Listener> m_listeners;
    juce::WeakReference<juce::Component> m_selfReference;
};
