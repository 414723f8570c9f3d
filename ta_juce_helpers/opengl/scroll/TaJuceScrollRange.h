#pragma once

/*  The arithmetic of a view that scrolls along one axis over a longer content: the range of the
    offset, the scroll bar's thumb on its track, wheel notches and pages.

    Plain constexpr integers, no JUCE types: TaJuceOglScrollArea scrolls and draws with it, and
    a product's layout header (which a test host with a JUCE of its own includes to know where
    to click) computes the same positions with it.

    Offsets run from 0 (the content's start at the view's start) to maxOffset (its end at the
    view's end); every offset handed in is clamped into that range. Pixel products are formed in
    64 bits and rounded half away from zero.
*/
struct TaJuceScrollRange
{
    int viewLength = 0;        // pixels of the view
    int contentLength = 0;     // pixels of the content
    int offset = 0;            // pixels of the content scrolled out before the view's start

    /** JUCE's wheel delta of one notch of a mouse wheel on X11 (50 / 256). */
    static constexpr double wheelDeltaPerNotch = 50.0 / 256.0;

    /** The largest offset: the content's length beyond the view, 0 when it fits. */
    constexpr int maxOffset() const noexcept
    {
        return contentLength > viewLength ? contentLength - (viewLength > 0 ? viewLength : 0) : 0;
    }

    constexpr bool canScroll() const noexcept             { return maxOffset() > 0; }

    constexpr int clamp (int o) const noexcept            { return o < 0 ? 0 : (o > maxOffset() ? maxOffset() : o); }

    /** The same view at another offset (clamped). */
    constexpr TaJuceScrollRange withOffset (int o) const noexcept
    {
        auto r = *this;
        r.offset = clamp (o);
        return r;
    }

    /** The thumb's length on a track: the track times the visible share of the content, at
        least minThumb (but never beyond the track); the whole track when nothing scrolls. */
    constexpr int thumbLength (int trackLength, int minThumb) const noexcept
    {
        if (trackLength <= 0)
            return 0;
        if (! canScroll())
            return trackLength;
        const int proportional = (int) divideRounded ((long long) trackLength * viewLength, contentLength);
        const int atLeast = proportional < minThumb ? minThumb : proportional;
        return atLeast > trackLength ? trackLength : atLeast;
    }

    /** The thumb's start on its track: the offset's share of the track's free length. */
    constexpr int thumbStart (int trackLength, int minThumb) const noexcept
    {
        const int free = trackLength - thumbLength (trackLength, minThumb);
        if (free <= 0 || ! canScroll())
            return 0;
        return (int) divideRounded ((long long) free * clamp (offset), maxOffset());
    }

    /** The offset that puts the thumb's start at `start` on its track (the inverse of
        thumbStart, clamped). */
    constexpr int offsetForThumbStart (int trackLength, int minThumb, int start) const noexcept
    {
        const int free = trackLength - thumbLength (trackLength, minThumb);
        if (free <= 0)
            return 0;
        return clamp ((int) divideRounded ((long long) start * maxOffset(), free));
    }

    /** The offset after a wheel turn: one notch (wheelDeltaPerNotch) moves the content by
        `step` pixels; turning towards the user (a negative delta) scrolls towards the end. A
        part of a notch moves at least one pixel. */
    constexpr int offsetAfterWheel (double delta, int step) const noexcept
    {
        if (delta == 0.0 || ! (delta == delta))
            return clamp (offset);
        const double pixels = -delta / wheelDeltaPerNotch * (double) step;
        const double limited = pixels > 1.0e9 ? 1.0e9 : (pixels < -1.0e9 ? -1.0e9 : pixels);
        long long move = (long long) (limited < 0.0 ? limited - 0.5 : limited + 0.5);
        if (move == 0)
            move = delta < 0.0 ? 1 : -1;
        const long long target = (long long) clamp (offset) + move;
        return clamp (target > 2000000000LL ? 2000000000 : (target < -2000000000LL ? -2000000000 : (int) target));
    }

    /** The offset after whole notches towards the end (> 0) or the start (< 0). */
    constexpr int offsetAfterNotches (int notches, int step) const noexcept
    {
        return clamp ((int) ((long long) clamp (offset) + (long long) notches * step));
    }

    /** The offset one view further towards the end (direction > 0) or the start (< 0). */
    constexpr int offsetAfterPage (int direction) const noexcept
    {
        return direction == 0 ? clamp (offset)
                              : clamp (clamp (offset) + (direction > 0 ? viewLength : -viewLength));
    }

    /** The nearest offset at which content pixels [start, start + length) are all in view (the
        start wins when they cannot all be). */
    constexpr int offsetToShow (int start, int length) const noexcept
    {
        const int o = clamp (offset);
        if (start < o || length > viewLength)
            return clamp (start);
        if (start + length > o + viewLength)
            return clamp (start + length - viewLength);
        return o;
    }

    /** True when content pixels [start, start + length) lie wholly in the view. */
    constexpr bool isInView (int start, int length) const noexcept
    {
        return start >= clamp (offset) && start + length <= clamp (offset) + viewLength;
    }

    static constexpr long long divideRounded (long long a, long long b) noexcept
    {
        if (b == 0)
            return 0;
        if (b < 0) { a = -a; b = -b; }
        return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
    }
};
