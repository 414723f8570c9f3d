/*
 * Renders every frame of the busy icon once into a two-row strip on the generator thread. run goes
 * through four phases of a fixed frame count. In phase 0 the letter fades over the dots, and in
 * phase 1 the outer dots fade while the middle one slides to the centre. In phase 2 a small circle
 * grows into the ring, and in phase 3 a quarter arc in the accent colour turns once around the
 * ring. Each frame is drawn into a scratch image and copied to its column, with phases 0 to 2 in
 * row 0 and phase 3 in row 1. setFrameSize and updateColour stop the thread before changing its
 * input and then restart it.
 */
#include "ta_juce_helpers/opengl/busy/TaJuceBusyIconGenerator.h"

namespace TaJuceBusyIconNamespace
{
ImageGeneratorThread::ImageGeneratorThread()
    : juce::Thread ("GeneratorThread")
{
}

ImageGeneratorThread::~ImageGeneratorThread()
{
    // Waits without limit so run cannot touch members after they are destroyed.
    stopThread (-1);
}

void ImageGeneratorThread::setFrameSize (int newSize)
{
    if (newSize == getFrameSize())
        return;
    // Stopping first means a run never sees the size change partway through.
    stopThread (-1);
    m_frameSize = newSize;
    startThread (juce::Thread::Priority::normal);
}

void ImageGeneratorThread::updateColour (juce::Colour newColour)
{
    if (newColour == getColour())
        return;
    stopThread (-1);
    m_colour = newColour.getARGB();
    startThread (juce::Thread::Priority::normal);
}

juce::Rectangle<float> ImageGeneratorThread::interpolateRect (juce::Rectangle<float> a, juce::Rectangle<float> b, float t)
{
    // Linear blend: t 0 gives a and t 1 gives b. An x going from 10 to 30 at t 0.25 gives 15.
    const auto mix = [t] (float x, float y) { return x * (1.0f - t) + y * t; };
    return { mix (a.getX(), b.getX()), mix (a.getY(), b.getY()), mix (a.getWidth(), b.getWidth()), mix (a.getHeight(), b.getHeight()) };
}

void ImageGeneratorThread::drawDotsFrame (juce::Graphics& g, float w, float h, float t)
{
    // Size 50 gives dots of diameter 10, the top one at (5, 5) and the bottom one at (5, 35).
    const float d = 0.2f * w;
    g.setColour (juce::Colours::white.withAlpha (1.0f - t));
    g.fillEllipse (0.1f * w, 0.1f * w, d, d);
    g.fillEllipse (0.1f * w, h - 0.3f * w, d, d);

    // The middle dot slides from the left edge to the centre. With size 50, x goes from 5 to 20 at
    // y 20.
    const juce::Rectangle<float> from (0.1f * w, h / 2.0f - 0.1f * w, d, d);
    const juce::Rectangle<float> to (w / 2.0f - 0.1f * w, h / 2.0f - 0.1f * w, d, d);
    g.setColour (juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128));
    g.fillEllipse (interpolateRect (from, to, t));
}

void ImageGeneratorThread::drawGlyphFrame (juce::Graphics& g, float w, float h, float alpha)
{
    // DejaVu Sans: the sans face Debian ships.
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.setFont (juce::Font ("DejaVu Sans", 0.85f * h, juce::Font::plain));
    g.drawText ("T", juce::Rectangle<float> (0.3f * w, 0.0f, 0.7f * w, h), juce::Justification::centred, false);
}

void ImageGeneratorThread::drawRingFrame (juce::Graphics& g, float w, float h, float t)
{
    const float thickness = 0.1f * w * (1.0f - t) + t * m_lineWidth;
    // The ring grows from a centred circle a tenth of the width wide to the frame inset by the
    // line width.
    const juce::Rectangle<float> centre (w / 2.0f - 0.05f * w, h / 2.0f - 0.05f * w, 0.1f * w, 0.1f * w);
    const auto frame = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (m_lineWidth);
    g.setColour (juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128));
    g.drawEllipse (interpolateRect (centre, frame, t), thickness);
}

void ImageGeneratorThread::drawArcFrame (juce::Graphics& g, float w, float h, float t)
{
    const auto frame = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (m_lineWidth);
    // The start angle makes one full turn over t 0 to 1, and the arc spans a quarter turn. Frame
    // 15 of 60 runs from pi/2 to pi.
    const float start = t * juce::MathConstants<float>::twoPi;
    juce::Path arc;
    arc.addCentredArc (frame.getCentreX(), frame.getCentreY(), frame.getWidth() / 2.0f, frame.getHeight() / 2.0f,
                       0.0f, start, start + juce::MathConstants<float>::halfPi, true);
    g.setColour (getColour());
    g.strokePath (arc, juce::PathStrokeType (m_lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ImageGeneratorThread::run()
{
    const int size = getFrameSize();
    // A zero size delivers a null image at once and renders nothing.
    if (size <= 0)
    {
        const juce::Image none;
        m_listeners.call ([this, &none] (Listener& l) { l.imagesGenerated (this, none); });
        return;
    }

    m_phase = 0;
    juce::Image scratch (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    // Sixty columns fit the spin row; row 0 uses only the first 30.
    juce::Image strip (juce::Image::ARGB, spinFrames * size, 2 * size, true, juce::SoftwareImageType());
    m_lineWidth = 0.1f * (float) size;

    const float w = (float) size, h = (float) size;
    // Three fade phases of 10 frames give the 30 fade frames, followed by the 60 spin frames.
    const int steps[4] = { 10, 10, 10, spinFrames };
    int i = 0, column = 0, row = 0;

    juce::Graphics stripGraphics (strip);
    // A stop request ends the loop before phase 4, so the strip is not delivered.
    while (! threadShouldExit() && m_phase != 4)
    {
        // Cleared each time, because drawing blends over whatever pixels are already there.
        scratch.clear (scratch.getBounds());
        {
            // The context is scoped so it is gone before scratch is copied into the strip.
            juce::Graphics g (scratch);
            switch (m_phase)
            {
                case 0:  drawDotsFrame (g, w, h, 0.0f); drawGlyphFrame (g, w, h, (float) (9 - i) / 9.0f); break;
                case 1:  drawDotsFrame (g, w, h, (float) i / 10.0f); break;
                case 2:  drawRingFrame (g, w, h, (float) i / 10.0f); break;
                default: drawRingFrame (g, w, h, 1.0f); drawArcFrame (g, w, h, (float) i / (float) spinFrames); break;
            }
        }

        if (! stripGraphics.getClipBounds().isEmpty())
            stripGraphics.drawImageAt (scratch, size * column, size * row);
        ++column;

        if (++i == steps[m_phase])
        {
            i = 0;
            // Entering the spin phase moves the output to row 1, column 0.
            if (++m_phase == 3)
            {
                row = 1;
                column = 0;
            }
        }
    }

    // Only a completed run reaches phase 4 and notifies listeners, on this thread.
    if (m_phase == 4)
        m_listeners.call ([this, &strip] (Listener& l) { l.imagesGenerated (this, strip); });
}
}
