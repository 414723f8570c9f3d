/*
 * Holds a table's columns and writes them in a guarded sequence: thread check, text building, path
 * lookup, a Desktop check on the path, then replacement of the file. getFilePath and writeFile are
 * virtual steps that a subclass can replace. The base versions map a name to "<name>.csv" on the
 * Desktop and write the text unchanged. A write that passes the thread check always ends by
 * clearing the columns.
 */
#include "ta_juce_helpers/analysis/export/TaJuceTableExport.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/analysis/export/TaJuceExportPaths.h"
#include "ta_juce_helpers/analysis/export/TaJuceExportThread.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableText.h"

TaJuceTableExport::TaJuceTableExport() = default;
TaJuceTableExport::~TaJuceTableExport() = default;

void TaJuceTableExport::clearColumns()
{
    m_columns.clear();
}

void TaJuceTableExport::addColumn (const juce::String& name, const float* values, int count, bool logScale)
{
    TaJuceTableColumn column;
    column.name = name;
    column.logScale = logScale;
    // A null pointer or a count of zero or less gives an empty column, and nothing is read.
    if (values != nullptr && count > 0)
        column.values.addArray (values, count);
    m_columns.add (std::move (column));
}

void TaJuceTableExport::addColumn (const juce::String& name, const juce::Array<float>& values, bool logScale)
{
    addColumn (name, values.begin(), values.size(), logScale);
}

int TaJuceTableExport::getNumColumns() const
{
    return m_columns.size();
}

void TaJuceTableExport::addComplexColumns (const juce::String& name, const ComplexType<double>* values, int count, bool logScale)
{
    juce::Array<float> re, im;
    // A null array acts like a count of zero: both columns are still added, but empty.
    for (int i = 0; values != nullptr && i < count; ++i)
    {
        re.add ((float) values[i].re);
        im.add ((float) values[i].im);
    }
    addColumn (name + ".Re", re, logScale);
    addColumn (name + ".Im", im, logScale);
}

juce::String TaJuceTableExport::getFilePath (const juce::String& name)
{
    const auto file = TaJuceExportPaths::desktopFileFor (name, ".csv");
    if (file == juce::File())
        juce::Logger::writeToLog ("ERROR: table export: the name \"" + ta::escapeControlCharacters (name.substring (0, 80))
                                  + "\" does not make a file in the Desktop folder; nothing is written");
    return file.getFullPathName();
}

bool TaJuceTableExport::writeFile (const juce::File& file, const juce::String& text)
{
    // No line-end conversion: the file holds the text's bytes.
    return file.replaceWithText (text, false, false, nullptr);
}

bool TaJuceTableExport::write (const juce::String& name, const TaJuceTableExportFormat& format)
{
    if (! TaJuceExportThread::isAllowed())
    {
        jassertfalse;   // never export on the audio or the render thread
        juce::Logger::writeToLog ("ERROR: table export refused on an audio or render thread; nothing is written");
        return false;
    }

    const auto text = TaJuceTableText::build (m_columns, format);
    const auto path = getFilePath (name);

    bool written = false;
    // The returned path is checked again here because a subclass may override getFilePath.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && TaJuceExportPaths::isInDesktop (juce::File (path)))
    {
        const juce::File file (path);
        // The Desktop may not exist yet. The file itself is left to the replacement, which
        // writes beside it and renames (never through a link in the file's place).
        file.getParentDirectory().createDirectory();
        // An empty table writes an empty file directly, bypassing writeFile and any prefix a
        // subclass adds there.
        written = m_columns.isEmpty() ? file.replaceWithText ({}, false, false, nullptr)
                                      : writeFile (file, text);
        if (! written)
            juce::Logger::writeToLog ("ERROR: table export: cannot write " + ta::escapeControlCharacters (file.getFullPathName()));
    }

    // The columns are cleared even when nothing was written.
    clearColumns();
    return written;
}
