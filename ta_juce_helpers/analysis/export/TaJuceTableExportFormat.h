#pragma once

#include <juce_core/juce_core.h>

/** How a table export lays out its text.
    - separator: written after every cell (so every line ends with it before "\n");
    - sampleRows: true, a line per sample index with a cell per column; false, a line per
      column (two with numOutputs);
    - labels: a header line and a leading label cell on every line;
    - numOutputs: with sampleRows false and a value other than 0, every column is written as
      two lines, its last numOutputs values forming the second. */
struct TaJuceTableExportFormat
{
    juce::String separator { "," };
    bool sampleRows = true;
    bool labels = true;
    int numOutputs = 0;
};
