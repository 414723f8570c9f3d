#pragma once

/** An opacity that follows a component's size: 1 at or above the full width and height, 0 at
    or below the zero width or height, linear in between, the smaller of the two. Graphs use it
    to fade their elements out as they are made small.

    A plain value of its owner (message thread). Thresholds whose full and zero values are less
    than one pixel apart make setSize do nothing.
*/
class TaComponentFadeEffect
{
public:
    /** Stores the size and recomputes both fades. */
    void setSize (int width, int height) noexcept;
    /** The smaller of the width and height fades. */
    float getFade() const noexcept;

    int m_fullWidth = 0, m_zeroWidth = 0, m_fullHeight = 0, m_zeroHeight = 0;
    int m_width = 0, m_height = 0;
    float m_widthFade = 1.0f, m_heightFade = 1.0f;
};
