#pragma once

/** The level mapping of the drawn magnitude graphs (composite and stereo): a magnitude v
    becomes a pixel height measured upwards from the plot bottom (composite) or outwards from
    the centre line (stereo).

    pixelOf (v) is 0 for v <= 0 (and NaN), else (ln v - offset) * scale + span clamped to
    0 .. span. The graphs take offset = top / 8.75 + 6.7 and scale = 17.5 / (top - bottom) * s,
    where s is half the plot height (composite) or the half plot's height (stereo). Pure, any
    thread.
*/
struct GraphLevelMap
{
    float scale = 0.0f;
    float offset = 0.0f;
    float span = 0.0f;

    /** The map of a level range top .. bottom (dB) over pixels, the scale being
        17.5 / (top - bottom) * pixels (pixels = half the plot height for the composite graph,
        the half plot's height for the stereo graph). A range that is not top > bottom maps
        every magnitude to 0. */
    static GraphLevelMap forRange (float top, float bottom, float pixels, float span) noexcept;

    /** A map with its scale multiplied and its offset moved (a reference's calibration). */
    GraphLevelMap calibrated (float scaleFactor, float offsetShift) const noexcept
    {
        return { scale * scaleFactor, offset + offsetShift, span };
    }

    /** 0 for v <= 0 (and NaN), else (ln v - offset) * scale + span clamped to 0 .. span. */
    static float levelToPixel (float v, float scale, float offset, float span) noexcept;
    float pixelOf (float v) const noexcept          { return levelToPixel (v, scale, offset, span); }
};
