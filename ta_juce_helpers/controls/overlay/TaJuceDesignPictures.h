#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** The design pictures a developer lays over the editor (F7): every "*.png" below the user's
    documents folder / "TARVO Audio" / the product name, searched and decoded off the render
    thread with bounds: symbolic links to folders are not followed (no loops), the walk stops
    after maxEntries entries or maxDepth levels, files larger than maxFileBytes and pictures
    whose header gives more than maxDimension pixels a side are left out. Found pictures come in
    path order.
*/
namespace TaJuceDesignPictures
{
struct Limits
{
    int maxEntries = 10000;
    int maxDepth = 8;
    int maxPictures = 1000;
    juce::int64 maxFileBytes = 32 * 1024 * 1024;
    int maxDimension = 8192;
};

/** The folder searched for a product. */
juce::File getFolder (const juce::String& productName);

/** The pictures below the folder ('shouldStop' ends the walk early). */
juce::Array<juce::File> findPictures (const juce::File& folder, const Limits& limits,
                                      const std::atomic<bool>* shouldStop = nullptr);

/** The size a PNG file's header gives, or an empty rectangle when it is no PNG. */
juce::Rectangle<int> readPngSize (const juce::File& file);

/** The decoded picture, or an invalid image when it is too large, no PNG or unreadable. */
juce::Image loadPicture (const juce::File& file, const Limits& limits);

/** The index F7 steps to: without shift the next picture (the first when none is shown or the
    shown file is no longer listed), with shift the previous one (the last from nothing); -1 or
    past the end means "none". */
int nextIndex (const juce::Array<juce::File>& pictures, const juce::File& shown, bool shift);
} // namespace TaJuceDesignPictures
