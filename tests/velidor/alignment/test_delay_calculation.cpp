// The alignment worker: the lag/polarity answers on the cases that matter, bit-for-bit
// agreement of the fast correlation with the straightforward one, and the worker's life cycle
// (preparation only while idle, results per calculation, prompt stop).

#include <gtest/gtest.h>

#include "velidor/alignment/DelayCalculation.h"
#include "velidor/support/DelayCalculationReference.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Seeding the generator makes each seed give the same samples on every run, so a failure
    // reproduces. A negative n is clamped to zero and gives an empty vector.
    std::vector<float> gaussianNoise (int n, unsigned seed, float amplitude = 0.3f)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> g (0.0f, amplitude);
        std::vector<float> v ((size_t) std::max (0, n));
        for (auto& s : v)
            s = g (rng);
        return v;
    }

    /** N captured samples followed by W zeros, as the worker's buffers hold them. */
    std::vector<float> paddedCapture (const std::vector<float>& captured, int N, int W)
    {
        std::vector<float> v ((size_t) (N + W), 0.0f);
        // copy_n takes at most N samples, and never more than the vector holds. A shorter capture
        // leaves the rest zero: three samples with N = 5 and W = 2 give {c0, c1, c2, 0, 0, 0, 0}.
        std::copy_n (captured.begin(), std::min<size_t> (captured.size(), (size_t) N), v.begin());
        return v;
    }

    // Probes the four kernels in a fixed order and keeps those the running processor supports. The
    // loops that compare kernels therefore only cover what this machine can execute.
    std::vector<CorrelationKernel> supportedKernels()
    {
        std::vector<CorrelationKernel> kernels;
        for (auto k : { CorrelationKernel::scalar, CorrelationKernel::sse2, CorrelationKernel::avx2, CorrelationKernel::avx512 })
            if (CorrelationEngine::isKernelSupported (k))
                kernels.push_back (k);
        return kernels;
    }

    bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
    {
        // Compares raw bytes rather than values, which is stricter than ==. A NaN matches only a
        // NaN with the same bits, and 0.0 and -0.0 count as different. Checking for empty first
        // keeps memcmp away from the data pointers of empty vectors.
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
    }

    /** Index of the first value whose bits differ, or -1. */
    long firstDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        // Scans the common prefix. If that prefix matches but the sizes differ, the answer is the
        // shorter size: sizes 3 and 5 with equal first three values give 3.
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (double)) != 0)
                return (long) i;
        return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
    }

    /** The reference version's answer and both of its tables for one input. */
    struct ReferenceAnswer
    {
        CorrelationResult result;
        std::vector<double> a, b;
    };

    ReferenceAnswer referenceAnswer (const float* x, const float* y, int length, int W, float threshold)
    {
        ReferenceAnswer answer;
        // The reference function fills both tables through the pointers passed in, alongside the
        // result it returns.
        answer.result = correlateChannelReference (x, y, length, W, threshold, &answer.a, &answer.b);
        return answer;
    }

    /** Correlates with the shipped code on the given kernel and thread count and checks that
        the answer and both tables agree bit for bit with the reference version's (computed once
        per input: it is by far the slowest part, above all under the sanitizers). */
    CorrelationResult expectSameAs (const ReferenceAnswer& reference, const float* x, const float* y, int length,
                                    int W, float threshold, CorrelationKernel kernel, int threads, const std::string& what)
    {
        // The reference answer arrives already computed, so one input can be checked against every
        // kernel without recomputing it.
        const auto& expected = reference.result;
        const auto& refA = reference.a;
        const auto& refB = reference.b;

        // A fresh worker for each comparison, so no setting is left over from an earlier kernel or
        // thread count.
        DelayCalculation calc;
        calc.setWindowLength (W);
        calc.setThreshold (threshold);
        calc.setCorrelationKernel (kernel);
        calc.setNumCorrelationThreads (threads);

        CorrelationTables tables;
        // Passing a tables object asks correlateChannel to hand back both tables as well as its
        // answer, so they can be checked bit for bit.
        const auto actual = calc.correlateChannel (x, y, length, &tables);
        // Names the kernel, thread count, length and window in every failure message, so one
        // failing combination can be told apart from the others.
        const std::string where = what + " [" + CorrelationEngine::getKernelName (kernel) + ", "
                                  + std::to_string (threads) + " threads, length " + std::to_string (length)
                                  + ", W " + std::to_string (W) + "]";

        EXPECT_EQ (actual.lag, expected.lag) << where;
        EXPECT_EQ (actual.invertPolarity, expected.invertPolarity) << where;
        EXPECT_EQ (actual.found, expected.found) << where;
        // A direct correlateChannel call belongs to no job, so the result carries no owner and
        // slot 0.
        EXPECT_EQ (actual.owner, nullptr) << where;
        EXPECT_EQ (actual.channelSlot, 0) << where;
        EXPECT_TRUE (sameBits (tables.a, refA)) << where << ": table A differs first at " << firstDifference (tables.a, refA);
        EXPECT_TRUE (sameBits (tables.b, refB)) << where << ": table B differs first at " << firstDifference (tables.b, refB);
        return actual;
    }

    // Computes a fresh reference answer on every call. The random test uses it because each of its
    // inputs is correlated only once.
    CorrelationResult expectSameAsReference (const float* x, const float* y, int length, int W, float threshold,
                                             CorrelationKernel kernel, int threads, const std::string& what)
    {
        return expectSameAs (referenceAnswer (x, y, length, W, threshold), x, y, length, W, threshold, kernel, threads, what);
    }

    // Turns the address of a test-owned int into a distinct owner pointer. Distinct ints give
    // distinct pointers, which lets a result's owner field be matched to its job.
    VelidorProcessor* fakeOwner (int& tag) { return reinterpret_cast<VelidorProcessor*> (&tag); }

    juce::AudioBuffer<float> bufferOf (std::initializer_list<std::vector<float>> channels)
    {
        // The length comes from the first channel, so the list must not be empty, and every
        // channel needs at least that many samples because copyFrom reads n from each.
        const int n = (int) channels.begin()->size();
        juce::AudioBuffer<float> b ((int) channels.size(), n);
        int c = 0;
        for (const auto& ch : channels)
            b.copyFrom (c++, 0, ch.data(), n);
        return b;
    }

    /** A capture's store holding these channels (all of the first one's length). */
    std::shared_ptr<CaptureStore> storeOf (std::initializer_list<std::vector<float>> channels)
    {
        const int n = (int) channels.begin()->size();
        // The store gets the first channel's length, and std::copy writes each channel's full
        // length into it. No channel may therefore be longer than the first.
        auto store = std::make_shared<CaptureStore> ((int) channels.size(), n);
        int c = 0;
        for (const auto& ch : channels)
            std::copy (ch.begin(), ch.end(), store->getChannel (c++));
        return store;
    }

    void waitUntilFinished (DelayCalculation& calc)
    {
        // Polls every millisecond with no time limit. A calculation that never finishes hangs the
        // test instead of failing it.
        while (calc.isCalculating())
            juce::Thread::sleep (1);
    }
}

//==============================================================================
TEST (DelayCalculationWindow, IsHalfTheCaptureCappedAt3072)
{
    // Pairs of capture length and expected window. The window is half the capture rounded down,
    // capped at 3072. For example, 7 gives 3, and 6145 gives 3072 because half of it rounds down
    // to exactly the cap. Lengths of 1, 0 and -5 all give 0.
    const std::pair<int, int> cases[] = {
        { 1, 0 }, { 0, 0 }, { 7, 3 }, { 5000, 2500 }, { 6144, 3072 }, { 6145, 3072 },
        { 10000, 3072 }, { 240000, 3072 }, { -5, 0 },
    };

    for (const auto& [n, w] : cases)
        EXPECT_EQ (DelayCalculation::windowLengthFor (n), w) << "N = " << n;

    DelayCalculation calc;
    EXPECT_EQ (calc.getWindowLength(), 0);   // defined before any calculation was prepared
    EXPECT_FLOAT_EQ (calc.getThreshold(), 0.6f);
    EXPECT_EQ (calc.getThreadName(), "Delay Calculations");
}

//==============================================================================
struct EdgeCase
{
    // One scenario: how long the capture is, what threshold to use, how to build the pair, and
    // which lag, polarity, found flag and starting index are expected.
    const char* name;
    int N;                                   // captured samples
    float threshold;
    // fills channel x and reference y (N samples each)
    std::function<void (std::vector<float>& x, std::vector<float>& y)> make;
    int lag;                                 // anyLag: lag and polarity not checked
    bool invert;
    bool found;
    int start;                               // -1: not checked
};

// The smallest int serves as the marker for an unchecked lag, since no capture could produce it as
// a real lag.
constexpr int anyLag = std::numeric_limits<int>::min();

TEST (DelayCalculationCorrelation, EdgeCasesGiveTheExpectedLagPolarityAndFound)
{
    // src[j] for j in 0 .. N + 8000; channel/reference windows are cut out of it.
    const auto src = gaussianNoise (30000, 7u);
    // A second seed gives noise unrelated to src. It is used to blur the channel and to build the
    // case that must not be found.
    const auto other = gaussianNoise (30000, 8u);
    auto cut = [&] (const std::vector<float>& s, int offset, int n)
    {
        return std::vector<float> (s.begin() + offset, s.begin() + offset + n);
    };

    // The cases fix the sign convention. In "100 samples later", x = src[0..] and y = src[100..],
    // so x[i + 100] = y[i] and the lag is -100. In "100 samples ahead", x[i] = src[200 + i] = y[i
    // + 100], giving +100. With both channels silent and N = 8000, the expected start is N + W =
    // 8000 + 3072, the whole padded length.
    const EdgeCase cases[] = {
        { "identical", 8000, 0.6f, [&] (auto& x, auto& y) { y = cut (src, 0, 8000); x = y; }, 0, false, true, 0 },
        { "negated", 8000, 0.6f, [&] (auto& x, auto& y) { y = cut (src, 0, 8000); x = y; for (auto& v : x) v = -v; }, 0, true, true, 0 },
        // x[i + 100] = y[i]: the channel hears the source 100 samples after the reference
        { "100 samples later", 8000, 0.6f, [&] (auto& x, auto& y) { x = cut (src, 0, 8000); y = cut (src, 100, 8000); }, -100, false, true, 0 },
        // x[i] = y[i + 100]: the channel runs 100 samples ahead
        { "100 samples ahead", 8000, 0.6f, [&] (auto& x, auto& y) { x = cut (src, 200, 8000); y = cut (src, 100, 8000); }, 100, false, true, 0 },
        { "2900 later, with noise", 9000, 0.6f, [&] (auto& x, auto& y)
            {
                x = cut (src, 0, 9000); y = cut (src, 2900, 9000);
                // The channel keeps 0.8 of the shifted source and adds unrelated noise. The match
                // is weakened but must still clear the 0.6 threshold.
                for (size_t i = 0; i < x.size(); ++i) x[i] = 0.8f * x[i] + 0.25f * other[i];
            }, -2900, false, true, 0 },
        { "3500 ahead, inverted, with noise", 9000, 0.6f, [&] (auto& x, auto& y)
            {
                x = cut (src, 3500, 9000); y = cut (src, 0, 9000);
                // The gain of -1.3 flips the sign and is larger than one, so inversion must be
                // detected regardless of level.
                for (size_t i = 0; i < x.size(); ++i) x[i] = -1.3f * x[i] + 0.3f * other[i];
            }, 3500, true, true, 0 },
        { "common leading silence skipped", 8000, 0.6f, [&] (auto& x, auto& y)
            {
                x = cut (src, 0, 8000); y = cut (src, 50, 8000);
                std::fill (x.begin(), x.begin() + 700, 0.0f);
                // Both sides are silent for the first 700 samples, so the tables are expected to
                // start at index 700.
                std::fill (y.begin(), y.begin() + 700, 0.0f);
            }, -50, false, true, 700 },
        { "silence in the reference only", 8000, 0.6f, [&] (auto& x, auto& y)
            {
                x = cut (src, 0, 8000); y = x;
                // Only the reference has leading silence here. The expected start stays 0: only
                // silence on both sides moves it.
                std::fill (y.begin(), y.begin() + 300, 0.0f);
            }, 0, false, true, 0 },
        { "N = 5000 gives W = 2500", 5000, 0.6f, [&] (auto& x, auto& y) { x = cut (src, 40, 5000); y = cut (src, 0, 5000); }, 40, false, true, 0 },
        { "N = 10000 gives W = 3072", 10000, 0.6f, [&] (auto& x, auto& y) { x = cut (src, 0, 10000); y = cut (src, 1234, 10000); }, -1234, false, true, 0 },
        { "unrelated noise is not found", 8000, 0.6f, [&] (auto& x, auto& y) { x = cut (other, 0, 8000); y = cut (src, 0, 8000); }, anyLag, false, false, 0 },
        { "silent channel", 8000, 0.6f, [&] (auto& x, auto& y) { y = cut (src, 0, 8000); x.assign (8000, 0.0f); }, 0, false, false, 0 },
        { "silent channel, threshold 0", 8000, 0.0f, [&] (auto& x, auto& y) { y = cut (src, 0, 8000); x.assign (8000, 0.0f); }, 0, false, true, 0 },
        { "silent reference", 8000, 0.6f, [&] (auto& x, auto& y) { x = cut (src, 0, 8000); y.assign (8000, 0.0f); }, 0, false, false, 0 },
        // Nothing to compare at all: no lag exists, so nothing can be found even at threshold 0.
        { "channel and reference silent, threshold 0", 8000, 0.0f, [&] (auto& x, auto& y) { x.assign (8000, 0.0f); y = x; }, 0, false, false, 8000 + 3072 },
        { "N = 1", 1, 0.6f, [&] (auto& x, auto& y) { x = { 0.5f }; y = { 0.5f }; }, 0, false, false, 0 },
        { "N = 1, silent channel, threshold 0", 1, 0.0f, [&] (auto& x, auto& y) { x = { 0.0f }; y = { 0.5f }; }, 0, false, true, 0 },
    };

    for (const auto& tc : cases)
    {
        std::vector<float> x, y;
        tc.make (x, y);
        ASSERT_EQ ((int) x.size(), tc.N) << tc.name;
        ASSERT_EQ ((int) y.size(), tc.N) << tc.name;

        // The same window rule the worker uses, so each case runs with the window it would get in
        // practice.
        const int W = DelayCalculation::windowLengthFor (tc.N);
        const auto px = paddedCapture (x, tc.N, W);
        const auto py = paddedCapture (y, tc.N, W);

        // Computed once per case and shared by every kernel below, because the reference version
        // is the slow part.
        const auto reference = referenceAnswer (px.data(), py.data(), tc.N + W, W, tc.threshold);

        for (auto kernel : supportedKernels())
        {
            // Every case passes 0 as the thread count, unlike the random test, which uses 1 to 8.
            const auto r = expectSameAs (reference, px.data(), py.data(), tc.N + W, W, tc.threshold, kernel, 0, tc.name);

            // For cases marked anyLag, such as unrelated noise, only the found flag is checked.
            if (tc.lag != anyLag)
            {
                EXPECT_EQ (r.lag, tc.lag) << tc.name;
                EXPECT_EQ (r.invertPolarity, tc.invert) << tc.name;
            }

            EXPECT_EQ (r.found, tc.found) << tc.name;
        }

        // The starting index is checked once, on a new worker with only its window set, and so
        // with the default kernel and threshold.
        if (tc.start >= 0)
        {
            DelayCalculation calc;
            calc.setWindowLength (W);
            CorrelationTables t;
            calc.correlateChannel (px.data(), py.data(), tc.N + W, &t);
            EXPECT_EQ (t.start, tc.start) << tc.name;
        }
    }
}

TEST (DelayCalculationCorrelation, NullInputsGiveLagZeroNotFound)
{
    DelayCalculation calc;
    calc.setWindowLength (4);
    calc.setThreshold (0.0f);
    // Only the first element is 1.0f; the other 15 are zero-initialised.
    const float data[16] = { 1.0f };

    // Either null pointer must give lag 0, normal polarity and nothing found, even at threshold 0.
    // An all-zero table at threshold 0, by contrast, does count as found.
    for (const auto& r : { calc.correlateChannel (nullptr, data, 16), calc.correlateChannel (data, nullptr, 16) })
    {
        EXPECT_EQ (r.lag, 0);
        EXPECT_FALSE (r.invertPolarity);
        EXPECT_FALSE (r.found);
    }
}

//==============================================================================
struct DecisionCase
{
    const char* name;
    std::vector<double> a, b;
    float threshold;
    int lag;
    bool invert;
    bool found;
};

TEST (DelayCalculationCorrelation, BestLagChoiceAndThresholdEdge)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // As these expectations show, table a at index i stands for lag +i and table b for lag -i. A
    // negative winner means inverted polarity, and a value equal to the threshold counts as found.
    // Exactly 0.6 as a double lies below the float threshold of about 0.600000024, so it is not
    // found. A NaN threshold makes every comparison false.
    const DecisionCase cases[] = {
        // The default threshold is the float nearest 0.6 (about 0.600000024), compared in double.
        { "0.6000001 reaches the float threshold", { 0.6000001 }, { 0.0 }, 0.6f, 0, false, true },
        { "exactly 0.6 stays under it", { 0.6 }, { 0.0 }, 0.6f, 0, false, false },
        { "the threshold itself is found", { (double) 0.6f }, { 0.0 }, 0.6f, 0, false, true },
        { "negative best found by magnitude", { 0.1, 0.2 }, { 0.0, -0.6000001 }, 0.6f, -1, true, true },
        { "ties: A before B at the same lag", { 0.2, -0.7 }, { 0.1, 0.7 }, 0.6f, 1, true, true },
        { "ties: earlier lag wins", { 0.5, 0.5 }, { 0.5, 0.5 }, 0.6f, 0, false, false },
        { "strictly greater replaces", { 0.2, 0.3 }, { 0.1, -0.30000000000000004 }, 0.0f, -1, true, true },
        { "all zero, threshold 0", { 0.0, 0.0 }, { 0.0, 0.0 }, 0.0f, 0, false, true },
        { "NaN values never win", { nan, 0.7 }, { nan, 0.0 }, 0.6f, 1, false, true },
        { "NaN threshold finds nothing", { 0.9 }, { 0.0 }, std::numeric_limits<float>::quiet_NaN(), 0, false, false },
    };

    for (const auto& tc : cases)
    {
        // The count comes from a alone, so each case keeps both tables the same length.
        const auto r = DelayCalculation::pickBestLag (tc.a.data(), tc.b.data(), (int) tc.a.size(), tc.threshold);
        EXPECT_EQ (r.lag, tc.lag) << tc.name;
        EXPECT_EQ (r.invertPolarity, tc.invert) << tc.name;
        EXPECT_EQ (r.found, tc.found) << tc.name;
    }
}

//==============================================================================
// Random inputs of many kinds: the shipped correlation must equal the reference on every one,
// with every kernel and any number of threads, tables included.
TEST (DelayCalculationCorrelation, RandomInputsMatchTheReferenceBitForBit)
{
    // A fixed seed replays the same sequence of cases on every run, so a failing case index can be
    // reproduced.
    std::mt19937 rng (20240611u);
    auto uniformInt = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
    std::normal_distribution<float> gauss (0.0f, 1.0f);

    const auto kernels = supportedKernels();
    const float thresholds[] = { 0.6f, 0.0f, 0.3f, 1.0f, 0.95f };
    // The names match the switch cases 0 to 5 in order. "silent", at index 6, falls to the default
    // branch and leaves src all zero.
    const char* families[] = { "noise", "impulses", "sine", "integer period", "silence stretches", "extremes", "silent" };
    int caseIndex = 0;

    auto makeCase = [&] (int family, int N, std::vector<float>& x, std::vector<float>& y)
    {
        const int margin = 600;
        // The 600-sample margin on each side lets a shift d in [-300, 300] stay inside src. For
        // example, i = 0 with d = -300 reads index 300, and i = N - 1 with d = 300 reads N + 899,
        // below N + 1200.
        std::vector<float> src ((size_t) (N + 2 * margin), 0.0f);

        switch (family)
        {
            case 0:
                for (auto& s : src) s = 0.4f * gauss (rng);
                break;
            case 1:
                // Between 1 and 12 single impulses of 1.0 or -0.5 on silence. Most lags then
                // correlate to exactly zero.
                for (int n = uniformInt (1, 12); n > 0; --n)
                    src[(size_t) uniformInt (0, (int) src.size() - 1)] = (rng() & 1) ? 1.0f : -0.5f;
                break;
            case 2:
            {
                // A sine of random frequency and phase. Its correlation repeats with the period,
                // so several lags come close to the best one.
                const float w = uniform (0.001f, 0.5f), ph = uniform (0.0f, 6.0f);
                for (size_t i = 0; i < src.size(); ++i) src[i] = 0.5f * std::sin (w * (float) i + ph);
                break;
            }
            case 3:
            {
                // Small integers repeating with a short period: many exactly equal correlations.
                const int period = uniformInt (1, 9);
                std::vector<float> cycle ((size_t) period);
                for (auto& c : cycle) c = (float) uniformInt (-3, 3);
                // Each sample is one of the cycle's small integers, chosen by its index modulo the
                // period.
                for (size_t i = 0; i < src.size(); ++i) src[i] = cycle[i % (size_t) period];
                break;
            }
            case 4:
                for (auto& s : src) s = 0.4f * gauss (rng);
                for (int n = uniformInt (1, 5); n > 0; --n)
                {
                    const int a = uniformInt (0, (int) src.size() - 1), len = uniformInt (1, N);
                    // Zeroes up to five stretches of random length. The end is clipped to src, so
                    // a stretch never runs past the buffer.
                    std::fill (src.begin() + a, src.begin() + std::min ((int) src.size(), a + len), 0.0f);
                }
                break;
            case 5:
            {
                // Huge values, subnormal values (1e-40f and -3e-39f lie below the smallest normal
                // float), infinity, NaN and zero. The bit-exact comparison must hold for
                // non-finite sums too.
                const float specials[] = { 1e30f, -1e30f, 1e-40f, -3e-39f, std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN(), 3.0e19f, 0.0f };
                for (auto& s : src) s = 0.4f * gauss (rng);
                for (int n = uniformInt (1, 4); n > 0; --n)
                    src[(size_t) uniformInt (0, (int) src.size() - 1)] = specials[uniformInt (0, 7)];
                break;
            }
            default:
                break;
        }

        // The shift is limited to half the margin, which keeps every index into src in range.
        const int d = uniformInt (-margin / 2, margin / 2);
        // The gain's sign is picked at random, so about half the cases need inverted polarity.
        const float gain = (rng() & 1) ? uniform (0.2f, 2.0f) : -uniform (0.2f, 2.0f);
        const float noiseLevel = (rng() % 3 == 0) ? 0.0f : uniform (0.0f, 0.5f);
        // About one case in eight copies y into x exactly, ignoring the shift and the gain.
        const bool sameSignal = rng() % 8 == 0;

        y.assign ((size_t) N, 0.0f);
        x.assign ((size_t) N, 0.0f);

        for (int i = 0; i < N; ++i)
        {
            y[(size_t) i] = src[(size_t) (i + margin)];
            const float clean = sameSignal ? y[(size_t) i] : gain * src[(size_t) (i + margin + d)];
            // Extra noise goes only into the plain noise and silence-stretch families. Family 6
            // makes the channel silent.
            x[(size_t) i] = family == 6 ? 0.0f : clean + (family == 0 || family == 4 ? noiseLevel * gauss (rng) : 0.0f);
        }

        // The silent family makes the reference silent as well, so nothing at all is left to
        // compare.
        if (family == 6)
            y.assign ((size_t) N, 0.0f);

        // Leading silence on one side, the other, or both.
        if (rng() % 3 == 0)
        {
            // The same lead length is applied independently to each side. Either, both or neither
            // side may be silenced.
            const int lead = uniformInt (0, N);
            if (rng() & 1) std::fill (x.begin(), x.begin() + lead, 0.0f);
            if (rng() & 1) std::fill (y.begin(), y.begin() + lead, 0.0f);
        }
    };

    auto runCase = [&] (int N, bool usualWindow)
    {
        // Family and kernel both cycle with the case index. Every seven consecutive cases cover
        // all families, and the kernels are used in turn.
        const int family = caseIndex % 7;
        std::vector<float> x, y;
        makeCase (family, N, x, y);

        // Mostly the window the timer would choose; sometimes any window, even one longer
        // than the buffers.
        const int W = usualWindow ? DelayCalculation::windowLengthFor (N) : uniformInt (0, N + 20);
        // The window chosen just above may be longer than the capture itself, up to N + 20. The
        // padding still adds W zeros, so the buffers are N + W long.
        const auto px = paddedCapture (x, N, W);
        const auto py = paddedCapture (y, N, W);
        const float threshold = thresholds[uniformInt (0, 4)];
        const auto kernel = kernels[(size_t) caseIndex % kernels.size()];
        // Thread counts from 1 to 8 check that splitting the lags across workers changes no bits.
        const int threads = uniformInt (1, 8);

        expectSameAsReference (px.data(), py.data(), N + W, W, threshold, kernel, threads,
                               std::string ("case ") + std::to_string (caseIndex) + " (" + families[family] + ")");
        ++caseIndex;
    };

    // 700 short cases, every fourth with an arbitrary window, followed by 14 long ones. Both loops
    // stop at the first failure rather than piling up messages.
    for (int i = 0; i < 700 && ! testing::Test::HasFailure(); ++i)
        runCase (uniformInt (1, 2200), i % 4 != 3);

    // Captures long enough for several full blocks of lags on every thread.
    for (int i = 0; i < 14 && ! testing::Test::HasFailure(); ++i)
        runCase (uniformInt (6000, 9000), true);
}

//==============================================================================
TEST (DelayCalculationWorker, JobsOfReadyGroupsGiveOneResultPerChannelInOrder)
{
    const int N = 6000;
    const int W = DelayCalculation::windowLengthFor (N);
    const auto src = gaussianNoise (N + 400, 3u);
    const std::vector<float> ref (src.begin() + 100, src.begin() + 100 + N);
    // later = src[0..] and ref = src[100..], so later[i + 100] = ref[i]: a lag of -100. ahead =
    // src[250..] gives ahead[i] = ref[i + 150]: a lag of +150.
    const std::vector<float> later (src.begin(), src.begin() + N);          // 100 samples after
    std::vector<float> negated (ref);
    for (auto& v : negated) v = -v;
    const std::vector<float> ahead (src.begin() + 250, src.begin() + 250 + N);  // 150 ahead

    // Each int's address tags one job, so results can be matched to the jobs they came from.
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    DelayCalculation calc;
    ASSERT_TRUE (calc.clearGroupReady());
    ASSERT_TRUE (calc.setGroupReady (2, true));
    ASSERT_TRUE (calc.setWindowLength (W));
    ASSERT_TRUE (calc.setReference (bufferOf ({ ref }), 0, N));
    ASSERT_TRUE (calc.clearJobs());
    // Of these five jobs, the ones in group 5 (not ready) and group -1 produce no results. That
    // leaves four channels: one from a, two from b and one from e.
    ASSERT_TRUE (calc.addJob (2, bufferOf ({ ref }), N, fakeOwner (a)));               // the reference's own job
    ASSERT_TRUE (calc.addJob (2, bufferOf ({ later, negated }), N, fakeOwner (b)));    // stereo
    ASSERT_TRUE (calc.addJob (5, bufferOf ({ ahead }), N, fakeOwner (c)));             // group not ready
    ASSERT_TRUE (calc.addJob (-1, bufferOf ({ ahead }), N, fakeOwner (d)));            // no group
    ASSERT_TRUE (calc.addJob (2, bufferOf ({ ahead }), N, fakeOwner (e)));

    // Group ids 16 and -1 are refused, while group 2 was accepted above.
    EXPECT_FALSE (calc.setGroupReady (16, true));
    EXPECT_FALSE (calc.setGroupReady (-1, true));
    // The reference and each job's audio are stored padded to N + W. A stereo job keeps both of
    // its channels.
    EXPECT_EQ (calc.getReferenceBuffer().getNumSamples(), N + W);
    EXPECT_EQ (calc.getJobs().getReference (1).audio.getNumChannels(), 2);
    EXPECT_EQ (calc.getJobs().getReference (1).audio.getNumSamples(), N + W);

    ASSERT_TRUE (calc.startCalculation());
    waitUntilFinished (calc);

    EXPECT_FALSE (calc.wasStopped());
    const auto results = calc.takeResults();
    ASSERT_EQ (results.size(), 4);

    // The expected slot numbers: the mono jobs give slot 0, while the stereo job's two channels
    // give slots 1 and 2.
    struct Expected { VelidorProcessor* owner; juce::int64 slot; int lag; bool invert; };
    const Expected expected[] = {
        { fakeOwner (a), 0, 0, false },
        { fakeOwner (b), 1, -100, false },
        { fakeOwner (b), 2, 0, true },
        { fakeOwner (e), 0, 150, false },
    };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (results[i].owner, expected[i].owner) << i;
        EXPECT_EQ (results[i].channelSlot, expected[i].slot) << i;
        EXPECT_EQ (results[i].lag, expected[i].lag) << i;
        EXPECT_EQ (results[i].invertPolarity, expected[i].invert) << i;
        EXPECT_TRUE (results[i].found) << i;
    }

    // The results belong to that calculation: taken once, then gone.
    EXPECT_TRUE (calc.takeResults().isEmpty());

    // A new calculation starts from an empty list even when the old one was never taken.
    ASSERT_TRUE (calc.startCalculation());
    // Starting twice without taking results in between must not leave eight results. Each start
    // clears the list.
    waitUntilFinished (calc);
    ASSERT_TRUE (calc.startCalculation());
    waitUntilFinished (calc);
    EXPECT_EQ (calc.takeResults().size(), 4);
}

TEST (DelayCalculationWorker, JobsPadCapturesAndReadNothingPastThem)
{
    // Every sample, 1 + i + 1000 c, is distinct and nonzero. Any read past the 100 captured
    // samples would therefore show up as a nonzero value where zero is expected.
    juce::AudioBuffer<float> capture (2, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            capture.setSample (c, i, (float) (1 + i + 1000 * c));

    int owner = 0;
    DelayCalculation calc;
    ASSERT_TRUE (calc.setWindowLength (10));
    // Asks for 120 samples from a 100-sample capture. The job becomes 120 + 10 = 130 samples, with
    // zeros from index 100 on.
    ASSERT_TRUE (calc.addJob (3, capture, 120, fakeOwner (owner)));   // asks for more than was captured
    // Takes the first 60 samples of channel 1, which hold 1001 + i, and pads them to 60 + 10 = 70.
    ASSERT_TRUE (calc.setReference (capture, 1, 60));

    const auto& job = calc.getJobs().getReference (0);
    EXPECT_EQ (job.groupId, 3);
    EXPECT_EQ (job.owner, fakeOwner (owner));
    ASSERT_EQ (job.audio.getNumSamples(), 130);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 130; ++i)
            EXPECT_EQ (job.audio.getSample (c, i), i < 100 ? (float) (1 + i + 1000 * c) : 0.0f) << c << "/" << i;

    const auto& ref = calc.getReferenceBuffer();
    ASSERT_EQ (ref.getNumChannels(), 1);
    ASSERT_EQ (ref.getNumSamples(), 70);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ (ref.getSample (0, i), i < 60 ? (float) (1001 + i) : 0.0f) << i;

    // A negative length is refused.
    EXPECT_FALSE (calc.addJob (3, capture, -1, nullptr));
}

// Captures handed over as leases: nothing is copied until the worker starts, the worker's
// answers are those of copied captures, every lease ends with the calculation's start of work,
// and the worker's copies are kept for the next calculation to copy into.
TEST (DelayCalculationWorker, LeasedCapturesAreCopiedByTheWorker)
{
    const int N = 6000;
    const int W = DelayCalculation::windowLengthFor (N);
    const auto src = gaussianNoise (N + 400, 3u);
    const std::vector<float> ref (src.begin() + 100, src.begin() + 100 + N);
    const std::vector<float> later (src.begin(), src.begin() + N);
    std::vector<float> negated (ref);
    for (auto& v : negated) v = -v;

    // The reference store is leased twice, once as reference and once as a job. Each store counts
    // as having readers until its leases end.
    auto refStore = storeOf ({ ref });
    auto stereoStore = storeOf ({ later, negated });
    auto otherGroup = storeOf ({ later });
    int a = 0, b = 0, c = 0;

    DelayCalculation calc;
    ASSERT_TRUE (calc.setGroupReady (2, true));
    ASSERT_TRUE (calc.setWindowLength (W));
    ASSERT_TRUE (calc.setReference (CaptureStore::Lease (refStore), 0, N));
    ASSERT_TRUE (calc.addJob (2, CaptureStore::Lease (refStore), N, fakeOwner (a)));
    // Hands over ten samples less than were stored. The copy must stop at N - 10 and pad from
    // there.
    ASSERT_TRUE (calc.addJob (2, CaptureStore::Lease (stereoStore), N - 10, fakeOwner (b)));   // less than was stored
    ASSERT_TRUE (calc.addJob (5, CaptureStore::Lease (otherGroup), N, fakeOwner (c)));        // group not ready

    // Handed over, not copied.
    EXPECT_EQ (calc.getReferenceBuffer().getNumChannels(), 0);
    // Before the start, a leased job's audio has no channels, because nothing has been copied yet.
    EXPECT_EQ (calc.getJobs().getReference (1).audio.getNumChannels(), 0);
    for (auto* store : { refStore.get(), stereoStore.get(), otherGroup.get() })
        EXPECT_TRUE (store->hasReaders());

    // A reference channel the capture does not have is refused at once.
    EXPECT_FALSE (DelayCalculation().setReference (CaptureStore::Lease (refStore), 1, N));

    // Starting and finishing the calculation must end every lease, including the lease of the
    // group-5 job whose channels give no result.
    ASSERT_TRUE (calc.startCalculation());
    waitUntilFinished (calc);
    for (auto* store : { refStore.get(), stereoStore.get(), otherGroup.get() })
        EXPECT_FALSE (store->hasReaders());

    const auto results = calc.takeResults();
    ASSERT_EQ (results.size(), 3);
    struct Expected { VelidorProcessor* owner; juce::int64 slot; int lag; bool invert; };
    const Expected expected[] = {
        { fakeOwner (a), 0, 0, false },
        { fakeOwner (b), 1, -100, false },
        { fakeOwner (b), 2, 0, true },
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (results[i].owner, expected[i].owner) << i;
        EXPECT_EQ (results[i].channelSlot, expected[i].slot) << i;
        EXPECT_EQ (results[i].lag, expected[i].lag) << i;
        EXPECT_EQ (results[i].invertPolarity, expected[i].invert) << i;
        EXPECT_TRUE (results[i].found) << i;
    }

    // The copies stay, padded, and the next calculation copies into them.
    std::set<const float*> copies;
    for (int i = 0; i < 2; ++i)
    {
        const auto& audio = calc.getJobs().getReference (i).audio;
        // The copied length is the handed-over length, not the stored length. The padding
        // therefore begins at N - 10 for the stereo job.
        const int handedOver = i == 0 ? N : N - 10;
        ASSERT_EQ (audio.getNumSamples(), handedOver + W);
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            // The last handed-over sample is Gaussian noise, so it is nonzero, while the very next
            // sample is padding.
            EXPECT_NE (audio.getSample (c, handedOver - 1), 0.0f);
            EXPECT_EQ (audio.getSample (c, handedOver), 0.0f);   // the padding starts there
            EXPECT_EQ (audio.getSample (c, handedOver + W - 1), 0.0f);
        }
        // The addresses of the first channels are recorded here so the next calculation can be
        // checked for reusing the same buffers.
        copies.insert (audio.getReadPointer (0));
    }
    EXPECT_EQ (calc.getJobs().getReference (0).audio.getSample (0, 10), ref[10]);
    EXPECT_EQ (calc.getJobs().getReference (1).audio.getSample (1, N - 11), negated[N - 11]);

    ASSERT_TRUE (calc.clearJobs());
    ASSERT_TRUE (calc.setReference (CaptureStore::Lease (refStore), 0, N));
    ASSERT_TRUE (calc.addJob (2, CaptureStore::Lease (refStore), N, fakeOwner (a)));
    ASSERT_TRUE (calc.addJob (2, CaptureStore::Lease (stereoStore), N - 10, fakeOwner (b)));
    ASSERT_TRUE (calc.startCalculation());
    waitUntilFinished (calc);
    EXPECT_EQ (calc.takeResults().size(), 3);
    std::set<const float*> again;
    for (int i = 0; i < 2; ++i)
        again.insert (calc.getJobs().getReference (i).audio.getReadPointer (0));
    // The same addresses after a second calculation show that the copies were made into the
    // buffers kept from the first one.
    EXPECT_EQ (again, copies);
}

TEST (DelayCalculationWorker, MissingReferenceChannelFindsNothing)
{
    const int N = 2000;
    const auto noise = gaussianNoise (N, 11u);
    const auto mono = bufferOf ({ noise });
    int owner = 0;

    DelayCalculation calc;
    // Threshold 0 makes anything with an answer count as found. The missing reference must still
    // give lag 0 with nothing found.
    calc.setThreshold (0.0f);
    calc.setGroupReady (0, true);
    calc.setWindowLength (DelayCalculation::windowLengthFor (N));
    // The refused call leaves no reference channel, yet the job still yields one result.
    EXPECT_FALSE (calc.setReference (mono, 1, N));   // the instance has no channel 1
    calc.addJob (0, mono, N, fakeOwner (owner));

    ASSERT_TRUE (calc.startCalculation());
    waitUntilFinished (calc);
    const auto results = calc.takeResults();
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0].lag, 0);
    EXPECT_FALSE (results[0].found);
    EXPECT_EQ (results[0].owner, fakeOwner (owner));
}

//==============================================================================
// A calculation big enough to run for many seconds on one thread with the plain kernel, so
// that it is certainly still running while the test looks at it.
class LongCalculation : public testing::Test
{
protected:
    // With N = 480000, the window is capped at 3072.
    static constexpr int N = 480000;

    void prepare (DelayCalculation& calc)
    {
        const auto noise = gaussianNoise (N, 5u);
        // Both channels hold the same noise. Every job is therefore stereo and doubles the work.
        const auto capture = bufferOf ({ noise, noise });

        // The exact method and the plain kernel on one thread: many seconds of work, so the
        // calculation is certainly still running while the test looks at it, also on a loaded
        // two-core machine (the screened method could finish within the test's first glance).
        calc.setCorrelationMethod (CorrelationMethod::exact);
        // The plain kernel on a single thread is the slowest combination, which keeps the
        // calculation running while the test inspects it.
        calc.setCorrelationKernel (CorrelationKernel::scalar);
        calc.setNumCorrelationThreads (1);
        calc.setGroupReady (0, true);
        calc.setWindowLength (DelayCalculation::windowLengthFor (N));
        calc.setReference (capture, 0, N);

        // Eight stereo jobs, each with a distinct owner tag from the owners array.
        for (int i = 0; i < 8; ++i)
            calc.addJob (0, capture, N, fakeOwner (owners[i]));
    }

    // Each element's address is a distinct fake owner.
    int owners[8] = {};
};

TEST_F (LongCalculation, InputsCannotChangeWhileRunning)
{
    DelayCalculation calc;
    prepare (calc);
    const auto capture = bufferOf ({ gaussianNoise (100, 1u) });

    ASSERT_TRUE (calc.startCalculation());
    // Gives the worker thread time to begin before the test checks that it is running.
    juce::Thread::sleep (20);
    ASSERT_TRUE (calc.isCalculating());

    // While a calculation runs, every call that would change its inputs or settings returns false
    // and changes nothing, as the checks below confirm.
    EXPECT_FALSE (calc.startCalculation());
    EXPECT_FALSE (calc.clearGroupReady());
    EXPECT_FALSE (calc.setGroupReady (1, true));
    EXPECT_FALSE (calc.setWindowLength (5));
    EXPECT_FALSE (calc.setReference (capture, 0, 100));
    EXPECT_FALSE (calc.clearJobs());
    EXPECT_FALSE (calc.addJob (0, capture, 100, nullptr));
    EXPECT_FALSE (calc.addJob (AlignmentJob()));
    EXPECT_FALSE (calc.setNumCorrelationThreads (2));
    EXPECT_FALSE (calc.setCorrelationKernel (CorrelationKernel::sse2));
    EXPECT_FALSE (calc.setCorrelationMethod (CorrelationMethod::screened));
    EXPECT_EQ (calc.getCorrelationMethod(), CorrelationMethod::exact);
    // While a calculation is running, its results cannot be taken.
    EXPECT_TRUE (calc.takeResults().isEmpty());

    EXPECT_TRUE (calc.isGroupReady (0));
    EXPECT_FALSE (calc.isGroupReady (1));
    EXPECT_EQ (calc.getWindowLength(), 3072);
    EXPECT_EQ (calc.getJobs().size(), 8);
    EXPECT_EQ (calc.getReferenceBuffer().getNumSamples(), N + 3072);

    // The threshold is a setting: it is kept for the next calculation.
    calc.setThreshold (0.8f);
    // Unlike the other inputs, the threshold can be changed while a calculation runs.
    EXPECT_FLOAT_EQ (calc.getThreshold(), 0.8f);

    // Stops the calculation before the worker goes out of scope.
    calc.stopCalculation();
}

TEST_F (LongCalculation, StopRequestEndsPromptlyWithoutResults)
{
    DelayCalculation calc;
    prepare (calc);

    ASSERT_TRUE (calc.startCalculation());
    // Waits 50 ms so the stop arrives in the middle of the work, not before it starts.
    juce::Thread::sleep (50);
    ASSERT_TRUE (calc.isCalculating());

    const auto start = std::chrono::steady_clock::now();
    calc.stopCalculation();
    // Measures how long stopCalculation blocks. The limit is well below the calculation's full
    // length.
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    // The whole calculation takes many seconds; a stop is honoured within one block of lags.
    EXPECT_LT (seconds, 3.0);
    EXPECT_FALSE (calc.isCalculating());
    // A stopped calculation reports that it was stopped and keeps no partial results.
    EXPECT_TRUE (calc.wasStopped());
    EXPECT_TRUE (calc.takeResults().isEmpty());

    // The worker can be prepared and started again afterwards.
    const int n = 3000;
    // A small calculation on the same worker afterwards must start, finish unstopped and give one
    // found result.
    const auto noise = gaussianNoise (n, 9u);
    const auto small = bufferOf ({ noise });
    ASSERT_TRUE (calc.clearJobs());
    ASSERT_TRUE (calc.setWindowLength (DelayCalculation::windowLengthFor (n)));
    ASSERT_TRUE (calc.setReference (small, 0, n));
    ASSERT_TRUE (calc.addJob (0, small, n, fakeOwner (owners[0])));
    ASSERT_TRUE (calc.startCalculation());
    waitUntilFinished (calc);
    EXPECT_FALSE (calc.wasStopped());
    const auto results = calc.takeResults();
    ASSERT_EQ (results.size(), 1);
    EXPECT_TRUE (results[0].found);
}

// A stopped calculation ends every lease, whether or not its worker had copied the capture yet.
TEST_F (LongCalculation, StoppingEndsTheLeases)
{
    // Stops either straight after the start or only once the worker has copied the leased capture.
    // Both paths must end the lease.
    for (bool stopAtOnce : { true, false })
    {
        SCOPED_TRACE (stopAtOnce ? "stopped at once" : "stopped after the copy");
        DelayCalculation calc;
        prepare (calc);
        auto store = storeOf ({ gaussianNoise (N, 8u) });
        // A ninth job, leased rather than copied, joins the eight that prepare added.
        ASSERT_TRUE (calc.addJob (0, CaptureStore::Lease (store), N, fakeOwner (owners[0])));
        ASSERT_TRUE (store->hasReaders());

        ASSERT_TRUE (calc.startCalculation());
        if (! stopAtOnce)
        {
            // Yields until the lease ends, which means the worker has copied the capture. The
            // 60-second limit keeps a stuck worker from hanging the test.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            while (store->hasReaders() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            ASSERT_FALSE (store->hasReaders());
            // The copy is done but the calculation is still running, so the stop below interrupts
            // real work.
            ASSERT_TRUE (calc.isCalculating());
        }

        calc.stopCalculation();
        EXPECT_TRUE (calc.wasStopped());
        // Whichever path was taken, no lease outlives the stop.
        EXPECT_FALSE (store->hasReaders());
    }
}

TEST_F (LongCalculation, DestroyingTheWorkerMidCalculationReturnsPromptly)
{
    auto calc = std::make_unique<DelayCalculation>();
    prepare (*calc);
    // Four threads instead of one. The prompt return then also covers a calculation split across
    // workers.
    calc->setNumCorrelationThreads (4);

    ASSERT_TRUE (calc->startCalculation());
    juce::Thread::sleep (50);
    ASSERT_TRUE (calc->isCalculating());

    const auto start = std::chrono::steady_clock::now();
    // Destroying a worker that is still calculating must stop the work and return within the same
    // three-second limit as an explicit stop.
    calc.reset();
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (seconds, 3.0);
}
