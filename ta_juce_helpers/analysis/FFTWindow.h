#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** A reference-counted table of window coefficients (float), applied by multiplication to
    frames before a forward transform or to a designed impulse response.

    Symmetric windows of length L, x = i * 2 pi / (L - 1) for coefficient i:
      0 rectangular      1
      1 Hamming          0.53836 - 0.46164 cos x
      2 Hann             0.5 - 0.5 cos x
      3 Blackman         0.42 - 0.5 cos x + 0.08 cos 2x
      4 Blackman-Harris  0.35875 - 0.48829 cos x + 0.14128 cos 2x - 0.01168 cos 3x
    computed in double (the constants are float values widened to double) and rounded to
    float; any other type leaves every coefficient 0. A window of length 1 is its peak, the
    value at x = pi (1 for these windows).
*/
class FFTWindow : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FFTWindow>;

    enum Type { rectangular = 0, hamming = 1, hann = 2, blackman = 3, blackmanHarris = 4 };

    FFTWindow (int length, int type);
    ~FFTWindow() override = default;

    /** Recomputes the table for the current length and type. */
    void build();

    /** samples[i] = coefficient[i] * samples[i] for i < length; samples beyond are untouched.
        The caller gives at least length samples. */
    void apply (float* samples) const noexcept;

    /** The same for every channel of the buffer, through its write pointers (the buffer no
        longer counts as clear); a buffer shorter than the window is windowed only over its
        own length. */
    void apply (juce::AudioBuffer<float>& buffer) const noexcept;

    int getLength() const noexcept                  { return m_length; }
    int getType() const noexcept                    { return m_type; }
    const float* getCoefficients() const noexcept   { return m_coefficients.get(); }

private:
    void applyTo (float* samples, int count) const noexcept;

    std::unique_ptr<float[]> m_coefficients;
    int m_length = 0;
    int m_type = 0;

    JUCE_DECLARE_NON_COPYABLE (FFTWindow)
};
