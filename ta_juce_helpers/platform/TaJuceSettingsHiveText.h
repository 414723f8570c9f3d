#pragma once

#include "ta_juce_helpers/platform/TaJuceSettingsHive.h"

#include <string>

//==============================================================================
/**
    The text form of a settings hive, as the store keeps it in its files
    (described in docs/settings-store.md): a header line with the format version, "[key]"
    lines, "name"=value lines and an "end" line.
*/
class TaJuceSettingsHiveText
{
public:
    /** Largest file that is read or written. */
    static constexpr size_t maxFileBytes = 8 * 1024 * 1024;

    /** The format version written by serialise(). */
    static constexpr int formatVersion = 1;

    struct ParseResult
    {
        enum class Status
        {
            ok,             // every line understood
            damaged,        // some lines could not be read; the others are in the hive
            empty,          // zero bytes
            unrecognised,   // no valid header line: nothing was read
            newerFormat,    // written by a newer version of the format: nothing was read
            tooLarge        // more than maxFileBytes: nothing was read
        };

        Status status = Status::ok;
        int numProblems = 0;            // lines that could not be read
        juce::String firstProblem;      // e.g. "line 7: bad hex byte"

        bool isOk() const noexcept      { return status == Status::ok; }
        juce::String describe() const;
    };

    /** Parses the text form from memory. Whatever can be read goes into 'out' (which is cleared
        first); never throws on bad input. */
    static ParseResult parse (const void* data, size_t numBytes, TaJuceSettingsHive& out);

    /** The text form of a hive. */
    static std::string serialise (const TaJuceSettingsHive& hive);

private:
    TaJuceSettingsHiveText() = delete;
};
