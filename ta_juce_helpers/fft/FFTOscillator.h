#pragma once

/** A rotation recurrence that yields cos and sin of the successive multiples of one angle.

    Each advance multiplies the rotation by the step:
        rc' = rc * sc - rs * ss,   rs' = rc * ss + rs * sc   (both from the old values).
*/
template <typename T>
struct FFTOscillator
{
    T m_rotation[2] { T (1), T (0) };   // cos, sin of the current rotation
    T m_step[2]     { T (1), T (0) };   // cos, sin of the step angle
};
