/*
 * Renders columns as one text table in either of two orientations: a line per sample index, or a
 * line per column. The per-column form can split each column into input and output lines. Numbers
 * are formatted with snprintf into a std::string and converted to a juce::String once at the end.
 */
#include "ta_juce_helpers/analysis/export/TaJuceTableText.h"

#include "ta_juce_helpers/analysis/base/TaJuceDecibels.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
/** Appends one formatted number, through a local buffer whose size snprintf is told. */
template <typename Number>
void appendNumber (std::string& text, const char* format, Number value)
{
    char cell[64];
    const int n = std::snprintf (cell, sizeof (cell), format, value);
    // snprintf returns the full length even when it truncated, so the append is capped at what the
    // buffer holds.
    if (n > 0)
        text.append (cell, (size_t) std::min (n, (int) sizeof (cell) - 1));
}

double cellValue (float value, bool logScale) noexcept
{
    if (! logScale)
        return (double) value;
    // Values below 1e-10, including zero and negatives, map to a fixed floor rather than a log of
    // -inf or NaN.
    if ((double) value < 1e-10)
        return -10000000000.0;
    return std::log ((double) value) / g_decibelFactor;
}
}

int TaJuceTableText::getNumRows (const juce::Array<TaJuceTableColumn>& columns) noexcept
{
    if (columns.isEmpty())
        return 0;

    // The row count is the shortest column's length, capped at maxRows; for example, columns of
    // 3000 and 100 values give 100.
    int rows = maxRows;
    for (const auto& column : columns)
        rows = std::min (rows, column.values.size());
    return rows;
}

juce::String TaJuceTableText::cellName (const juce::String& name, const juce::String& separator)
{
    auto safe = name.replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');
    // With an empty separator, nothing in the name is replaced.
    return separator.isEmpty() ? safe : safe.replace (separator, "_");
}

juce::String TaJuceTableText::build (const juce::Array<TaJuceTableColumn>& columns, const TaJuceTableExportFormat& format)
{
    if (columns.isEmpty())
        return {};

    const int R = getNumRows (columns);
    const std::string S = format.separator.toStdString();

    std::string text;
    text.reserve ((size_t) R * (size_t) columns.size() * 20 + 64);

    const auto value = [&] (const TaJuceTableColumn& column, int i, bool logScale)
    {
        const float v = i < column.values.size() ? column.values.getUnchecked (i) : 0.0f;
        appendNumber (text, "%.4f", cellValue (v, logScale));
        text += S;
    };

    if (format.sampleRows)
    {
        if (format.labels)
        {
            // The header opens with an empty corner cell above the label column.
            text += S;
            for (const auto& column : columns)
                text += cellName (column.name, format.separator).toStdString() + S;
            text += "\n";
        }
        for (int i = 0; i < R; ++i)
        {
            if (format.labels)
            {
                appendNumber (text, "%i", i);
                text += S;
            }
            for (const auto& column : columns)
                value (column, i, column.logScale);
            text += "\n";
        }
    }
    else
    {
        if (format.labels)
        {
            text += S;
            for (int i = 0; i < R; ++i)
            {
                appendNumber (text, "%i", i);
                text += S;
            }
            text += "\n";
        }

        // Example: R 10 and numOutputs 2 give 8 input values and 2 outputs. A numOutputs above R
        // gives no inputs and all R values as outputs.
        const int inputs = std::clamp (R - format.numOutputs, 0, R);
        for (const auto& column : columns)
        {
            if (format.labels)
                text += cellName (column.name, format.separator).toStdString() + S;
            for (int i = 0; i < inputs; ++i)
                value (column, i, column.logScale);
            text += "\n";

            if (format.numOutputs != 0)
            {
                for (int i = inputs; i < R; ++i)
                    value (column, i, false);   // outputs are written as they are
                text += "\n";
            }
        }
    }

    // The buffer is read back as UTF-8, so names holding non-ASCII characters survive.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
