/*
 * Animates the busy icon with a state (0 idle, 1 appearing, 2 spinning, 3 disappearing) and a
 * frame index, and shows one square section of the generator's strip per paint. The generator
 * thread hands the strip over through imagesGenerated, and the icon takes it under the icon lock.
 * The 16 ms timer posts RepaintMessages holding a weak reference, and each paint draws the current
 * frame and then advances one step. paintFrame and advance do nothing while a generator run is in
 * progress. resized and updateColour stop the generator, change its input and start it again.
 */
#include "ta_juce_helpers/opengl/busy/TaJuceBusyIcon.h"

// GCC 12 warns inside JUCE's ListenerList::call, which keeps the address of its local iterator
// only for the duration of the call.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace
{
/** Repaints a component on the message thread when it still exists. */
class RepaintMessage : public juce::CallbackMessage
{
public:
    explicit RepaintMessage (const juce::WeakReference<juce::Component>& c) : m_component (c) {}

    void messageCallback() override
    {
        // The weak reference is null once the component is deleted, so a message still queued at
        // that point does nothing.
        if (auto* c = m_component.get())
            c->repaint (c->getLocalBounds());
    }

private:
    juce::WeakReference<juce::Component> m_component;
};
}

TaJuceBusyIcon::TaJuceBusyIcon()
{
    // Made here, on the message thread; other threads only copy it.
    m_selfReference = this;
    // The thread is not started here: the frame size begins at 0, so the first resized with a
    // non-zero size starts the first run.
    m_generator.addListener (this);
    // 16 ms gives about 60 repaints a second, and each paint advances one frame.
    startTimer (16);
}

TaJuceBusyIcon::~TaJuceBusyIcon()
{
    // Timer first, so no new repaint is posted; then the generator is stopped with an unlimited
    // wait, so imagesGenerated cannot run during destruction.
    stopTimer();
    m_generator.stopThread (-1);
    m_generator.removeListener (this);
}

void TaJuceBusyIcon::timerCallback()
{
    triggerRepaint();
}

void TaJuceBusyIcon::triggerRepaint()
{
    (new RepaintMessage (m_selfReference))->post();
}

void TaJuceBusyIcon::drawFrame (juce::Graphics* g, juce::Rectangle<int> dest, juce::Rectangle<int> source)
{
    if (g == nullptr)
        return;
    // The last argument keeps the strip's own pixels instead of filling its alpha with the current
    // brush.
    g->drawImage (m_strip, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(),
                  source.getX(), source.getY(), source.getWidth(), source.getHeight(), false);
}

bool TaJuceBusyIcon::takeStrip (const juce::Image& strip)
{
    const juce::ScopedLock lock (m_iconLock);
    // juce::Image equality means sharing the same pixel data, so a strip that is already held is
    // not taken again.
    if (strip == m_strip)
        return false;
    m_strip = strip;
    return true;
}

void TaJuceBusyIcon::imagesGenerated (TaJuceBusyIconNamespace::ImageGeneratorThread*, const juce::Image& strip)
{
    takeStrip (strip);
    triggerRepaint();
}

void TaJuceBusyIcon::mouseDown (const juce::MouseEvent&)
{
    m_listeners.call ([] (Listener& l) { l.busyIconClicked(); });
}

void TaJuceBusyIcon::paint (juce::Graphics& g)
{
    paintFrame (&g);
}

void TaJuceBusyIcon::paintFrame (juce::Graphics* g, int steps)
{
    const juce::ScopedLock lock (m_iconLock);
    if (m_generator.isThreadRunning())
        return;

    const int size = m_generator.getFrameSize();
    // Centres the frame: in a 40 x 30 component with size 30, dest is (5, 0, 30, 30).
    const juce::Rectangle<int> dest (getWidth() / 2 - size / 2, getHeight() / 2 - size / 2, size, size);
    // The column is the frame and the row is 1 only while spinning. Size 30, frame 12, state 2
    // gives (360, 30, 30, 30).
    const juce::Rectangle<int> source (size * m_frame, m_state == 2 ? size : 0, size, size);
    // In state 0 the frame is 0, so the resting picture at column 0 of row 0 is shown.
    if (m_strip.isValid() && size > 0)
        drawFrame (g, dest, source);

    advance (steps);
}

void TaJuceBusyIcon::advance (int steps)
{
    const juce::ScopedLock lock (m_iconLock);
    if (m_generator.isThreadRunning())
        return;

    // The loop ends early once the icon reaches idle, so surplus steps are dropped.
    for (int i = 0; i < steps && m_state != 0; ++i)
    {
        switch (m_state)
        {
            // After frame 29 the next step enters spinning at frame 0.
            case 1: if (++m_frame > 29) { m_state = 2; m_frame = 0; } break;
            case 2: if (++m_frame > 59) m_frame = 0; break;
            // Frame 1 steps to 0, which ends the fade-out in idle.
            case 3: if (--m_frame < 1) { m_state = 0; m_frame = 0; } break;
            default: break;
        }
    }
}

void TaJuceBusyIcon::resized()
{
    const int size = juce::jmin (getWidth(), getHeight());
    if (size == m_generator.getFrameSize())
        return;
    // The size may only change while the thread is stopped, so the order stop, set, start is
    // required.
    m_generator.stopThread (-1);
    m_generator.setFrameSizeWhileStopped (size);
    m_generator.startThread (juce::Thread::Priority::normal);
}

void TaJuceBusyIcon::setBusy (bool busy)
{
    const juce::ScopedLock lock (m_iconLock);
    const int previousState = m_state, previousFrame = m_frame;

    // A hidden icon skips the fades and jumps to the end state at frame 0.
    if (! isVisible())
    {
        m_frame = 0;
        m_state = busy ? 2 : 0;
    }
    else if (busy)
    {
        // Fade-in and fade-out use the same row-0 frames, so turning a fade-out around keeps the
        // current frame.
        if (m_state == 0) { m_state = 1; m_frame = 0; }
        else if (m_state == 3) { m_state = 1; }
    }
    else
    {
        if (m_state == 1) { m_state = 3; }
        else if (m_state == 2) { m_state = 3; m_frame = 29; }
    }

    // The hook runs only on a real change, still under the icon lock.
    if (m_state != previousState || m_frame != previousFrame)
        animationStateChanged (previousState);
}

void TaJuceBusyIcon::updateColour (juce::Colour accentColour)
{
    if (accentColour == m_generator.getColour())
        return;
    m_generator.stopThread (-1);
    m_generator.setColourWhileStopped (accentColour);
    m_generator.startThread (juce::Thread::Priority::normal);
}

int TaJuceBusyIcon::getState() const           { const juce::ScopedLock lock (m_iconLock); return m_state; }
int TaJuceBusyIcon::getFrame() const           { const juce::ScopedLock lock (m_iconLock); return m_frame; }
juce::Image TaJuceBusyIcon::getStrip() const   { const juce::ScopedLock lock (m_iconLock); return m_strip; }
