/*
 * Converts between frequencies and piano keys on the scale that puts key 49 at 440 Hz, and names
 * keys.
 */
#include "ta_juce_helpers/analysis/graphs/FreqGraphNotes.h"

#include <cmath>
#include <cstdio>

namespace FreqGraphNotes
{
int nearestKey (float frequency) noexcept
{
    if (! (frequency > 0.0f) || ! std::isfinite (frequency))
        return -keyLimit;
    // Adding 49.5 before the truncating cast rounds to the nearest key. Example: 466 Hz gives
    // about 0.994 + 49.5 = 50.49, so key 50 (A#4).
    const float k = std::log (frequency / 440.0f) / semitoneLog + 49.5f;
    if (k >= (float) keyLimit)
        return keyLimit;
    // Clamping happens before the cast, so a huge k never has to fit an int.
    return k <= (float) -keyLimit ? -keyLimit : (int) k;
}

float nearestNoteFrequency (float frequency) noexcept
{
    if (! (frequency > 0.0f) || ! std::isfinite (frequency))
        return frequency;
    return 440.0f * std::exp ((float) (nearestKey (frequency) - 49) * semitoneLog);
}

bool noteName (char* out, size_t size, int key) noexcept
{
    static const char* const names[] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
    if (out == nullptr || size == 0)
        return false;
    if (key < 1 || key > highestKey)
    {
        out[0] = 0;
        return false;
    }

    // Names are counted from A at key 1. Example: key 40 gives index 39 % 12 = 3, "C", and octave
    // 48 / 12 = 4, so "C4", and the function returns true.
    const int index = (key - 1) % 12;
    const int octave = (key + 8) / 12;   // an octave begins at C: key 3 is B0, key 4 C1
    std::snprintf (out, size, "%s%i", names[index], octave);
    return index == 3;
}
} // namespace FreqGraphNotes
