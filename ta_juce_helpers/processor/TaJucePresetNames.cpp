/*
 * Checks names a user types for presets and categories against rules that keep each one a single
 * plain file or folder name, and reports the first rule broken as a PresetNameProblem.
 * describePresetNameProblem turns each problem into a short text for log lines, and
 * isReservedDeviceName serves both on its own and as one of the checks.
 */
#include "ta_juce_helpers/processor/TaJucePresetNames.h"

#include "ta_juce_helpers/processor/TaJucePreset.h"

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    // C0 controls below 32, DEL (127), and the C1 controls 0x80..0x9F.
    return c < 32 || c == 127 || (c >= 0x80 && c <= 0x9f);
}
} // namespace

namespace ta
{
bool isReservedDeviceName (const juce::String& name)
{
    // The part before the first dot decides: "CON.txt" is as reserved as "CON".
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    // The stem is trimmed at its end and upper-cased first, so "con " and "Con.txt" both match.
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    // Only four-character stems qualify: "com7" gives true, while "COM0" fails the digit test and
    // "COM10" fails the length.
    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
    {
        const auto digit = stem.getLastCharacter();
        return digit >= '1' && digit <= '9';
    }

    return false;
}

PresetNameProblem checkPresetItemName (const juce::String& name)
{
    // Checks run in this order and the first one broken is reported: a 70-character name with a
    // slash reports tooLong.
    if (name.trim().isEmpty())
        return PresetNameProblem::empty;

    // length counts characters, not bytes.
    if (name.length() > maxPresetItemNameLength)
        return PresetNameProblem::tooLong;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isControlCharacter (c))
            return PresetNameProblem::controlCharacter;
        if (c == '/' || c == '\\' || c == ':')
            return PresetNameProblem::separator;
    }

    if (name == "." || name == "..")
        return PresetNameProblem::dotName;

    // Indexing is fine here because the name is not empty after the first check; "." and ".." were
    // already reported as dotName.
    const auto first = name[0];
    const auto last = name.getLastCharacter();
    if (first == ' ' || first == '.' || last == ' ' || last == '.')
        return PresetNameProblem::edgeSpaceOrDot;

    if (isReservedDeviceName (name))
        return PresetNameProblem::reservedDeviceName;

    // Escaping drops characters outside its set (accents, most punctuation): what is left
    // must still be one entry of a folder.
    if (! isSafePresetFolderEntry (escapePresetName (name)))
        return PresetNameProblem::nothingLeft;

    return PresetNameProblem::none;
}

juce::String describePresetNameProblem (PresetNameProblem problem)
{
    switch (problem)
    {
        case PresetNameProblem::none:               return "a plain name";
        case PresetNameProblem::empty:              return "is empty";
        case PresetNameProblem::tooLong:            return "is longer than " + juce::String (maxPresetItemNameLength) + " characters";
        case PresetNameProblem::separator:          return "contains a path separator";
        case PresetNameProblem::controlCharacter:   return "contains a control character";
        case PresetNameProblem::dotName:            return "is \".\" or \"..\"";
        case PresetNameProblem::edgeSpaceOrDot:     return "starts or ends with a space or a dot";
        case PresetNameProblem::reservedDeviceName: return "is a reserved device name";
        case PresetNameProblem::nothingLeft:        return "keeps no usable character in a file name";
    }
    // Reached only for a value outside the enum's named cases.
    return "is not a plain name";
}
} // namespace ta
