// Meters painted on one thread (software paints and frames, GL calls recorded) while their
// creator changes them and polls them on another and an audio thread feeds their observers
// (ThreadSanitizer runs the "Stress" tests): every setting is an atomic or taken under the
// meter's or the scale's lock, what a frame drew is kept in atomics, so nothing tears and every
// paint ends.

#include "MeterTestSupport.h"

#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <atomic>
#include <thread>

using namespace metertest;

TEST (MeterStress, PaintingWhileTheCreatorChangesSettingsAndAudioFeedsTheObservers)
{
    TaJuceGridMeter grid ("grid");
    TaJuceFittedMeter fitted ("fitted");
    TaJuceCorrelationMeter correlation ("correlation");
    grid.setBounds (0, 0, 20, 120);
    fitted.setBounds (0, 0, 20, 120);
    correlation.setBounds (0, 0, 100, 40);
    fitted.m_showScaleLabels = true;
    fitted.setTickRow (1, true);

    TaJuceObserverLevelMeter::Ptr level (new TaJuceObserverLevelMeter (0));
    TaJuceObserverTimeDomainCorrelation::Ptr phase (new TaJuceObserverTimeDomainCorrelation (0, 1, 128));
    grid.setObserver (level.get());
    fitted.setObserver (level.get());
    correlation.setObserver (phase.get());

    std::atomic<bool> running { true };
    std::atomic<int> paints { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 64);
        for (int n = 0; running; ++n)
        {
            for (int i = 0; i < 64; ++i)
            {
                const float s = (float) std::sin ((n * 64 + i) * 0.05) * (float) (n % 10) / 10.0f;
                block.setSample (0, i, s);
                block.setSample (1, i, n % 3 == 0 ? -s : s);
            }
            level->observeAudio (block);
            phase->observeAudio (block);
        }
    });

    std::thread painter ([&]
    {
        TaOglGLRecorder recorder;
        const TaOglGL::ScopedDispatch route (recorder);
        juce::Image image (juce::Image::RGB, 200, 160, true, juce::SoftwareImageType());
        for (int n = 0; n < 400; ++n)
        {
            juce::Graphics g (image);
            g.setOrigin (40, 20);
            grid.paint (g);
            fitted.paint (g);
            correlation.paint (g);
            grid.computeSegments();
            fitted.computeSegments();
            grid.paintOgl (0);
            fitted.paintOgl (0);
            correlation.paintOgl (0);
            recorder.clear();
            ++paints;
        }
        running = false;
    });

    // The creator: ranges (some that cannot be drawn), bands, colours, markers, scale values.
    for (int n = 0; running; ++n)
    {
        for (auto* m : { static_cast<TaJuceSegmentMeter*> (&grid), static_cast<TaJuceSegmentMeter*> (&fitted) })
        {
            m->m_bottom = n % 7 == 0 ? 0.0f : -60.0f - (float) (n % 5) * 6.0f;
            m->m_step = n % 11 == 0 ? 0.0f : 3.0f + (float) (n % 4);
            m->m_fillsFromTop = n % 2 == 0;
            m->m_showPeakMarker = n % 3 == 0;
            m->setBands (greenYellowRed());
            m->setPeakMarkerColour (juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) n)));
            m->setPeakHoldBehaviour (n % 2, 20.0f, 1.0f, 0.5f);
            if (n % 13 == 0)
                m->resetPeakHolds();
        }
        fitted.setLabelValues ({ 0, -12 - n % 12, -60 });
        fitted.setTickValues ({ 0, -6, -12, -n % 60 });
        fitted.m_valueOffset = n % 3;
        correlation.m_zoneColours[n % 5] = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) (n * 77)));
        // The editors' polls.
        grid.hasNewContent();
        fitted.hasNewContent();
        correlation.hasNewContent();
        std::this_thread::yield();
    }

    painter.join();
    audio.join();
    EXPECT_EQ (paints.load(), 400);
}
