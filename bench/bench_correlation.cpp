// Correlation speed: the straightforward reference correlation against the shipped one, on
// the captures of a real alignment, with a check that both give the same answers.
//
//   bench_correlation [--quick] [--threads N] [--kernel scalar|sse2|avx2|avx512]
//
// --quick times the reference correlation on captures shortened to a sixteenth (same window)
// and extrapolates its time to the full captures by the number of lags; the shipped code is
// always timed on the full captures.

#include "velidor/alignment/DelayCalculation.h"
#include "velidor/support/DelayCalculationReference.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    struct Instance
    {
        juce::AudioBuffer<float> capture;
        std::vector<int> trueLag;          // per channel, as the correlation reports it
        std::vector<bool> inverted;
    };

    struct Scenario
    {
        const char* name;
        double sampleRate;
        int numInstances;
        int channelsPerInstance;
    };

    // A room-like capture: one coloured noise source heard by every channel with its own delay,
    // gain, polarity and a little noise of its own.
    std::vector<Instance> makeCaptures (const Scenario& sc, int numSamples, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> gauss (0.0f, 1.0f);
        std::uniform_int_distribution<int> delayDist (-1500, 1500);
        const int margin = 2000;

        std::vector<float> source ((size_t) numSamples + 2 * margin);
        float lp = 0.0f;

        for (auto& s : source)
        {
            lp = 0.7f * lp + 0.3f * gauss (rng);
            s = 0.3f * lp;
        }

        std::vector<Instance> instances ((size_t) sc.numInstances);
        bool first = true;

        for (auto& inst : instances)
        {
            inst.capture.setSize (sc.channelsPerInstance, numSamples);

            for (int c = 0; c < sc.channelsPerInstance; ++c)
            {
                const int d = first ? 0 : delayDist (rng);
                const bool inv = first ? false : (rng() & 1) != 0;
                const float gain = (inv ? -1.0f : 1.0f) * (first ? 1.0f : 0.5f + 0.5f * (float) (rng() % 100) / 100.0f);
                first = false;

                float* dst = inst.capture.getWritePointer (c);

                // channel[i] = source[i + margin - d]: the channel hears the source d samples
                // before the reference (lag +d).
                for (int i = 0; i < numSamples; ++i)
                    dst[i] = gain * source[(size_t) (i + margin + d)] + 0.05f * gauss (rng);

                inst.trueLag.push_back (d);
                inst.inverted.push_back (inv);
            }
        }

        return instances;
    }

    struct RunFigures
    {
        double shippedSeconds = 0.0;
        double shippedCpuSeconds = 0.0;
        double referenceSeconds = 0.0;
        double referenceLagsMeasured = 0.0;
        double referenceLagsFull = 0.0;
        int channels = 0;
        int mismatches = 0;
        int wrongLags = 0;
    };

    void fillCalculation (DelayCalculation& calc, const std::vector<Instance>& instances, int numSamples)
    {
        calc.clearGroupReady();
        calc.setGroupReady (0, true);
        calc.setWindowLength (DelayCalculation::windowLengthFor (numSamples));
        calc.setReference (instances.front().capture, 0, numSamples);
        calc.clearJobs();

        for (const auto& inst : instances)
            calc.addJob (0, inst.capture, numSamples, nullptr);
    }

    juce::Array<CorrelationResult> runShipped (DelayCalculation& calc)
    {
        calc.startCalculation();

        while (calc.isCalculating())
            juce::Thread::sleep (1);

        return calc.takeResults();
    }

    RunFigures runScenario (const Scenario& sc, bool quick, int threads, CorrelationKernel kernel)
    {
        RunFigures fig;
        const int N = (int) sc.sampleRate * 5;
        const auto instances = makeCaptures (sc, N, 1234u + (unsigned) sc.numInstances);

        DelayCalculation calc;
        calc.setNumCorrelationThreads (threads);
        calc.setCorrelationKernel (kernel);

        // Shipped code on the full captures, as the worker runs it.
        fillCalculation (calc, instances, N);
        auto start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        const auto results = runShipped (calc);
        fig.shippedCpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
        fig.shippedSeconds = secondsSince (start);
        fig.channels = results.size();

        int r = 0;
        for (const auto& inst : instances)
            for (size_t c = 0; c < inst.trueLag.size(); ++c, ++r)
                if (r < results.size()
                     && (results[r].lag != inst.trueLag[c] || results[r].invertPolarity != inst.inverted[c] || ! results[r].found))
                    ++fig.wrongLags;

        // Reference on the full captures, or on shortened ones in quick mode.
        const int Nref = quick ? N / 16 : N;
        const int W = DelayCalculation::windowLengthFor (Nref);
        fillCalculation (calc, instances, Nref);
        const int length = Nref + W;
        const float* y = calc.getReferenceBuffer().getReadPointer (0);

        // Padded copies of every channel, as the jobs hold them.
        std::vector<std::vector<float>> channels;
        for (const auto& inst : instances)
            for (int c = 0; c < inst.capture.getNumChannels(); ++c)
            {
                std::vector<float> v ((size_t) length, 0.0f);
                std::memcpy (v.data(), inst.capture.getReadPointer (c), sizeof (float) * (size_t) Nref);
                channels.push_back (std::move (v));
            }

        std::vector<CorrelationResult> refResults;
        std::vector<std::vector<double>> refA, refB;
        start = Clock::now();

        for (const auto& x : channels)
        {
            std::vector<double> a, b;
            refResults.push_back (correlateChannelReference (x.data(), y, length, W, calc.getThreshold(), &a, &b));
            refA.push_back (std::move (a));
            refB.push_back (std::move (b));
        }

        fig.referenceSeconds = secondsSince (start);
        fig.referenceLagsMeasured = (double) Nref;
        fig.referenceLagsFull = (double) N;

        // The shipped code on exactly the reference's inputs: results and tables bit for bit.
        const auto shippedSame = runShipped (calc);

        for (size_t i = 0; i < channels.size(); ++i)
        {
            CorrelationTables t;
            const auto res = calc.correlateChannel (channels[i].data(), y, length, &t);
            const bool same = (int) i < shippedSame.size()
                               && shippedSame[(int) i].lag == refResults[i].lag
                               && shippedSame[(int) i].invertPolarity == refResults[i].invertPolarity
                               && shippedSame[(int) i].found == refResults[i].found
                               && res.lag == refResults[i].lag
                               && t.a.size() == refA[i].size() && t.b.size() == refB[i].size()
                               && (t.a.empty() || std::memcmp (t.a.data(), refA[i].data(), t.a.size() * sizeof (double)) == 0)
                               && (t.b.empty() || std::memcmp (t.b.data(), refB[i].data(), t.b.size() * sizeof (double)) == 0);
            if (! same)
                ++fig.mismatches;
        }

        return fig;
    }
}

int main (int argc, char** argv)
{
    bool quick = false;
    int threads = 0;
    CorrelationKernel kernel = CorrelationKernel::automatic;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--quick")
            quick = true;
        else if (arg == "--threads" && i + 1 < argc)
            threads = std::atoi (argv[++i]);
        else if (arg == "--kernel" && i + 1 < argc)
        {
            const std::string k = argv[++i];
            kernel = k == "scalar" ? CorrelationKernel::scalar
                   : k == "sse2"   ? CorrelationKernel::sse2
                   : k == "avx2"   ? CorrelationKernel::avx2
                   : k == "avx512" ? CorrelationKernel::avx512
                                   : CorrelationKernel::automatic;
        }
        else
        {
            std::printf ("usage: %s [--quick] [--threads N] [--kernel scalar|sse2|avx2|avx512]\n", argv[0]);
            return 2;
        }
    }

    CorrelationEngine probe (threads);
    probe.setKernel (kernel);
    const auto usedKernel = probe.getKernel() == CorrelationKernel::automatic ? CorrelationEngine::bestSupportedKernel()
                                                                              : probe.getKernel();

    std::printf ("correlation benchmark: %d worker thread(s) (%d processor(s) available), kernel %s, mode %s\n",
                 probe.getNumThreads(), CorrelationEngine::getAvailableProcessorCount(),
                 CorrelationEngine::getKernelName (usedKernel), quick ? "quick" : "full");

    const Scenario scenarios[] = {
        { "(a) 8 mono instances, 48 kHz, N = 240000, W = 3072", 48000.0, 8, 1 },
        { "(b) 4 stereo instances, 96 kHz, N = 480000, W = 3072", 96000.0, 4, 2 },
    };

    bool allAgree = true;

    for (const auto& sc : scenarios)
    {
        const auto fig = runScenario (sc, quick, threads, kernel);
        const double scale = fig.referenceLagsFull / fig.referenceLagsMeasured;
        const double refFull = fig.referenceSeconds * scale;

        std::printf ("\n%s\n", sc.name);
        std::printf ("  shipped:   %8.3f s for %d channels (full captures, measured); %.1f cores busy on average\n",
                     fig.shippedSeconds, fig.channels, fig.shippedCpuSeconds / fig.shippedSeconds);

        if (quick)
            std::printf ("  reference: %8.3f s measured on captures of %d samples (%.0f lags each way), "
                         "%8.3f s extrapolated to the full captures\n",
                         fig.referenceSeconds, (int) fig.referenceLagsMeasured, fig.referenceLagsMeasured, refFull);
        else
            std::printf ("  reference: %8.3f s (full captures, measured)\n", fig.referenceSeconds);

        std::printf ("  speed-up:  %8.1f x\n", refFull / fig.shippedSeconds);
        std::printf ("  agreement with the reference (lag, polarity, found, both tables bit for bit): %s (%d of %d channels differ)\n",
                     fig.mismatches == 0 ? "yes" : "NO", fig.mismatches, fig.channels);
        std::printf ("  planted delays and polarities recovered: %d of %d\n", fig.channels - fig.wrongLags, fig.channels);

        allAgree = allAgree && fig.mismatches == 0 && fig.wrongLags == 0;
    }

    return allAgree ? 0 : 1;
}
