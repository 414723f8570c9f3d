#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** The maker-and-product logo of the editor's top row: "TARVO Audio", a run of spaces and
    "Velidor" in the 14 px font, centred, the last three letters of the maker's name in the
    accent colour, and three dots in the run of spaces. */
class TarvoVelidorLogo : public TaJuceControlWithHelpers
{
public:
    TarvoVelidorLogo();
    ~TarvoVelidorLogo() override;

    void paintOgl (juce::uint32 elapsedMs) override;
    /** Only the owner link: the logo picks its font itself, on every frame. */
    void setOwner (TaOglEditorInterface* owner) override;

    /** The text with its highlight markers ('#' before each highlighted letter). */
    static constexpr const char* markedText = "TA#R#V#O Audio         Velidor";

    /** Where dot k (0, 1, 2) lies in a logo of w x h pixels: 6 x 6. */
    static juce::Rectangle<int> dotBounds (int w, int h, int k) noexcept;
    static juce::Colour dotColour (int k);

private:
    JUCE_DECLARE_NON_COPYABLE (TarvoVelidorLogo)
};
