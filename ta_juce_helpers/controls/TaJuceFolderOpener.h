#pragma once

#include <juce_core/juce_core.h>

namespace ta
{
/** Opens a folder in the user's file manager without a shell: "xdg-open" with the folder's
    absolute path as its one argument (ta::startDetachedProgram). Only an existing folder that
    is not a symbolic link is opened; anything else is refused with a WARNING line. True when
    the opener was started. */
bool openFolderInFileBrowser (const juce::File& folder);
} // namespace ta
