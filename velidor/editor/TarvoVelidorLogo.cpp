/*
 * Draws the top-row logo: the marked text with its highlighted letters, plus three small dots. The
 * highlight markup and the font are set inside each frame, under the text lock. fontAssigned runs
 * only when the surface's font 3 differs from the one held.
 */
#include "velidor/editor/TarvoVelidorLogo.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "velidor/editor/VelidorTheme.h"

TarvoVelidorLogo::TarvoVelidorLogo()
    : juce::Component (juce::String()),
      TaJuceControlWithHelpers (juce::String())
{
    setSize (1, 1);
    setName ("TARVO Velidor Logo");
}

TarvoVelidorLogo::~TarvoVelidorLogo()
{
    removeFromDrawnTree (*this);
}

void TarvoVelidorLogo::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);
}

juce::Rectangle<int> TarvoVelidorLogo::dotBounds (int w, int h, int k) noexcept
{
    // Example: w = 200 and h = 20 give y = 7 and x0 = 120, which puts dots 0, 1 and 2 at x = 112,
    // 120 and 128.
    const int y = (h - 6) / 2;
    const int x0 = (w - 6) / 2 + 23;
    return { x0 + (k - 1) * 8, y, 6, 6 };
}

juce::Colour TarvoVelidorLogo::dotColour (int k)
{
    // Only the middle dot takes the accent colour; the other two are white darkened by 0.4.
    return k == 1 ? VelidorTheme::accentColour : VelidorTheme::themeWhite.darker (0.4f);
}

void TarvoVelidorLogo::paintOgl (juce::uint32)
{
    auto* surface = m_oglComponent.get();
    if (surface == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    // Markup, colours and font are this frame's own: the logo needs no set-up beyond its
    // owner, size and place. (Only the render thread writes them.)
    {
        const juce::ScopedLock lock (m_textLock);
        m_markupEnabled = true;
        setHighlightMarkup ("#", VelidorTheme::themeWhite, VelidorTheme::accentColour);
        // The font is fetched again on every frame and reassigned only when it changes.
        if (auto* font = surface->getFont (3); font != m_font)
        {
            m_font = font;
            fontAssigned();
        }
    }

    renderText (markedText, nullptr);

    for (int k = 0; k < 3; ++k)
    {
        const auto colour = dotColour (k);
        fillPie (dotBounds (getWidth(), getHeight(), k), colour, colour, 0.0f, juce::MathConstants<float>::twoPi);
    }
}
