/*
 * Turns a table export into a series of data-set files. writeDataSet fixes the output count,
 * getFilePath hands out train, test, validate and a bare ".dat" in turn, and writeFile puts the
 * line of counts first.
 */
#include "ta_juce_helpers/analysis/export/TaJuceDataSetExport.h"

#include "ta_juce_helpers/analysis/export/TaJuceDataSetExportFormat.h"
#include "ta_juce_helpers/analysis/export/TaJuceExportPaths.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableText.h"

bool TaJuceDataSetExport::writeDataSet (const juce::String& name, int numOutputs)
{
    m_numOutputs = numOutputs;
    TaJuceDataSetExportFormat format;
    format.numOutputs = numOutputs;   // the lines and the line of counts agree
    return write (name, format);
}

juce::String TaJuceDataSetExport::getFilePath (const juce::String&)
{
    static const char* const names[] = { "train", "test", "validate", "" };
    // The counter advances even when no path is returned, so each call uses up one name.
    const int counter = m_fileCounter++;
    if (counter < 0 || counter >= 4)
        return {};

    return TaJuceExportPaths::desktopChild (juce::String (names[counter]) + ".dat").getFullPathName();
}

bool TaJuceDataSetExport::writeFile (const juce::File& file, const juce::String& text)
{
    const int rows = TaJuceTableText::getNumRows (m_columns);
    // Example: 10 rows and 2 outputs per column give a middle count of 8.
    const juce::String counts = juce::String (m_columns.size()) + " " + juce::String (rows - m_numOutputs) + " "
                              + juce::String (m_numOutputs) + "\n";
    return TaJuceTableExport::writeFile (file, counts + text);
}
