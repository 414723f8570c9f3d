#pragma once

#include "ta_juce_helpers/analysis/export/TaJuceTableExportFormat.h"

/** The layout of data-set files: cells separated by blanks, a line per column without labels,
    the last value of each column (numOutputs of them) on a line of its own. */
struct TaJuceDataSetExportFormat : TaJuceTableExportFormat
{
    TaJuceDataSetExportFormat()
    {
        separator = " ";
        sampleRows = false;
        labels = false;
        numOutputs = 1;
    }
};
