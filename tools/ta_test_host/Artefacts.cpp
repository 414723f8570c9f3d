/*
 * Picks the folder for test images and writes them there as numbered PNG files. The folder comes
 * from the command line, else TA_ARTEFACTS_DIR, else an "artefacts" folder beside the executable.
 * Each file name starts with the check and format names made safe.
 */
#include "Artefacts.h"

#include <cstdlib>

namespace tahost
{

juce::File Artefacts::resolveFolder (const juce::String& fromCommandLine)
{
    auto toFile = [] (const juce::String& path)
    {
        // Relative paths resolve against the current working directory; absolute paths are kept as
        // they are.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    };

    if (fromCommandLine.isNotEmpty())
        return toFile (fromCommandLine);

    // A set but empty variable counts as unset.
    if (const char* env = std::getenv ("TA_ARTEFACTS_DIR"); env != nullptr && *env != 0)
        return toFile (juce::String::fromUTF8 (env));

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("artefacts");
}

Artefacts::Artefacts (juce::File f, const juce::String& checkName, const juce::String& formatName)
    : folder (std::move (f)), prefix (makeSafeName (checkName) + "_" + makeSafeName (formatName))
{
}

juce::String Artefacts::makeSafeName (const juce::String& text)
{
    juce::String safe;

    for (auto c : text.toLowerCase())
        safe += (juce::CharacterFunctions::isLetterOrDigit (c) && c < 0x80) || c == '-' || c == '_' ? c : (juce::juce_wchar) '_';

    return safe.isEmpty() ? juce::String ("unnamed") : safe;
}

juce::File Artefacts::writePng (const juce::Image& image, const juce::String& label, juce::String& error)
{
    if (! image.isValid())
    {
        error = "no image to write for '" + label + "'";
        return {};
    }

    if (auto result = folder.createDirectory(); result.failed())
    {
        error = "cannot create the artefact folder " + folder.getFullPathName() + ": " + result.getErrorMessage();
        return {};
    }

    // count rises before use, so the first file is <prefix>_01_<label>.png. Counts are padded to
    // two digits, and 100 stays three.
    const auto file = folder.getChildFile (prefix + "_" + juce::String (++count).paddedLeft ('0', 2)
                                           + "_" + makeSafeName (label) + ".png");
    // Deleting first makes the stream, which would otherwise append to an existing file, write a
    // fresh one.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.failedToOpen() || ! png.writeImageToStream (image, out))
    {
        error = "cannot write " + file.getFullPathName();
        return {};
    }

    // On every failure above, the caller gets an empty File and error explains why; here the
    // written file is returned.
    out.flush();
    return file;
}

} // namespace tahost
