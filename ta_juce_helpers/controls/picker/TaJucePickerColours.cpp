/*
 * Maps colour-parameter values to palette colours and draws the buttons of a colour-filter style
 * picker. drawFilterStyleButton reads the style from the button's on-value index. It then fills
 * the button grey with "off", fills it with the bands that computeFilterStyleBands lists, or draws
 * a pulsing frame. Last, it adds a white outline when the button is selected or hovered.
 * computeFilterStyleBands needs no button or GL state.
 */
#include "ta_juce_helpers/controls/picker/TaJucePickerColours.h"

#include "ta_juce_helpers/analysis/base/TaJucePalette.h"
#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"

using namespace juce::gl;

namespace ta
{
juce::Colour colourPickerValueColour (float value) noexcept
{
    const int index = ta::valueIndex (value);
    // The step is the index mod 36 and the scale is the index / 36: index 40 gives step 4 of scale
    // 1, and index 35 gives step 35 of scale 0.
    return getPaletteStepColour (index % 36, index / 36);
}

std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> computeFilterStyleBands (int style, int w, int h)
{
    std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> bands;
    const juce::Rectangle<int> bounds (0, 0, w, h);
    // An empty size returns no bands, which also keeps the divisions by extent and h below away
    // from zero.
    if (w < 1 || h < 1)
        return bands;

    const auto colourBands = [&] (bool alongWidth, int band)
    {
        const int extent = alongWidth ? w : h;
        for (int k = 0; k * band < extent; ++k)
        {
            // Bands are laid from the far edge back, and the first one hangs past the bounds until
            // clipped: w = 12 with band 5 starts bands at 11, 6 and 1, and the first, 11..16,
            // clips to one pixel wide.
            const int start = extent - 1 - k * band;
            const auto area = alongWidth ? juce::Rectangle<int> (start, 0, band, h) : juce::Rectangle<int> (0, start, w, band);
            // The palette position grows with the distance from the far edge: for w = 12 and band
            // 5 it is 0, 5/12 and 10/12.
            bands.emplace_back (area.getIntersection (bounds), getPaletteColour ((float) (k * band) / (float) extent, 7));
        }
    };
    const auto brightnessBands = [&] (int band)
    {
        // Brightness falls from 1 at the top band toward 1/h at the bottom: h = 30 with band 3
        // gives 1.0 at y 0 and 0.1 at y 27.
        for (int k = 0; k * band < h; ++k)
            bands.emplace_back (juce::Rectangle<int> (0, k * band, w, band).getIntersection (bounds),
                                juce::Colours::white.withBrightness ((float) (h - k * band) / (float) h));
    };

    switch (style)
    {
        case 1: colourBands (true, 1);  break;
        case 2: colourBands (false, 1); break;
        case 3: colourBands (true, 5);  break;
        case 4: colourBands (false, 2); break;
        case 5: brightnessBands (1);    break;
        case 6: brightnessBands (3);    break;
        default: break;
    }
    return bands;
}

void drawFilterStyleButton (TaJuceButton& b)
{
    const int w = b.getWidth(), h = b.getHeight();
    if (w < 1 || h < 1)
        return;

    const int style = b.onValueIndex.load();
    // Every branch below draws flat colours, so texturing is off.
    b.setCapability (GL_TEXTURE_2D, false);
    if (style == 0)
    {
        // The on state is limited to 0..3 before it indexes m_textColours.
        const int state = juce::jlimit (0, 3, b.isOn());
        b.fillRectColour ({ 0, 0, w, h }, juce::Colours::grey);
        const auto colour = b.m_textColours[state].load().withAlpha (b.getCurrentAlpha());
        b.drawText ("off", { 0, 0, w, h }, &colour);
    }
    else if (style >= 1 && style <= 6)
    {
        for (const auto& band : computeFilterStyleBands (style, w, h))
            b.fillRectColour (band.first, band.second);
    }
    else
    {
        b.drawPulsingFrame();
    }

    // Selected means the button's current value maps to the same index as its own style.
    const bool selected = ta::valueIndex (b.getValue()) == style;
    if (selected || b.m_hovering.load())
    {
        // Texturing is turned off again before the outlines, whichever branch drew the body.
        b.setCapability (GL_TEXTURE_2D, false);
        b.setColour (selected ? juce::Colours::white : juce::Colours::white.withBrightness (0.5f));
        // The two outlines, one and two pixels outside the bounds, make a two-pixel frame around
        // the fill.
        b.drawRectOutline ({ -1, -1, w + 2, h + 2 });
        b.drawRectOutline ({ -2, -2, w + 4, h + 4 });
    }
}
} // namespace ta
