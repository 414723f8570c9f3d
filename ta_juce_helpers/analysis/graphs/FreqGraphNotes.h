#pragma once

#include <cstddef>

/** Piano keys and note names of the frequency graphs' note scale: key 49 is A4 (440 Hz), key
    40 C4, key 1 A0; a semitone is 0.057762276 in ln (frequency) (slightly above ln 2 / 12).
    Pure functions, any thread. */
namespace FreqGraphNotes
{
constexpr float semitoneLog = 0.057762276f;
constexpr int highestKey = 300;

/** The nearest key: (int) (ln (frequency / 440) / semitoneLog + 49.5), limited to
    -keyLimit .. keyLimit (keys below 1 and above 300 have no name). Only for a positive finite
    frequency (anything else gives -keyLimit). */
int nearestKey (float frequency) noexcept;

/** The frequency of the key nearest to a positive finite frequency: 440 x exp ((key - 49) x
    semitoneLog); anything else unchanged. */
float nearestNoteFrequency (float frequency) noexcept;

constexpr int keyLimit = 100000;

/** Writes the name of key 1 .. 300 ("A0", "A#0", ..., "G#25": the name of (key - 1) mod 12
    from A, the octave floor ((key - 4) / 12) + 1) into out, at most size bytes with the
    terminating zero, and returns true when the note is C. Any other key writes the empty text
    and returns false. */
bool noteName (char* out, size_t size, int key) noexcept;
} // namespace FreqGraphNotes
