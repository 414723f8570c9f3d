/*
 * Finds, measures and decodes the PNG design pictures kept in a per-product folder under the
 * user's documents. findPictures walks that folder with std::filesystem within the Limits caps and
 * returns the files sorted by path. loadPicture reads the width and height from the file header
 * through readPngSize, so oversized pictures are turned away before any decoding. It then decodes
 * the file and checks the result against the header. nextIndex turns the shown file into the next
 * or previous list position.
 */
#include "ta_juce_helpers/controls/overlay/TaJuceDesignPictures.h"

#include <filesystem>
#include <system_error>

namespace TaJuceDesignPictures
{
juce::File getFolder (const juce::String& productName)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("TARVO Audio").getChildFile (productName);
}

juce::Array<juce::File> findPictures (const juce::File& folder, const Limits& limits, const std::atomic<bool>* shouldStop)
{
    namespace fs = std::filesystem;
    juce::Array<juce::File> found;
    std::error_code ec;

    // Errors land in ec instead of throwing; a missing or unreadable folder leaves ec set, so the
    // loop runs zero times and an empty list is returned.
    fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(), fs::directory_options::skip_permission_denied, ec);
    int entries = 0;
    for (; ! ec && it != fs::recursive_directory_iterator(); it.increment (ec))
    {
        // Every entry counts, folders included, before any other test; with maxPictures 1000 the
        // walk ends on the first entry seen after the 1000th picture.
        if (++entries > limits.maxEntries || found.size() >= limits.maxPictures
            || (shouldStop != nullptr && shouldStop->load()))
            break;

        // An entry at this depth is still read, but a folder there is not entered: with maxDepth
        // 8, entries at depth 8 are listed and their folders skipped.
        if (it.depth() >= limits.maxDepth)
            it.disable_recursion_pending();

        const auto& entry = *it;
        std::error_code e;
        if (entry.is_symlink (e))
        {
            it.disable_recursion_pending();   // a link to a folder is never walked into
            if (! entry.is_regular_file (e))
                continue;
        }

        const auto path = entry.path();
        if (! entry.is_regular_file (e) || juce::String (path.extension().string()).compareIgnoreCase (".png") != 0)
            continue;
        const auto size = entry.file_size (e);
        if (e || (juce::int64) size > limits.maxFileBytes)
            continue;
        found.add (juce::File (juce::String (path.string())));
    }

    found.sort();
    return found;
}

juce::Rectangle<int> readPngSize (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 header[24] {};
    if (! in.openedOk() || in.read (header, 24) != 24)
        return {};

    static const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // PNG layout: an 8-byte signature, a 4-byte chunk length, the IHDR chunk type at byte 12, then
    // big-endian width and height at bytes 16 and 20.
    if (std::memcmp (header, signature, 8) != 0 || std::memcmp (header + 12, "IHDR", 4) != 0)
        return {};

    const auto w = juce::ByteOrder::bigEndianInt (header + 16);
    const auto h = juce::ByteOrder::bigEndianInt (header + 20);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return {};
    return { 0, 0, (int) w, (int) h };
}

juce::Image loadPicture (const juce::File& file, const Limits& limits)
{
    const auto size = readPngSize (file);
    if (size.isEmpty() || size.getWidth() > limits.maxDimension || size.getHeight() > limits.maxDimension
        || file.getSize() > limits.maxFileBytes)
        return {};

    // PNG only: the search names nothing else.
    juce::FileInputStream in (file);
    juce::PNGImageFormat png;
    const auto image = in.openedOk() ? png.decodeImage (in) : juce::Image();
    // A failed decode yields a 0 x 0 image, and a decode whose size differs from the header is
    // also dropped, so the size limits checked above hold for the returned image.
    if (image.getWidth() != size.getWidth() || image.getHeight() != size.getHeight())
        return {};
    return image;
}

int nextIndex (const juce::Array<juce::File>& pictures, const juce::File& shown, bool shift)
{
    // A default File means nothing is shown: forward starts at 0, shift starts at the last index,
    // e.g. 4 in a list of 5.
    if (shown == juce::File())
        return shift ? pictures.size() - 1 : 0;

    const int at = pictures.indexOf (shown);
    return shift ? at - 1 : at + 1;
}
} // namespace TaJuceDesignPictures
