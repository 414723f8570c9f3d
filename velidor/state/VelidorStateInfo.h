#pragma once

#include <juce_core/juce_core.h>

/** The product's own block of the session chunk and of presets: one "StateInfo" element with
    the track name, the group, the reference channel and, from the first registered instance,
    the sixteen group names. This class only writes and reads the block; the processor applies
    what it holds.
*/
struct VelidorStateInfo
{
    static constexpr int numGroupNames = 16;
    /** Largest block the product reads (the caller refuses larger ones before read()). */
    static constexpr size_t maxBytes = 1024u * 1024u;

    int version = 2;
    juce::String trackName;
    int groupId = 0;              // as stored (at most 1000)
    int groupReference = 0;       // as stored (at most 1000): 0 none, 1 left, 2 right
    bool storedGroupNames = false;
    juce::StringArray groupNames; // the sixteen names when storedGroupNames

    /** The block's text: UTF-8, no XML declaration, laid out by JUCE's XML writer. */
    juce::String toText() const;

    /** Reads a block; false (and problem says why) when it holds no XML element. Absent
        attributes read as 0, an empty text or false; the element's name is not compared. */
    bool read (const void* data, size_t numBytes, juce::String& problem);
};
