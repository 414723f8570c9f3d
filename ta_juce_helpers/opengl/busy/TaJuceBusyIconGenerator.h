#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace TaJuceBusyIconNamespace
{
/** Renders every frame of the busy icon once into one image strip, on its own thread
    ("GeneratorThread"), whenever the frame size or the arc colour changes.

    The strip is ARGB, 60 x size wide and 2 x size high: row 0 holds the 30 frames of the fade
    (three dots and a letter turning into a ring), row 1 the 60 frames of one turn of the arc.
    A finished run hands the strip to the listeners on this thread; a run stopped early delivers
    nothing; frame size 0 delivers a null image at once.
*/
class ImageGeneratorThread : public juce::Thread
{
public:
    static constexpr int fadeFrames = 30;
    static constexpr int spinFrames = 60;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void imagesGenerated (ImageGeneratorThread* thread, const juce::Image& strip) = 0;
    };

    ImageGeneratorThread();
    ~ImageGeneratorThread() override;

    void run() override;

    /** Stop, change and start again when the value differs. */
    void setFrameSize (int newSize);
    void updateColour (juce::Colour newColour);

    void addListener (Listener* l)      { m_listeners.add (l); }
    void removeListener (Listener* l)   { m_listeners.remove (l); }

    int getFrameSize() const noexcept          { return m_frameSize.load(); }
    juce::Colour getColour() const noexcept    { return juce::Colour (m_colour.load()); }

    /** Changed only while the thread is stopped. */
    void setFrameSizeWhileStopped (int size) noexcept           { m_frameSize = size; }
    void setColourWhileStopped (juce::Colour colour) noexcept   { m_colour = colour.getARGB(); }

    static juce::Rectangle<float> interpolateRect (juce::Rectangle<float> a, juce::Rectangle<float> b, float t);

private:
    void drawDotsFrame (juce::Graphics& g, float w, float h, float t);
    void drawGlyphFrame (juce::Graphics& g, float w, float h, float alpha);
    void drawRingFrame (juce::Graphics& g, float w, float h, float t);
    void drawArcFrame (juce::Graphics& g, float w, float h, float t);

    int m_phase = 0;
    float m_lineWidth = 1.0f;
    std::atomic<int> m_frameSize { 0 };
    std::atomic<juce::uint32> m_colour { 0xffffffff };
    juce::ListenerList<Listener> m_listeners;
};
}
