#pragma once

#include "ta_juce_helpers/analysis/export/TaJuceTableExport.h"

/** A table export that writes data-set files for training a model: in turn "train.dat",
    "test.dat" and "validate.dat" in the Desktop folder, then one named only ".dat", then
    nothing (every path handed out counts). Each file begins with a line of three counts: the
    columns, the values per column before the outputs, and the outputs; then every column on
    one line of inputs and one line of its numOutputs output values. */
class TaJuceDataSetExport : public TaJuceTableExport
{
public:
    TaJuceDataSetExport() = default;

    /** Writes the columns as the next data-set file with numOutputs output values per column;
        returns whether a file was written. */
    bool writeDataSet (const juce::String& name, int numOutputs);

    /** The next data-set path (the name is not used), "" from the fifth call on. */
    juce::String getFilePath (const juce::String& name) override;

    /** The line of counts, then the text. */
    bool writeFile (const juce::File& file, const juce::String& text) override;

    int getFileCounter() const noexcept     { return m_fileCounter; }

private:
    int m_fileCounter = 0;
    int m_numOutputs = 1;
};
