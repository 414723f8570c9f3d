// Feeds arbitrary names and values, as a product would pass names it took from a user, a preset
// or a spectrum, to the table export. Byte 0 picks the layout and whether the table is written
// (the top two bits set);
// the rest is split at 0xFF bytes: the table's name, then column names, each followed by up to
// eight float values from its bytes.
//
// Findings: a path that is not a file directly in the Desktop folder; a text whose lines do
// not match the layout (a name that broke a line or a cell); a written file whose bytes are not
// the text; anything written for a refused name or left behind by a failed write.

#include "FuzzScratch.h"
#include "ta_juce_helpers/analysis/export/TaJuceExportPaths.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableExport.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableText.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
tafuzz::SilentLogger logger;

std::vector<std::pair<const uint8_t*, size_t>> split (const uint8_t* data, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> parts;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == 0xFF)
        {
            parts.emplace_back (data + start, i - start);
            start = i + 1;
        }
    return parts;
}

int countOf (const juce::String& text, juce::juce_wchar c)
{
    int n = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        n += *p == c ? 1 : 0;
    return n;
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tafuzz::useScratchFolders();
    juce::Logger::setCurrentLogger (&logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;

    const uint8_t mode = data[0];
    const auto parts = split (data + 1, size - 1);
    const auto name = ta::textFromUntrustedBytes (parts[0].first, parts[0].second);

    // The name alone: a Desktop file or nothing.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto file = TaJuceExportPaths::desktopFileFor (name, ".csv");
    if (file != juce::File() && (file.getParentDirectory() != desktop || ! file.getFileName().endsWith (".csv")
                                 || file.getFileName() == ".csv" || file.getFileName().containsChar ('/')))
        std::abort();

    // A table of the other parts.
    static const char* const separators[] = { ",", ";", " ", "\t" };
    TaJuceTableExportFormat format;
    format.separator = separators[mode & 3];
    format.sampleRows = (mode & 4) != 0;
    format.labels = (mode & 8) != 0;
    format.numOutputs = (mode >> 4) & 3;

    TaJuceTableExport table;
    for (size_t p = 1; p < parts.size() && p < 32; ++p)
    {
        const auto* bytes = parts[p].first;
        const size_t n = parts[p].second;
        const size_t nameBytes = n > 32 ? n - 32 : n / 2;
        juce::Array<float> values;
        for (size_t v = nameBytes; v + 4 <= n && values.size() < 8; v += 4)
        {
            float f;
            std::memcpy (&f, bytes + v, 4);
            values.add (f);
        }
        table.addColumn (ta::textFromUntrustedBytes (bytes, nameBytes), values, n > 0 && (bytes[0] & 1) != 0);
    }

    const auto text = TaJuceTableText::build (table.getColumns(), format);
    const int columns = table.getNumColumns();
    const int rows = TaJuceTableText::getNumRows (table.getColumns());
    int lines = 0;
    if (columns > 0)
        lines = (format.labels ? 1 : 0) + (format.sampleRows ? rows : columns * (format.numOutputs != 0 ? 2 : 1));
    if (countOf (text, '\n') != lines || countOf (text, '\r') != 0)
        std::abort();   // a name or a value broke the lines

    // Every line ends with the separator (an empty line only where a column has no values).
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.isNotEmpty() && ! line.endsWith (format.separator))
            std::abort();

    // Now and then the table is written: refused names write nothing, others exactly the text
    // (or nothing, when the file system refuses the name: too long in bytes, say).
    if ((mode & 0xC0) == 0xC0)
    {
        const auto target = file != juce::File() ? file : desktop.getChildFile ("refused.csv");
        target.deleteFile();
        const bool written = table.write (name, format);
        if ((written && file == juce::File()) || (written && target.loadFileAsString() != text))
            std::abort();
        if (! written && target.exists())
            std::abort();
        target.deleteFile();
    }
    return 0;
}
