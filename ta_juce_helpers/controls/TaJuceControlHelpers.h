#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Conventions that every control shares: the 1/1000 value grid, the host-dependent modifier
    keys, colour helpers and frames of image strips.
*/
namespace ta
{
/** The 1/1000 grid of discrete controls: (int) (v x 1000 + 0.5) truncated towards zero, at
    most 1000 (a NaN gives 0). */
int valueIndex (float value) noexcept;

/** The value of grid index i: min (i, 1000) / 1000. */
float valueOfIndex (int index) noexcept;

/** True when a host application file name contains "Pro Tools" or "ProTools", ignoring case. */
bool isProToolsHostName (const juce::String& fileName);

/** isProToolsHostName of the host application's file name, evaluated afresh on every call. */
bool isHostProTools();

/** Tests name the host application instead of the running program (empty: the real one).
    Message thread, while no other thread asks. */
void setHostApplicationNameForTesting (const juce::String& fileName);

/** The reset modifier: alt under Pro Tools, ctrl otherwise. */
bool isResetModifierHeld (juce::ModifierKeys mods, bool proTools) noexcept;

/** The fine-drag factor: 0.1 with ctrl under Pro Tools or shift otherwise, else 1. */
float getDragSpeedFactor (juce::ModifierKeys mods, bool proTools) noexcept;

/** c interpolated 20 % towards opaque white. */
juce::Colour lightenColour (juce::Colour c) noexcept;

/** Each of the four channels added and capped at 255. */
juce::Colour addColoursSaturated (juce::Colour a, juce::Colour b) noexcept;

/** Frame 'frame' of a vertical strip of 'frameCount' equal frames (sharing pixels): the whole
    image when frameCount is below 1, an invalid image for a null strip. */
juce::Image getImageStripFrame (const juce::Image& strip, int frame, int frameCount);
} // namespace ta
