#pragma once

// Shared pieces of the meters' tests: level observers that show a known level, band tables,
// software renders into images (with an offset origin for what lies outside a meter), runs of
// equal pixels along a column or row, a meter whose GL calls are recorded and the rectangles
// they filled.

#include "ta_juce_helpers/analysis/meters/TaJuceSegmentMeter.h"
#include "ta_juce_helpers/opengl/OglTestSupport.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace metertest
{
/** A level observer of channel 0 that has seen a block at the given dB level (release off, so
    every display read gives that level until another block comes). */
inline TaJuceObserverLevelMeter::Ptr levelObserver (float db)
{
    TaJuceObserverLevelMeter::Ptr o (new TaJuceObserverLevelMeter (0));
    o->setReleaseDbPerSecond (TaJuceObserverTimeDomainLevel::releaseOff);
    juce::AudioBuffer<float> block (1, 16);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), std::pow (10.0f, db / 20.0f), 16);
    o->observeAudio (block);
    return o;
}

/** Bands at -18 (green), -6 (yellow) and 0 and above (red). */
inline TaJuceMeterBands greenYellowRed()
{
    TaJuceMeterBands bands;
    const float thresholds[] = { -18.0f, -6.0f };
    bands.thresholds[0] = thresholds[0];
    bands.colours[0] = juce::Colour (0xff00ff00);
    bands.thresholds[1] = thresholds[1];
    bands.colours[1] = juce::Colour (0xffffff00);
    for (int i = 2; i < TaJuceMeterBands::maxBands; ++i)
    {
        bands.thresholds[i] = 0.0f;
        bands.colours[i] = juce::Colour (0xffff0000);
    }
    return bands;
}

/** A meter of the given size showing level observers, with the green, yellow and red bands,
    unlit segments at alpha 40 and peak holds that neither fall nor let go. */
template <typename Meter>
struct MeterFixture : public ::testing::Test
{
    MeterFixture (int w, int h)
    {
        meter.setBounds (0, 0, w, h);
        meter.setBands (greenYellowRed());
        meter.m_unlitAlpha = 40;
        meter.setPeakHoldBehaviour (0, 0.0f, 1.0f, -1.0f);
        meter.setPeakHoldBehaviour (1, 0.0f, 1.0f, -1.0f);
        meter.resetPeakHolds();
    }

    /** The meter shows a new observer at this level. */
    void show (float db)
    {
        observer = levelObserver (db);
        meter.setObserver (observer.get());
    }

    Meter meter { "meter" };
    TaJuceObserverLevelMeter::Ptr observer;
};

/** Range, step and orientation of a segment meter. */
inline void setRange (TaJuceSegmentMeter& meter, float top, float bottom, float step, int orientation)
{
    meter.m_top = top;
    meter.m_bottom = bottom;
    meter.m_step = step;
    meter.m_orientation = orientation;
}

/** The meter painted by its software path into an opaque black image of w x h whose pixel
    (originX, originY) is the meter's (0, 0). */
inline juce::Image renderSoftware (juce::Component& meter, int w, int h, int originX = 0, int originY = 0)
{
    juce::Image image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setOrigin (originX, originY);
    meter.paint (g);
    return image;
}

/** A run of equal pixels along a column or a row: first and last index, colour. */
struct PixelRun
{
    int first, last;
    juce::uint32 argb;
    bool operator== (const PixelRun& o) const { return first == o.first && last == o.last && argb == o.argb; }
};

inline std::ostream& operator<< (std::ostream& os, const PixelRun& r)
{
    return os << "[" << r.first << ".." << r.last << " " << juce::String::toHexString ((juce::int64) r.argb).toStdString() << "]";
}

/** The runs of non-black pixels along n pixels given by pixelAt (i). */
template <typename PixelAt>
std::vector<PixelRun> runsOf (int n, PixelAt&& pixelAt)
{
    std::vector<PixelRun> runs;
    for (int i = 0; i < n; ++i)
    {
        const auto argb = pixelAt (i).getARGB() | 0xff000000u;
        if (argb == 0xff000000u)
            continue;
        if (! runs.empty() && runs.back().last == i - 1 && runs.back().argb == argb)
            runs.back().last = i;
        else
            runs.push_back ({ i, i, argb });
    }
    return runs;
}

/** The runs of non-black pixels down column x (rows), or along row y (columns). */
inline std::vector<PixelRun> runsDownColumn (const juce::Image& image, int x)
{
    return runsOf (image.getHeight(), [&] (int y) { return image.getPixelAt (x, y); });
}

inline std::vector<PixelRun> runsAlongRow (const juce::Image& image, int y)
{
    return runsOf (image.getWidth(), [&] (int x) { return image.getPixelAt (x, y); });
}

/** What a colour with alpha gives over black (rounded as JUCE's software renderer does, to 1). */
inline juce::uint32 overBlack (juce::Colour c)
{
    return juce::Colours::black.overlaidWith (c).getARGB();
}

/** The pixel is within 'tolerance' per channel of argb. */
inline ::testing::AssertionResult near (juce::uint32 actual, juce::uint32 expected, int tolerance = 1)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs ((int) ((actual >> shift) & 0xff) - (int) ((expected >> shift) & 0xff)) > tolerance)
            return ::testing::AssertionFailure() << juce::String::toHexString ((juce::int64) actual) << " is not "
                                                 << juce::String::toHexString ((juce::int64) expected);
    return ::testing::AssertionSuccess();
}

/** A recorder that takes this thread's GL calls while it lives, with a test editor (no GL
    context) whose surface holds the meter: the meter's paintOgl lands in the recorder. */
struct RecordedMeter
{
    RecordedMeter (int w, int h, TaOglChildComponent& meter) : editor (w, h) { editor.addDrawnChild (meter); }

    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route { recorder };
    TestOglEditor editor;
};

/** The rectangles a recorded stream filled with glRecti, as "x y w h" texts. */
inline std::vector<std::string> recordedRects (const TaOglGLRecorder& recorder)
{
    std::vector<std::string> rects;
    for (const auto& call : recorder.getCalls ({ "glRecti" }))
    {
        const auto parts = juce::StringArray::fromTokens (call, " ", "");
        const int x1 = parts[1].getIntValue(), y1 = parts[2].getIntValue(), x2 = parts[3].getIntValue(), y2 = parts[4].getIntValue();
        rects.push_back (std::to_string (x1) + " " + std::to_string (y1) + " " + std::to_string (x2 - x1) + " " + std::to_string (y2 - y1));
    }
    return rects;
}

/** A level as text: whole numbers without decimals. */
inline std::string levelText (float level)
{
    return level == std::floor (level) ? std::to_string ((int) level) : juce::String (level).toStdString();
}

inline std::string rectText (const juce::Rectangle<int>& r)
{
    return std::to_string (r.getX()) + " " + std::to_string (r.getY()) + " " + std::to_string (r.getWidth()) + " "
         + std::to_string (r.getHeight());
}
} // namespace metertest
