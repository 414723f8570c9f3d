// Cost of the spectral frame processor: milliseconds of one core per second of 48 kHz stereo
// audio, for every transform length, with overlap-add at hops of N/2 and N/4 (Hann window, a
// hook that leaves the spectrum as it is, blocks of 512), beside the bare transforms that the
// same audio needs (one forward and one inverse per channel and hop). The difference is what the
// framing, windowing, rings and overlap-add cost. Single thread. Timed in batches that hold the
// same number of frames each (whole hops of audio), taking the best batch: the least disturbed
// by other work on a shared machine.

#include "BenchTiming.h"
#include "ta_juce_helpers/analysis/spectral/SpectralFrameProcessor.h"
#include "ta_juce_helpers/fft/FFTEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blockSize = 512;

class Processor : public SpectralFrameProcessor
{
public:
    Processor (const int& n, int hop) : SpectralFrameProcessor (n), m_hop (hop) {}
    int getHopSize() const override { return m_hop; }

private:
    int m_hop;
};

class UnchangedHook : public SpectrumHook
{
public:
    void processSpectrum (FreqDataStore<ComplexType<double>>::Ptr) override {}
};
}

int main()
{
    std::printf ("Spectral frame processor, 48 kHz stereo, blocks of %d, Hann window: ms of one core per second of audio\n", blockSize);
    std::printf ("%8s %7s %14s %14s %10s %12s\n", "N", "hop", "processor", "transforms", "overhead", "real time");

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    for (int N = 256; N <= 131072; N *= 2)
    {
        for (const int divisor : { 2, 4 })
        {
            const int hop = N / divisor;
            // A batch is whole hops of audio (at least 16 blocks), so every batch runs the same
            // number of frames.
            const int batchBlocks = std::max (16, 4 * hop / blockSize);
            const double batchSeconds = batchBlocks * blockSize / sampleRate;
            const int batches = std::max (20, (int) (2.0 / batchSeconds));

            juce::AudioBuffer<float> input (channels, blockSize * 16);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (c, i, dist (rng));

            int size = N;
            Processor p (size, hop);
            UnchangedHook hook;
            p.setSpectrumHook (&hook);
            p.setWindow (new FFTWindow (N, FFTWindow::hann));
            p.prepare (channels, blockSize);

            juce::AudioBuffer<float> block (channels, blockSize);
            int b = 0;
            const auto runBlocks = [&] (int count)
            {
                for (int k = 0; k < count; ++k, ++b)
                {
                    for (int c = 0; c < channels; ++c)
                        block.copyFrom (c, 0, input, c, (b % 16) * blockSize, blockSize);
                    p.processBlockOverlapAdd (block);
                }
            };
            runBlocks (batchBlocks + (N + hop) / blockSize + 1);   // past the first frames, aligned again below
            runBlocks ((int) ((batchBlocks - b % batchBlocks) % batchBlocks));
            const double processorMs = bench::bestOf<std::milli> (batches, [&] { runBlocks (batchBlocks); }) / batchSeconds;

            // The same number of transform pairs, bare.
            const long pairs = (long) channels * (long) batchBlocks * blockSize / hop;
            std::vector<double> signal ((size_t) N), scratch ((size_t) N);
            std::vector<ComplexType<double>> spectrum ((size_t) N / 2 + 1);
            for (auto& s : signal)
                s = dist (rng);
            const double transformMs = bench::bestOf<std::milli> (batches, [&]
            {
                for (long k = 0; k < pairs; ++k)
                {
                    FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
                    FFTEngine::spectrumToReal (N, spectrum.data(), signal.data(), scratch.data());
                }
            }) / batchSeconds;

            std::printf ("%8d %7d %11.3f ms %11.3f ms %9.2fx %11.2f%%\n", N, hop, processorMs, transformMs,
                         processorMs / transformMs, processorMs / 10.0);
        }
    }
    return 0;
}
