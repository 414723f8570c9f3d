#pragma once

#include <juce_core/juce_core.h>

/*  Names that a user types for a new preset, a new category or a new name of either. Such a
    name becomes one file or folder below the user's preset folder, so it must be one plain
    name and nothing else.
*/
namespace ta
{
/** Why a typed name was refused. */
enum class PresetNameProblem
{
    none = 0,
    empty,                 // nothing but white space
    tooLong,               // more than maxPresetItemNameLength characters
    separator,             // '/', '\\' or ':'
    controlCharacter,      // a character below 32, DEL, or one of 0x80..0x9F
    dotName,               // "." or ".."
    edgeSpaceOrDot,        // a space or a dot at the start or the end
    reservedDeviceName,    // CON, PRN, AUX, NUL, COM1..9, LPT1..9 (any case, with or without extension)
    nothingLeft            // no character survives the file-name escaping
};

/** The longest name accepted, in characters. */
constexpr int maxPresetItemNameLength = 64;

/** Checks a typed name: not empty after trimming, at most 64 characters, no '/', '\\', ':' or
    control characters, not "." or "..", no leading or trailing space or dot, not a reserved
    device name, and something left after escaping. Pure. */
PresetNameProblem checkPresetItemName (const juce::String& name);

/** True when checkPresetItemName accepts the name. */
inline bool isAcceptablePresetItemName (const juce::String& name)  { return checkPresetItemName (name) == PresetNameProblem::none; }

/** A short English description of a problem, for log lines ("contains a path separator"). */
juce::String describePresetNameProblem (PresetNameProblem problem);

/** True for the device names that Windows reserves (CON, PRN, AUX, NUL, COM1..COM9,
    LPT1..LPT9), in any letter case, alone or followed by an extension ("con.txt"). */
bool isReservedDeviceName (const juce::String& name);
} // namespace ta
