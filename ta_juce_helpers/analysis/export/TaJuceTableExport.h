#pragma once

#include "ta_juce_helpers/analysis/export/TaJuceTableColumn.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableExportFormat.h"
#include "ta_juce_helpers/fft/ComplexType.h"

/** Collects named columns of float values and writes them as one text table in the user's
    Desktop folder, "<name>.csv" (see TaJuceTableText for the layout). A write consumes the
    table: afterwards it holds no columns.

    Only Desktop files are written: a name that would leave the Desktop (empty, ".", "..",
    with '/', '\\' or NUL, absolute) is refused with an error in the log and nothing written.
    Files are replaced through a temporary file beside them, with the text's bytes exactly
    ("\n" line ends). Writing runs on the message thread or a worker, never on the audio or
    the render thread (refused there). One table belongs to one thread; nothing is locked. */
class TaJuceTableExport
{
public:
    TaJuceTableExport();
    virtual ~TaJuceTableExport();

    /** Deletes every column. */
    virtual void clearColumns();

    /** Appends a column with a copy of the first count values (none for count 0 or less). */
    virtual void addColumn (const juce::String& name, const float* values, int count, bool logScale);
    virtual void addColumn (const juce::String& name, const juce::Array<float>& values, bool logScale);

    virtual int getNumColumns() const;

    /** The full path for a table name: "<name>.csv" in the Desktop, or "" when refused. */
    virtual juce::String getFilePath (const juce::String& name);

    /** Replaces the file's content with the text; false when that failed. */
    virtual bool writeFile (const juce::File& file, const juce::String& text);

    /** Two columns, name + ".Re" with the real parts and name + ".Im" with the imaginary parts
        (as floats). */
    void addComplexColumns (const juce::String& name, const ComplexType<double>* values, int count, bool logScale);

    /** Builds the text, writes it to getFilePath (name) and deletes the columns. Without
        columns the file's content is replaced by nothing. Returns whether a file was written;
        an empty path, a path outside the Desktop or a write that fails writes nothing (and
        consumes the columns); a call on the audio or render thread writes nothing and keeps
        them. */
    bool write (const juce::String& name, const TaJuceTableExportFormat& format);

    const juce::Array<TaJuceTableColumn>& getColumns() const noexcept   { return m_columns; }

protected:
    juce::Array<TaJuceTableColumn> m_columns;

    JUCE_DECLARE_NON_COPYABLE (TaJuceTableExport)
};
