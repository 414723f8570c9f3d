/*
 * Opens a folder in the desktop file manager by starting xdg-open detached, with the path as its
 * only argument, once the path is known to name an existing directory.
 */
#include "ta_juce_helpers/controls/TaJuceFolderOpener.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"

#include <sys/stat.h>

bool ta::openFolderInFileBrowser (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder reports as a link rather than a
    // directory and is refused.
    if (! juce::File::isAbsolutePath (path) || ::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
    {
        // The path is cut to 300 characters and its control characters are escaped before it is
        // logged.
        juce::Logger::writeToLog ("WARNING: not opened, not an existing folder: " + ta::escapeControlCharacters (path.substring (0, 300)).quoted());
        return false;
    }
    return startDetachedProgram ({ "xdg-open", path });
}
