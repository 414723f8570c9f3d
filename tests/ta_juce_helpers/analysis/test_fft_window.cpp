// Analysis windows: every type's coefficients, application to samples and buffers, copies.

#include "ta_juce_helpers/analysis/FFTWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Interior values within 1e-6 (float rounding of the double sums); end values exact. */
void expectCoefficients (const FFTWindow& window, std::initializer_list<float> expected, const char* name)
{
    // The window's length must match the expected list's size before any coefficient is indexed,
    // so a short window fails here instead of reading past its end.
    ASSERT_EQ ((size_t) window.getLength(), expected.size()) << name;
    int i = 0;
    for (const float e : expected)
    {
        const float c = window.getCoefficients()[i];
        // End coefficients are compared exactly because they come from one cosine at x = 0 or 2π.
        // For Hamming that is 0.53836 - 0.46164 = 0.07672.
        if (i == 0 || i == window.getLength() - 1)
            EXPECT_EQ (c, e) << name << ", end coefficient " << i;
        else
            EXPECT_NEAR (c, e, 1e-6) << name << ", coefficient " << i;
        ++i;
    }
}
}

TEST (FFTWindow, CoefficientsOfEveryTypeForLengthFive)
{
    expectCoefficients (FFTWindow (5, FFTWindow::rectangular), { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, "rectangular");
    // For length 5, i = 1 gives x = 2π/4 = π/2 and cos = 0, so the second value is each formula's
    // constant term: Hann 0.5, Hamming 0.53836, Blackman 0.42 + 0.08·cos π = 0.34, and
    // Blackman-Harris 0.35875 - 0.14128 = 0.21747.
    expectCoefficients (FFTWindow (5, FFTWindow::hann), { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f }, "Hann");
    expectCoefficients (FFTWindow (5, FFTWindow::hamming), { 0.07672f, 0.53836f, 1.0f, 0.53836f, 0.07672f }, "Hamming");
    // Blackman's end value is the float rounding of 0.42 - 0.5 + 0.08. It is a tiny negative
    // number, not exactly zero.
    expectCoefficients (FFTWindow (5, FFTWindow::blackman), { -1.4901161e-08f, 0.34f, 1.0f, 0.34f, -1.4901161e-08f }, "Blackman");
    expectCoefficients (FFTWindow (5, FFTWindow::blackmanHarris),
                        { 5.9968792e-05f, 0.21747f, 1.0f, 0.21747f, 5.9968792e-05f }, "Blackman-Harris");
    expectCoefficients (FFTWindow (3, FFTWindow::hamming), { 0.07672f, 1.0f, 0.07672f }, "Hamming of length 3");
}

TEST (FFTWindow, LongWindowsAreSymmetricAndFollowTheirFormula)
{
    const double twoPi = 6.283185307179586;
    // The switch below takes type 0 as rectangular (its default of 1), 1 as Hamming, 2 as Hann, 3
    // as Blackman and 4 as Blackman-Harris.
    for (int type = 0; type <= 4; ++type)
    {
        const int L = 1023;
        const FFTWindow window (L, type);
        for (int i = 0; i < L; ++i)
        {
            // x runs from 0 to 2π over L - 1 = 1022 steps, so the first and last coefficients meet
            // at the same phase.
            const double x = twoPi * i / (L - 1);
            double expected = 1.0;
            switch (type)
            {
                case 1: expected = 0.53836 - 0.46164 * std::cos (x); break;
                case 2: expected = 0.5 - 0.5 * std::cos (x); break;
                case 3: expected = 0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2 * x); break;
                case 4: expected = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x); break;
                default: break;
            }
            ASSERT_NEAR (window.getCoefficients()[i], expected, 1e-6) << "type " << type << ", i " << i;
            ASSERT_NEAR (window.getCoefficients()[i], window.getCoefficients()[L - 1 - i], 1e-6);
        }
        EXPECT_EQ (window.getCoefficients()[0], window.getCoefficients()[L - 1]) << "type " << type;
        // At i = L / 2 = 511, x = 2π · 511 / 1022 = π and every cosine term adds its full weight.
        // For example, Hamming gives 0.53836 + 0.46164 = 1.
        EXPECT_NEAR (window.getCoefficients()[L / 2], 1.0f, 1e-6) << "the middle is the peak, type " << type;
    }
}

TEST (FFTWindow, UnknownTypeSilencesTheWindowedSamples)
{
    // Type 7 is none of the five types, and its coefficients are all zero.
    const FFTWindow window (8, 7);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ (window.getCoefficients()[i], 0.0f);

    float samples[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Only the window's 8 samples are multiplied. The two samples after them keep their values.
    window.apply (samples);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (samples[i], 0.0f);
    EXPECT_EQ (samples[8], 9.0f);
    EXPECT_EQ (samples[9], 10.0f);
}

TEST (FFTWindow, ApplyMultipliesTheFirstLengthSamplesOfEveryChannel)
{
    const FFTWindow window (512, FFTWindow::hann);
    juce::AudioBuffer<float> buffer (2, 1024);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            buffer.setSample (ch, i, 0.25f * (float) (ch + 1));

    window.apply (buffer);
    // JUCE marks a buffer as not cleared once a write pointer is taken, so this shows apply wrote
    // into the buffer.
    EXPECT_FALSE (buffer.hasBeenCleared());
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), window.getCoefficients()[i] * (0.25f * (float) (ch + 1)));
        for (int i = 512; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.25f * (float) (ch + 1)) << "sample beyond the window";
    }

    // A buffer shorter than the window is windowed over its own samples only.
    juce::AudioBuffer<float> shortBuffer (1, 100);
    shortBuffer.clear();
    window.apply (shortBuffer);
    // The cleared flag is reset, so apply took a write pointer on the 100-sample buffer rather
    // than skipping a buffer shorter than the window.
    EXPECT_FALSE (shortBuffer.hasBeenCleared());
}

TEST (FFTWindow, BuildRecomputesAndWindowsAreSharedByReference)
{
    FFTWindow::Ptr window (new FFTWindow (64, FFTWindow::blackman));
    const float before = window->getCoefficients()[10];
    // Rebuilding from the same length and type gives the same coefficients.
    window->build();
    EXPECT_EQ (window->getCoefficients()[10], before);
    EXPECT_EQ (window->getType(), FFTWindow::blackman);

    FFTWindow::Ptr other = window;
    EXPECT_EQ (window->getReferenceCount(), 2);
    other = nullptr;
    EXPECT_EQ (window->getReferenceCount(), 1);
}

TEST (FFTWindow, DegenerateLengths)
{
    // Length 1 of any type is the window's peak; lengths 0 and below have no coefficients.
    for (int type = 0; type <= 4; ++type)
    {
        const FFTWindow window (1, type);
        // With length 1 the formula's L - 1 is zero, yet the single coefficient must be the peak 1
        // and not NaN.
        EXPECT_NEAR (window.getCoefficients()[0], 1.0f, 1e-6) << "type " << type;
        EXPECT_FALSE (std::isnan (window.getCoefficients()[0]));
    }

    float samples[2] = { 3.0f, 4.0f };
    // Windows of length 0 and -5 leave both samples untouched.
    FFTWindow (0, FFTWindow::hann).apply (samples);
    FFTWindow (-5, FFTWindow::hann).apply (samples);
    EXPECT_EQ (samples[0], 3.0f);
    EXPECT_EQ (samples[1], 4.0f);
}
