// What the meters, graphs and surround displays ask of their surface's frames, one kind of
// display after the other on an editor of the test product (no window: the surface's requests
// are read directly, its frames drawn on the test thread through the GL recorder, the editors'
// tick called by hand): once it holds still, a shown display whose observer has nothing new
// asks for no frame, and neither does one fed again with what it shows; the editors' polls find
// new data; a display that then moves by itself (a level falling, curves following their
// ballistics or smoothing, trails fading) asks for frames until it holds still; a hidden one
// asks for nothing; a change that cannot move by itself draws one frame; a grid meter's
// blinking marker and the end of a held marker are found by the clock, not by walking its
// segments.
#include "AnalysisTestClock.h"

#include "ta_juce_helpers/analysis/graphs/CCompositeGraph.h"
#include "ta_juce_helpers/analysis/graphs/CCorrelationByFrequencyGraph.h"
#include "ta_juce_helpers/analysis/graphs/CStereoGraph.h"
#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"
#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundElevationDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundPanelDisplay.h"
#include "ta_juce_helpers/controls/ControlsTestSupport.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{
constexpr int frameStepMs = 20;     // the clocks' step between two drawn frames
constexpr int tickStepMs = 30;      // ... between two of the editors' ticks
constexpr int stillTicks = 10;      // ticks in a row that ask for nothing: the display holds still

/** A level observer whose level falls as if `elapse` milliseconds had passed (its release runs
    from the time of its last read: that time moves back). */
template <typename Level>
class AgingLevel : public Level
{
public:
    using Level::Level;
    void elapse (int ms) noexcept       { this->lastReadTime.fetch_sub (ms); }
};

/** One display and how to feed its observer: what it shows changes between loud and quiet,
    and `feedQuiet` again gives it nothing new to show. */
struct Shown
{
    std::unique_ptr<TaOglChildComponent> display;
    std::function<void (bool loud)> feed;
    std::function<void (int ms)> elapse;        // the observer's own clock, if it has one
};

/** One display on an editor of the test product, its frames drawn through the GL recorder with
    the analysis clock (and the observer's) stepped between frames and ticks. */
struct Rig
{
    Rig (Shown s, int channels)
        : processor (tatest::makeTestProcessor (channels, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
          shown (std::move (s)),
          editor (*processor, [this] (ctltest::TestEditor& e)
          {
              shown.display->setBounds (e.getLocalBounds().reduced (10));
              e.addAndShowOglChild (shown.display.get());
          }, 160, 120)
    {
    }

    ~Rig()      { editor.removeOglChild (shown.display.get()); }

    bool wanted()                           { return editor.getOglComponent()->wantsFrame(); }

    void advance (int ms)
    {
        clock.advance (ms);
        if (shown.elapse)
            shown.elapse (ms);
    }

    /** One of the editors' ticks, a tick's time later: true when the polls asked for a frame. */
    bool tickAsks()
    {
        advance (tickStepMs);
        editor.timerCallback();
        return wanted();
    }

    /** Frames while they are wanted and ticks while not, until stillTicks ticks in a row ask
        for nothing; the frames drawn, or -1 when it was still drawing after maxFrames. */
    int runUntilStill (int maxFrames = 400)
    {
        const TaOglGL::ScopedDispatch route (recorder);
        int frames = 0;
        for (int quiet = 0; quiet < stillTicks;)
        {
            if (wanted())
            {
                if (++frames > maxFrames)
                    return -1;
                editor.getOglComponent()->renderOpenGL();
                recorder.clear();
                advance (frameStepMs);
                quiet = 0;
            }
            else if (! tickAsks())
            {
                ++quiet;
            }
        }
        return frames;
    }

    anatest::ManualAnalysisClock clock;
    TaOglGLRecorder recorder;
    tatest::TestProcessorPtr processor;
    Shown shown;
    ctltest::TestEditor editor;
};

//==============================================================================
// The kinds of display, each with an observer that the test feeds.

juce::AudioBuffer<float> block (int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const float s = (float) std::sin (0.05 * i);
        b.setSample (0, i, left * s);
        for (int c = 1; c < channels; ++c)
            b.setSample (c, i, right * s);
    }
    return b;
}

template <typename Meter, typename Level>
Shown levelMeter (juce::ReferenceCountedObjectPtr<AgingLevel<Level>> level)
{
    auto meter = std::make_unique<Meter>();
    meter->m_step = 6.0f;
    meter->m_showPeakMarker = true;
    meter->setPeakHoldBehaviour (0, 20.0f, 1.0f, 0.2f);     // held 0.2 s, then 20 dB a second
    level->setReleaseTime (0.3f);                            // 20 dB in 0.3 s
    meter->setObserver (level.get());
    return { std::move (meter),
             [level] (bool loud) { level->observeAudio (block (2, 512, loud ? 1.0f : 0.0f, 0.0f)); },
             [level] (int ms) { level->elapse (ms); } };
}

Shown gridMeter()
{
    return levelMeter<TaJuceGridMeter> (juce::ReferenceCountedObjectPtr<AgingLevel<TaJuceObserverLevelMeter>> (
        new AgingLevel<TaJuceObserverLevelMeter> (0)));
}

Shown fittedMeter()
{
    juce::ReferenceCountedObjectPtr<AgingLevel<TaJuceObserverTimeDomainRms>> rms (new AgingLevel<TaJuceObserverTimeDomainRms> (0));
    rms->setWindowLength (256);
    return levelMeter<TaJuceFittedMeter> (rms);
}

Shown correlationMeter()
{
    // Windows of 64 samples, 200 of them per feed: the smoothed value settles within a pixel.
    TaJuceObserverTimeDomainCorrelation::Ptr correlation (new TaJuceObserverTimeDomainCorrelation (0, 1, 64, nullptr));
    auto meter = std::make_unique<TaJuceCorrelationMeter>();
    meter->setObserver (correlation.get());
    return { std::move (meter),
             [correlation] (bool loud) { correlation->observeAudio (block (2, 64 * 200, 1.0f, loud ? -1.0f : 1.0f)); },
             {} };
}

using Legacy = TaJuceObserverFrequencyDomainLegacy;

/** Every bin of channel 0 at amplitude a and of channel 1 at amplitude b (real bins). */
void showBins (Legacy& observer, double a, double b)
{
    FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (2, 2 * observer.getHalfSize()));
    for (int k = 0; k <= observer.getHalfSize(); ++k)
    {
        s->getChannelPointer (0)[k] = { a, 0.0 };
        s->getChannelPointer (1)[k] = { b, 0.0 };
    }
    observer.observeSpectrum (s);
}

/** A drawn graph of one record fed by a Legacy observer (512 points, 48 kHz): loud is the
    pair (a, b), quiet silence. */
template <typename Graph>
Shown graph (double a, double b, bool phases)
{
    Legacy::Ptr observer (new Legacy (2, 512, 48000.0f));
    observer->setNormaliseBySize (false);
    if (phases)
        observer->enableComplexCopy();
    auto g = std::make_unique<Graph>();
    g->ensureNumDispInfos (1);
    g->m_showPeaks = true;
    g->m_peakHoldMs = 100;      // a hold shorter than the ticks that count as holding still
    if (! phases)
        g->m_releaseRate = 300.0f;  // dB a second: the fall to silence takes some 30 frames
    g->setDispInfoObserver (0, 0, observer);
    return { std::move (g), [observer, a, b] (bool loud) { showBins (*observer, loud ? a : 0.0, loud ? b : 0.0); }, {} };
}

template <typename Display>
Shown surroundDisplay()
{
    // Six channels of 9 bins: loud puts energy into three channels of four bins, quiet is silence.
    TaJuceObserverFrequencyDomainComplex::Ptr observer (new TaJuceObserverFrequencyDomainComplex (6, 16));
    auto display = std::make_unique<Display>();
    display->setObserver (observer.get());
    display->setParticleSeed (7);
    return { std::move (display),
             [observer] (bool loud)
             {
                 FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (6, 16));
                 if (loud)
                     for (int k = 2; k < 6; ++k)
                         for (int c : { 0, 2, 4 })
                             s->getChannelPointer (c)[k] = { 100.0 * (c + 1), 0.0 };
                 observer->observeSpectrum (s);
             },
             {} };
}

struct Kind
{
    const char* name;
    int channels;
    std::function<Shown()> make;
    bool movesAfterLoud, movesAfterQuiet;      // moving by itself after new loud or quiet data
};
} // namespace

//==============================================================================
TEST (DisplayFrames, ShownDisplaysAskForFramesOnlyForNewDataAndWhileTheyMove)
{
    const Kind kinds[] = {
        { "grid meter (peak level, falling)", 2, gridMeter, false, true },
        { "fitted meter (RMS, falling)", 2, fittedMeter, false, true },
        { "correlation meter", 2, correlationMeter, false, false },
        // The graphs' curves rise at 1000 dB a second (at once) and fall at 300.
        { "composite graph (ballistics)", 2, [] { return graph<CCompositeGraph> (100.0, 100.0, false); }, false, true },
        { "stereo graph (ballistics)", 2, [] { return graph<CStereoGraph> (100.0, 10.0, false); }, false, true },
        { "correlation graph (smoothing)", 2, [] { return graph<CCorrelationByFrequencyGraph> (1.0, -1.0, true); }, true, true },
        { "surround dynamic display (trails)", 6, surroundDisplay<FenwispDynamicDisplay>, true, false },
        { "surround front view (trails)", 6, surroundDisplay<SurroundElevationDisplay>, true, false },
        { "surround panel (trails)", 6, surroundDisplay<SurroundPanelDisplay>, true, false },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        Rig rig (kind.make(), kind.channels);

        // Quiet, then left alone: it settles and holds still.
        rig.shown.feed (false);
        if (rig.runUntilStill() < 0)
        {
            ADD_FAILURE() << "still asking for frames with nothing new to show";
            continue;
        }

        const auto asksWithin = [&rig] (int ticks)
        {
            for (int i = 0; i < ticks; ++i)
                if (rig.tickAsks())
                    return true;
            return false;
        };
        EXPECT_FALSE (asksWithin (30)) << "nothing new";
        rig.shown.feed (false);
        EXPECT_FALSE (asksWithin (5)) << "the quiet data it shows, again";

        // New data is found by the next tick; a display that moves by itself keeps asking while
        // it moves, then holds still.
        for (bool loud : { true, false, true })
        {
            SCOPED_TRACE (loud ? "loud" : "quiet");
            rig.shown.feed (loud);
            EXPECT_TRUE (rig.tickAsks()) << "new data";
            const int frames = rig.runUntilStill();
            EXPECT_GE (frames, 1);
            if (loud ? kind.movesAfterLoud : kind.movesAfterQuiet)
            {
                EXPECT_GT (frames, 3) << "it moves by itself";
            }
            EXPECT_FALSE (asksWithin (10)) << "nothing new after it moved";
        }

        // Hidden, it asks for nothing, whatever comes.
        rig.shown.display->setVisible (false);
        rig.runUntilStill();
        rig.shown.feed (false);
        EXPECT_FALSE (asksWithin (5)) << "hidden";
    }
}

TEST (DisplayFrames, AChangeThatCannotMoveByItselfDrawsOneFrame)
{
    // What such a frame draws stays until the next change: it asks for no second frame only to
    // find the same picture. The correlation meter's bar moves only with new windows; a level
    // meter at rest (its level and peak below what it shows) changes only by a setting here.
    const auto newBands = [] (Shown& shown, bool loud)
    {
        auto& meter = dynamic_cast<TaJuceSegmentMeter&> (*shown.display);
        auto bands = meter.getBands();
        for (auto& colour : bands.colours)
            colour = loud ? juce::Colours::orange : juce::Colours::teal;
        meter.setBands (bands);
    };
    struct Case
    {
        const char* what;
        std::function<Shown()> make;
        std::function<void (Shown&, bool loud)> change;
    };
    const Case cases[] = {
        { "correlation meter, new windows", correlationMeter, [] (Shown& shown, bool loud) { shown.feed (loud); } },
        { "grid meter at rest, new bands", gridMeter, newBands },
        { "fitted meter at rest, new bands", fittedMeter, newBands },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.make(), 2);
        rig.shown.feed (false);
        ASSERT_GE (rig.runUntilStill(), 0);

        for (bool loud : { true, false, true })
        {
            SCOPED_TRACE (loud ? "loud" : "quiet");
            c.change (rig.shown, loud);
            EXPECT_EQ (rig.runUntilStill(), 1);
        }
    }
}

namespace
{
/** A grid meter that counts the polls' walks of its segments. */
struct CountingGridMeter : public TaJuceGridMeter
{
    int looks = 0;

protected:
    Drawn lookAtSegments (TaJuceObserverTimeDomainLevel& observer) override
    {
        ++looks;
        return TaJuceGridMeter::lookAtSegments (observer);
    }
};

/** A counting grid meter in steps of 6 with its peak marker shown, its first hold set up as
    given, fed by a peak level observer of that release whose loud blocks have that amplitude. */
Shown countingGridMeter (float releaseSeconds, float amplitude, float decayRate, float holdSeconds, bool blinks)
{
    juce::ReferenceCountedObjectPtr<AgingLevel<TaJuceObserverLevelMeter>> level (new AgingLevel<TaJuceObserverLevelMeter> (0));
    level->setReleaseTime (releaseSeconds);
    auto meter = std::make_unique<CountingGridMeter>();
    meter->m_step = 6.0f;
    meter->m_showPeakMarker = true;
    meter->m_blinkOverRangePeak = blinks;
    meter->setPeakHoldBehaviour (0, decayRate, 1.0f, holdSeconds);
    meter->setObserver (level.get());
    return { std::move (meter),
             [level, amplitude] (bool loud) { level->observeAudio (block (2, 512, loud ? amplitude : 0.0f, 0.0f)); },
             [level] (int ms) { level->elapse (ms); } };
}
} // namespace

TEST (DisplayFrames, AGridMetersBlinkingMarkerIsDrawnByTheClockWithoutThePollsWalkingItsSegments)
{
    // A peak marker with over-range blinking on, held until the next peak. At rest (silence,
    // nothing above the floor) and while the marker blinks over the range after the level fell
    // (the hold held, nothing else moving), the editors' polls find every flip of the blink by
    // the clock alone: the marker's frames flip between white and its colour every 250 ms, and
    // no poll walks the segments under the meter's lock.
    Rig rig (countingGridMeter (0.3f, 2.0f, 20.0f, -1.0f, true), 2);      // loud: +6 dB over a top of 0
    auto& counting = dynamic_cast<CountingGridMeter&> (*rig.shown.display);

    // Frames while they are wanted, else ticks, for a time: the frames drawn, how many of them
    // drew the white marker, and whether white and coloured frames took turns.
    struct Run { int frames = 0, white = 0; bool alternate = true; };
    const auto runFor = [&rig] (int ms)
    {
        const TaOglGL::ScopedDispatch route (rig.recorder);
        Run run;
        bool lastWhite = false;
        for (int elapsed = 0; elapsed < ms;)
        {
            if (rig.wanted())
            {
                rig.editor.getOglComponent()->renderOpenGL();
                // (Every frame begins with the colour white; a white marker sets it once more.)
                const auto colours = rig.recorder.getCalls ({ "glColor4ub" });
                const bool white = std::count (colours.begin(), colours.end(), "glColor4ub 255 255 255 255") > 1;
                if (run.frames > 0 && white == lastWhite)
                    run.alternate = false;
                lastWhite = white;
                run.white += white ? 1 : 0;
                ++run.frames;
                rig.recorder.clear();
                rig.advance (frameStepMs);
                elapsed += frameStepMs;
            }
            else
            {
                rig.tickAsks();
                elapsed += tickStepMs;
            }
        }
        return run;
    };

    rig.shown.feed (false);
    ASSERT_GE (rig.runUntilStill(), 0);
    counting.looks = 0;
    EXPECT_EQ (runFor (1000).frames, 0) << "at rest";
    EXPECT_EQ (counting.looks, 0) << "at rest: the polls walked the segments";

    // Over the range once (drawn), then silence: the level falls below the floor within 1.5 s.
    rig.shown.feed (true);
    runFor (100);
    rig.shown.feed (false);
    runFor (1500);
    counting.looks = 0;
    const auto blinking = runFor (2000);
    EXPECT_GE (blinking.frames, 7);
    EXPECT_LE (blinking.frames, 9) << "a frame for each flip of the blink, every 250 ms";
    EXPECT_GE (blinking.white, 3);
    EXPECT_TRUE (blinking.alternate) << "the marker's frames flip between white and its colour";
    EXPECT_EQ (counting.looks, 0) << "while the marker blinks: the polls walked the segments";
}

TEST (DisplayFrames, AHeldPeakMarkerIsDrawnAgainWhenItsHoldEndsWithoutThePollsWalkingWhileItIsHeld)
{
    // A marker held 0.3 s, then falling 40 dB a second, over a level that drops at once: while
    // it is held nothing moves and no poll walks the segments; its end is found by the clock,
    // and frames follow the fall until the marker is below the floor.
    Rig rig (countingGridMeter (0.0f, 1.0f, 40.0f, 0.3f, false), 2);
    auto& counting = dynamic_cast<CountingGridMeter&> (*rig.shown.display);
    rig.shown.feed (false);
    ASSERT_GE (rig.runUntilStill(), 0);

    // The loud block's frame, then the quiet block's (the level gone, the marker held at 0 dB).
    const auto drawFrame = [&rig]
    {
        const TaOglGL::ScopedDispatch route (rig.recorder);
        rig.editor.getOglComponent()->renderOpenGL();
        rig.recorder.clear();
        rig.advance (frameStepMs);
    };
    for (bool loud : { true, false })
    {
        rig.shown.feed (loud);
        ASSERT_TRUE (rig.tickAsks());
        drawFrame();
    }
    EXPECT_FALSE (rig.wanted()) << "nothing moves while the marker is held";
    while (rig.wanted())
        drawFrame();

    counting.looks = 0;
    int ticks = 0;
    while (! rig.tickAsks())
        ++ticks;
    EXPECT_EQ (counting.looks, 0) << "the polls walked the segments while the marker was held";
    EXPECT_GE (ticks * tickStepMs, 200) << "asked before the hold's end";
    EXPECT_LE (ticks * tickStepMs, 330) << "its end was not found in time";

    // 0 dB to below the floor (-70) at 40 dB a second: frames for some 1.75 s, then nothing.
    const int frames = rig.runUntilStill();
    EXPECT_GE (frames, 10) << "the marker's fall";
    EXPECT_LE (frames, 60);
}
