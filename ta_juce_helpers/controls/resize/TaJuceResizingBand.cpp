/*
 * Shows a temporary desktop window that outlines a pending size. showBand only starts a 10 ms
 * timer. The timer's first tick puts the band on the desktop, makes it visible and marks it shown.
 * Every tick raises it if another desktop component lies above it. hideBand stops the timer and
 * takes the window off the desktop.
 */
#include "ta_juce_helpers/controls/resize/TaJuceResizingBand.h"

TaJuceResizingBand::TaJuceResizingBand()
    : juce::Component ("TaJuceResizingBand"),
      TaJuceControlWithHelpers ("TaJuceResizingBand")
{
    setOpaque (false);
}

TaJuceResizingBand::~TaJuceResizingBand()
{
    const juce::ScopedLock lock (m_bandLock);
    // The timer is stopped before the window is removed, so no later tick can put it back.
    stopTimer();
    if (isOnDesktop())
        removeFromDesktop();
}

void TaJuceResizingBand::showBand()
{
    const juce::ScopedLock lock (m_bandLock);
    startTimer (10);
    repaint();
}

void TaJuceResizingBand::hideBand()
{
    const juce::ScopedLock lock (m_bandLock);
    stopTimer();
    m_shown = false;
    if (isOnDesktop())
        removeFromDesktop();
}

void TaJuceResizingBand::timerCallback()
{
    const juce::ScopedLock lock (m_bandLock);
    if (! m_shown)
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        juce::Component::setVisible (true);
        m_shown = true;
        // Always-on-top is set only once a window peer exists.
        if (getPeer() != nullptr)
            setAlwaysOnTop (true);
    }

    auto& desktop = juce::Desktop::getInstance();
    const int count = desktop.getNumComponents();
    // The last desktop component is taken as the topmost. toFront(false) raises the band without
    // taking keyboard focus.
    if (count > 0 && desktop.getComponent (count - 1) != this)
    {
        toFront (false);
        repaint();
    }
}

void TaJuceResizingBand::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (juce::Colour (0xff808080));
    // Three one-pixel frames, each one pixel inside the one before.
    g.drawRect (bounds, 1);
    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawRect (bounds.reduced (1), 1);
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (bounds.reduced (2), 1);
}
