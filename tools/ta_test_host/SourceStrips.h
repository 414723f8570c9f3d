#pragma once

// Stereo instances that all hear one source, each channel (a strip of the alignment editor) from
// a distance of its own, some wired inverted: what the checks that align many strips play, and
// the delays an alignment must find for them.

#include "PlaybackThread.h"
#include "SourceTable.h"

namespace tahost
{

namespace SourceStrips
{
/** Strip k (instance k / 2, channel k % 2) hears the source offsetOf (k) samples late; every
    seventh from the fourth is wired inverted. Strip 0, the first instance's left channel, is
    the group's reference. */
inline int offsetOf (int k)          { return (k * 173) % 1500; }
inline bool isInverted (int k)       { return k % 7 == 3; }

/** The delay that aligns strip k of a group of numStrips with the latest of them. */
inline int expectedDelay (int k, int numStrips)
{
    int latest = 0;
    for (int s = 0; s < numStrips; ++s)
        latest = juce::jmax (latest, offsetOf (s));
    return latest - offsetOf (k);
}

/** The input of stereo instances: each strip its offset of the source and its polarity. The
    source is read on the audio thread: it must outlive the audio. */
inline PlaybackThread::InputSource stereoInput (const SourceTable& source)
{
    return [&source] (int i, juce::int64 position, juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            const int k = 2 * i + c;
            const float sign = isInverted (k) ? -1.0f : 1.0f;
            for (int n = 0; n < block.getNumSamples(); ++n)
                block.setSample (c, n, sign * source.at (position + n - offsetOf (k)));
        }
    };
}
} // namespace SourceStrips

} // namespace tahost
