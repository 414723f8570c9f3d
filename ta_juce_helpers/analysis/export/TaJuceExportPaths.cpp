/*
 * Keeps export files to direct children of the Desktop folder. Names are checked before and after
 * legalisation, and every resulting file has its parent checked.
 */
#include "ta_juce_helpers/analysis/export/TaJuceExportPaths.h"

namespace
{
bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".."
        && ! name.containsChar ('/') && ! name.containsChar ('\\') && ! name.containsChar (0);
}
}

juce::File TaJuceExportPaths::desktopFileFor (const juce::String& name, const juce::String& extension)
{
    if (! isPlainName (name) || juce::File::isAbsolutePath (name))
        return {};

    // Legalising can change the name, so the plain-name check is repeated on its result.
    const auto legal = juce::File::createLegalFileName (name);
    if (! isPlainName (legal))
        return {};

    return desktopChild (legal + extension);
}

juce::File TaJuceExportPaths::desktopChild (const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName.containsChar ('/'))
        return {};

    const auto file = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (fileName);
    // This final parent check refuses any child that getChildFile resolves outside the Desktop.
    return isInDesktop (file) ? file : juce::File();
}

bool TaJuceExportPaths::isInDesktop (const juce::File& file)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return file != juce::File() && file.getParentDirectory() == desktop && file.getFileName().isNotEmpty();
}
