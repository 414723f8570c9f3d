/*
 * Turns a component size into a fade, each dimension linear between its zero and full threshold,
 * the smaller one winning.
 */
#include "ta_juce_helpers/analysis/graphs/TaComponentFadeEffect.h"

#include <algorithm>

void TaComponentFadeEffect::setSize (int width, int height) noexcept
{
    // Thresholds under a pixel apart would divide by zero, so size and fades stay as they were.
    if (m_fullWidth - m_zeroWidth < 1 || m_fullHeight - m_zeroHeight < 1)
        return;

    m_width = width;
    m_height = height;
    m_widthFade = 1.0f;
    m_heightFade = 1.0f;
    if (width < m_fullWidth)
        m_widthFade = std::max (0.0f, (float) (width - m_zeroWidth) / (float) (m_fullWidth - m_zeroWidth));
    if (height < m_fullHeight)
        m_heightFade = std::max (0.0f, (float) (height - m_zeroHeight) / (float) (m_fullHeight - m_zeroHeight));
}

float TaComponentFadeEffect::getFade() const noexcept
{
    return std::min (m_widthFade, m_heightFade);
}
