// Cost of the processor's block frame per sample (512-sample stereo blocks, default
// parameters), printed beside a plain buffer copy of the same blocks in the same run.
#include "velidor/VelidorProcessor.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

double nsPerSample (Clock::duration d, long long samples)
{
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count() / (double) samples;
}
} // namespace

int main (int argc, char** argv)
{
    // The block count comes from the first argument and defaults to 200000. At 512 samples per
    // block, the default gives 102,400,000 samples per channel for each timed loop.
    const int blocks = argc > 1 ? std::atoi (argv[1]) : 200000;
    const int blockSize = 512;
    const double sampleRate = 48000.0;

    // The initialiser is declared before the processor, so it is destroyed after it. JUCE
    // therefore stays initialised for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), work (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    juce::MidiBuffer midi;

    // Warm up (first blocks size the delay lines' read positions, caches, ...).
    for (int b = 0; b < 1000; ++b)
    {
        // processBlock works in place, so each block restores the same input first. Without this
        // step, every pass would process the previous pass's output.
        work.makeCopyOf (input, true);
        processor->processBlock (work, midi);
    }

    auto t0 = Clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        work.makeCopyOf (input, true);
        processor->processBlock (work, midi);
    }
    auto t1 = Clock::now();
    // This loop repeats the same copy without processing. Subtracting its time from the first
    // loop's time leaves the cost of processBlock alone.
    for (int b = 0; b < blocks; ++b)
    {
        work.makeCopyOf (input, true);
        juce::ignoreUnused (work.getSample (0, 0));
    }
    auto t2 = Clock::now();

    // The count is per channel, so each figure is per stereo sample frame, not per individual
    // sample.
    const long long samples = (long long) blocks * blockSize;   // per channel
    const double frame = nsPerSample (t1 - t0, samples);
    const double copy = nsPerSample (t2 - t1, samples);

    std::printf ("blocks: %d x %d samples, stereo, %.0f Hz\n", blocks, blockSize, sampleRate);
    std::printf ("processBlock (incl. copy in): %8.3f ns per sample frame\n", frame);
    std::printf ("plain buffer copy:            %8.3f ns per sample frame\n", copy);
    // The percentage is ns per frame × frames per second ÷ 1e9 × 100. For example, 10 ns at 48000
    // Hz gives 10 × 48000 / 1e7 = 0.048 %.
    std::printf ("frame cost above the copy:    %8.3f ns per sample frame (%.2f%% of real time)\n",
                 frame - copy, (frame - copy) * sampleRate / 1.0e7);
    return 0;
}
