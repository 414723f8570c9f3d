#pragma once

#include <juce_core/juce_core.h>

/** Where exports may write: files directly in the user's Desktop folder (JUCE's desktop
    location: XDG_DESKTOP_DIR of ~/.config/user-dirs.dirs, else ~/Desktop). */
namespace TaJuceExportPaths
{
/** The Desktop file for a name and an extension (".csv"), or File() when the name is refused:
    empty, ".", "..", containing '/', '\\' or NUL, absolute, or empty, "." or ".." once made a
    legal file name (File::createLegalFileName), or any result that is not a child of the
    Desktop. */
juce::File desktopFileFor (const juce::String& name, const juce::String& extension);

/** The Desktop file of a fixed file name of the program's own (never a user's name), or File()
    when it would not lie in the Desktop. */
juce::File desktopChild (const juce::String& fileName);

/** Whether a file lies directly in the Desktop folder. */
bool isInDesktop (const juce::File& file);
}
