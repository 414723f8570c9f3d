#pragma once

#include "ta_juce_helpers/analysis/export/TaJuceTableColumn.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableExportFormat.h"

/** The text of a table export. R, the number of rows (or values per column), is the smallest
    number of values of any column and at most maxRows. Every cell is followed by the separator;
    value cells are "%.4f" (decibels for logScale columns: ln(v) / g_decibelFactor, or
    -10000000000 below 1e-10), index cells "%i". Names are written as text, with CR and LF made
    blanks and the separator made '_'. Lines end with "\n" only. */
namespace TaJuceTableText
{
constexpr int maxRows = 2050;

int getNumRows (const juce::Array<TaJuceTableColumn>& columns) noexcept;

/** The name as a cell may show it. */
juce::String cellName (const juce::String& name, const juce::String& separator);

juce::String build (const juce::Array<TaJuceTableColumn>& columns, const TaJuceTableExportFormat& format);
}
