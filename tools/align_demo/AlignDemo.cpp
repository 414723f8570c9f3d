// Shows the product doing its job without a host: three instances hear one drum-like noise
// source through microphones at different distances (one wired inverted), the first track's
// channel is the reference, Align is pressed, and the found delays and polarities are printed
// with a check that the three outputs then play in time and in phase.
#include "support/AlignmentRig.h"

#include <cmath>
#include <cstdio>

namespace
{
struct Track
{
    const char* name;
    int offset;     // samples after the source
    float sign;     // -1: inverted wiring
};

float source (juce::int64 t)
{
    if (t < 0)
        return 0.0f;
    juce::uint32 x = (juce::uint32) t * 2654435761u + 0x9e3779b9u;
    x ^= x >> 15; x *= 0x2c1b3c6du; x ^= x >> 12; x *= 0x297a2d39u; x ^= x >> 15;
    // Short decaying bursts, a little like drum hits.
    const float envelope = std::exp (-(float) (t % 12000) / 1500.0f);
    return ((float) x / 4294967295.0f * 2.0f - 1.0f) * 0.5f * envelope;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    const Track tracks[] = { { "Kick In", 0, 1.0f }, { "Overhead", 480, 1.0f }, { "Kick Out", 1250, -1.0f } };

    {
        tatest::AlignmentRig rig (48000.0, 512);
        rig.source = source;
        rig.head.samplePosition = 0;

        for (auto& t : tracks)
        {
            auto& v = rig.add ({ { t.offset, t.sign } });
            v.setParameterValue (VelidorParam::MyGroupID, 0.0f, false);
            v.setTrackName (t.name);
        }

        auto& first = rig[0];
        VelidorProcessor::setGroupReference (&first, 0);
        std::printf ("Three mono tracks of one source: %s (reference), %s %d samples later, %s %d samples later and inverted.\n",
                     tracks[0].name, tracks[1].name, tracks[1].offset, tracks[2].name, tracks[2].offset);
        std::printf ("Align pressed; capturing five seconds while the \"host\" plays...\n");
        first.setParameterValue (VelidorParam::CalculateAlignment, 1.0f, false);

        const bool done = rig.runUntil ([&]
        {
            return first.getCapturedSamples() > 0 && rig.allSettled();
        }, 4000);

        if (! done)
        {
            std::printf ("The alignment did not finish.\n");
            return 1;
        }

        std::printf ("\n%-10s %12s %9s\n", "track", "delay", "polarity");
        for (size_t i = 0; i < std::size (tracks); ++i)
            std::printf ("%-10s %5d samples %9s\n", rig[i].getTrackName().toRawUTF8(), rig.delayOf (i, 0),
                         rig.invertedOf (i, 0) ? "inverted" : "normal");

        // Let the crossfades (10000 samples) and polarity ramps end, then compare the outputs.
        for (int i = 0; i < 25; ++i)
            rig.cycle();
        rig.keepOutput = true;
        for (int i = 0; i < 20; ++i)
            rig.cycle();

        bool identical = true;
        for (size_t i = 1; i < rig.outputs.size(); ++i)
            identical = identical && rig.outputs[i] == rig.outputs[0];

        std::printf ("\nOutputs after alignment: %s\n", identical ? "identical sample for sample (in time and in phase)"
                                                              : "DIFFERENT");
        return identical ? 0 : 1;
    }
}
