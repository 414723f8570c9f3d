// The surround displays drawn for real under Xvfb: one frame of each class, probed at a few
// pixels (exact on filled rectangles and polygons, "something drawn" on lines and particles).
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundElevationDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundPanelDisplay.h"

#include <cmath>

using namespace juce::gl;

namespace
{
/** A spectrum with energy (k) in bins k = 1 .. last of the given channels. */
FreqDataStore<ComplexType<double>>::Ptr spectrumWith (int numChannels, int fftSize, std::initializer_list<int> channels,
                                                      const std::function<double (int)>& energy)
{
    FreqDataStore<ComplexType<double>>::Ptr spectrum (new FreqDataStore<ComplexType<double>> (numChannels, fftSize));
    for (int c : channels)
        for (int k = 1; k < spectrum->getNumBins(); ++k)
            spectrum->getChannelPointer (c)[k] = { std::sqrt (energy (k)), 0.0 };
    return spectrum;
}

/** A complex observer holding one such spectrum. */
TaJuceObserverFrequencyDomainComplex::Ptr observerWith (int numChannels, int fftSize, std::initializer_list<int> channels,
                                                         std::function<double (int)> energy)
{
    TaJuceObserverFrequencyDomainComplex::Ptr observer (new TaJuceObserverFrequencyDomainComplex (numChannels, fftSize));
    observer->observeSpectrum (spectrumWith (numChannels, fftSize, channels, energy));
    return observer;
}

/** Whether some pixel of the area has more red than `level` (the test draws its lines in pure
    green: only particles bring red; they may lie on a spoke). */
bool hasReddishPixel (const juce::Image& image, juce::Rectangle<int> area, int level)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getRed() > level)
                return true;
    return false;
}

void removeUnderLock (ShownEditor& shown, juce::Component& child)
{
    const juce::ScopedLock lock (shown.editor.m_surface.m_renderLock);
    shown.editor.m_surface.removeChildComponent (&child);
}
} // namespace

// The disc with its rings, and the trails of a loud left channel at the rim in its direction.
TEST (SurroundDisplayPixels, DynamicDisplayShowsALoudChannelAtItsDirection)
{
    ShownEditor shown (200, 140);
    FenwispDynamicDisplay display;
    display.setBounds (20, 10, 160, 120);     // centre (100, 70) on the surface, radius 60.5
    display.setLineColour (juce::Colour (0xff00ff00));
    display.setChannelColour (0, juce::Colour (0xffff0000));
    display.setSpeakerLayout (8);
    display.setParticleSeed (11);
    // Bin k at 2.5 k dB: the particles of successive bins lie along the channel's direction from
    // 0.525 to 1 of the radius (the six of one bin share a place: only the first has a size).
    const auto spectrum = spectrumWith (8, 64, { 0 }, [] (int k) { return std::pow (10.0, k / 8.0); });
    TaJuceObserverFrequencyDomainComplex::Ptr observer (new TaJuceObserverFrequencyDomainComplex (8, 64));
    display.setObserver (observer.get());
    shown.show (display);

    // The spectrum again before each of ten frames, as fed audio brings one (a frame spawns only
    // a spectrum it has not spawned), then the frame after them.
    const auto captureFed = [&]
    {
        for (int i = 0; i < 10; ++i)
        {
            observer->observeSpectrum (spectrum);
            shown.waitForFrames (1);
        }
        return shown.capture (1);
    };

    // Left channel at -30 degrees, 45 pixels out (rMax = min (80, 60)).
    const int px = 100 + (int) std::lround (std::sin (-juce::MathConstants<double>::pi / 6.0) * 45.0);
    const int py = 70 - (int) std::lround (std::cos (-juce::MathConstants<double>::pi / 6.0) * 45.0);
    // Trails build up over frames (and start again whenever the surface's context is recreated):
    // a bounded number of frames until they show.
    juce::Image image;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        image = captureFed();
        ASSERT_TRUE (image.isValid());
        if (hasReddishPixel (image, { px - 5, py - 5, 11, 11 }, 100))
            break;
    }
    EXPECT_TRUE (hasReddishPixel (image, { px - 5, py - 5, 11, 11 }, 100)) << px << "," << py;
    EXPECT_FALSE (hasReddishPixel (image, { 100 + 25, 70 + 45, 11, 11 }, 60)) << "nothing behind on the right";
    EXPECT_FALSE (hasReddishPixel (image, { 0, 0, 15, 140 }, 20)) << "nothing left of the component";

    // The half ring crosses the horizontal line through the centre at x = 100 + 30.25.
    bool ring = false;
    for (int x = 128; x <= 132; ++x)
        ring = ring || image.getPixelAt (x, 70).getGreen() > 60;
    EXPECT_TRUE (ring);
    EXPECT_TRUE (pixelIs (image, 100 + 45, 70 + 15, 0xff000000, 8)) << "the disc between rings and spokes";
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);

    // The timer hands the screen's scale over; the next frames rebuild the trail buffer.
    display.timerCallback();
    EXPECT_EQ (display.getPendingFrameBufferScale(), 1.0);
    bool shownAgain = false;
    for (int attempt = 0; attempt < 20 && ! shownAgain; ++attempt)
        shownAgain = hasReddishPixel (captureFed(), { px - 5, py - 5, 11, 11 }, 100);
    EXPECT_TRUE (shownAgain);
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);

    removeUnderLock (shown, display);
    display.setObserver (nullptr);
}

// The front view: its grid and label boxes, with a silent spectrum (no particles).
TEST (SurroundDisplayPixels, ElevationDisplayShowsItsGridAndLabels)
{
    ShownEditor shown (220, 120);
    SurroundElevationDisplay display;
    display.setBounds (10, 10, 200, 100);
    display.setChannelColour (6, juce::Colour (0xff3060c0));
    display.setChannelColour (9, juce::Colour (0xffc08020));
    const auto observer = observerWith (12, 64, {}, [] (int) { return 0.0; });
    display.setObserver (observer.get());
    shown.show (display);

    ASSERT_TRUE (shown.waitForFrames (5));
    const auto image = shown.capture();
    ASSERT_TRUE (image.isValid());

    const auto layout = display.getElevationLayout();
    const auto c = layout.labelRects[0].translated (10, 10);      // "C", channel 6
    const auto tl = layout.labelRects[9].translated (10, 10);     // "TL", channel 9
    ASSERT_GT (c.getHeight(), 0);
    EXPECT_TRUE (pixelIs (image, c.getX(), c.getY(), 0xff3060c0)) << "the box in its channel's colour";
    EXPECT_TRUE (pixelIs (image, c.getRight() - 1, c.getY(), 0xff3060c0));
    EXPECT_TRUE (pixelIs (image, tl.getX(), tl.getY(), 0xffc08020));
    EXPECT_TRUE (pixelIs (image, 10 + 40, 10 + 25, 0xff2d2d2d)) << "a grid line";
    EXPECT_TRUE (pixelIs (image, 10 + 40, 10 + 30, 0xff000000)) << "black between the lines";
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);

    removeUnderLock (shown, display);
    display.setObserver (nullptr);
}

// The panel: the fixed disc, a link to a component beside it, the side dots and the mask.
TEST (SurroundDisplayPixels, PanelDisplayShowsDiscLinkAndSideDots)
{
    ShownEditor shown (260, 180);
    SurroundPanelDisplay display;
    display.setBounds (0, 0, 180, 180);        // centre (90, 90)
    display.setPanelColour (juce::Colour (0xff808000));
    display.setChannelColour (7, juce::Colour (0xffff00ff));
    display.setChannelColour (8, juce::Colour (0xff00ffff));
    display.setRingCount (2.0f);
    juce::Component beside;
    beside.setBounds (230, 80, 20, 20);       // centre (240, 90): a level link
    display.addLinkedComponent (&beside);
    const auto observer = observerWith (8, 64, {}, [] (int) { return 0.0; });
    display.setObserver (observer.get());
    {
        const juce::ScopedLock lock (shown.editor.m_surface.m_renderLock);
        shown.editor.m_surface.addChildComponent (beside);
    }
    shown.show (display);

    ASSERT_TRUE (shown.waitForFrames (5));
    const auto image = shown.capture();
    ASSERT_TRUE (image.isValid());

    EXPECT_TRUE (pixelIs (image, 90 - 49, 90, 0xffff00ff)) << "left dot";
    EXPECT_TRUE (pixelIs (image, 90 + 49, 90, 0xff00ffff)) << "right dot";
    EXPECT_TRUE (pixelIs (image, 200, 90, 0xff808000)) << "the link outside the display";
    EXPECT_TRUE (pixelIs (image, 90, 90 + 20, 0xff000000, 8)) << "the disc";
    EXPECT_TRUE (pixelIs (image, 90 + 30, 90 + 30, 0xff000000, 8));
    EXPECT_TRUE (display.getMaskImage().isValid()) << "built on the render thread";
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);

    removeUnderLock (shown, display);
    display.removeLinkedComponent (&beside);
    removeUnderLock (shown, beside);
    display.setObserver (nullptr);
}
