#pragma once

// The folder where checks leave files for people to look at (screenshots as PNG).

#include <juce_graphics/juce_graphics.h>

namespace tahost
{

/** Writes a check's screenshots as <check>_<format>_<NN>_<label>.png into one folder, NN
    counting 01, 02, ... in the order they are taken, so that a listing shows them in order. */
class Artefacts
{
public:
    /** The folder given on the command line, else $TA_ARTEFACTS_DIR, else "artefacts" beside
        the host's executable (inside the build folder). */
    static juce::File resolveFolder (const juce::String& fromCommandLine);

    Artefacts (juce::File folder, const juce::String& checkName, const juce::String& formatName);

    /** Writes the image as the next PNG. Returns the file, or a null File with error set. */
    juce::File writePng (const juce::Image& image, const juce::String& label, juce::String& error);

    const juce::File& getFolder() const noexcept  { return folder; }

    /** Lower-case letters, digits, '-' and '_' only: anything else becomes '_'. */
    static juce::String makeSafeName (const juce::String& text);

private:
    juce::File folder;
    juce::String prefix;
    int count = 0;
};

} // namespace tahost
