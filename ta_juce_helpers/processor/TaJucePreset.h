#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"

#include <memory>

class TaJuceProcessorBase;

/*  Presets: files of one product's host parameter values plus the product's own state, kept
    in category folders below a user and an installed preset folder.

    A preset file is UTF-8 XML (no byte-order mark) named after the escaped preset name with
    the extension ".tvp":

        <?xml version="1.0" encoding="UTF-8"?>

        <TARVOAudioPreset RegistryPath="<product id>" Version="<product version>" FileVersion="<map version>">
          <Parameters <parameter id>="<value, %.20g>" ...>
          <SpecificData>
            <the product's state element>
          </SpecificData>
          <Tags>tags joined with spaces</Tags>
        </TARVOAudioPreset>

    written with two-space indentation, CR LF line ends and JUCE's attribute wrapping after 60
    characters. Readers do not depend on the layout and compare tag names without case.
*/

namespace ta
{
/** Escapes a preset or category name for use as a file or folder name: the characters
    / \ < > | : * ? " ( ) become "&" and their two-digit upper-case hexadecimal code (a slash
    becomes &2F), then every character outside "0-9 a-z A-Z space _ - . , & + % ! ( )" is
    dropped. */
juce::String escapePresetName (const juce::String& text);

/** Reverses the escape codes in both forms, "%2F" and "&2F" (upper-case codes only). */
juce::String unescapePresetName (const juce::String& text);

/** True when an escaped name names one entry inside its folder: not empty, not "." or "..",
    without a path separator. */
bool isSafePresetFolderEntry (const juce::String& escapedName);
} // namespace ta

//==============================================================================
/** One preset: its category and name, the values of every host parameter with markers of
    which ones the file held, the product's own state and free-form tags.

    A value type. The two parameter blocks are made only when values are captured or read,
    so that the lists of presets that navigation builds stay small.
*/
class TaJucePreset
{
public:
    TaJucePreset();
    TaJucePreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name);
    TaJucePreset (const TaJucePreset& other);
    TaJucePreset (TaJucePreset&& other) noexcept;
    TaJucePreset& operator= (const TaJucePreset& other);
    TaJucePreset& operator= (TaJucePreset&& other) noexcept;
    ~TaJucePreset();

    /** Names the preset: clears the four flags, stores the category escaped and the name as
        given, and takes the processor's parameter-map version as the file version. */
    void setPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name);

    TaJuceProcessorBase* getProcessor() const noexcept     { return m_processor; }
    const juce::String& getName() const noexcept           { return m_name; }
    /** The name shown to the user and given to the host as the program name. */
    juce::String getDisplayName() const                    { return ta::unescapePresetName (m_name); }
    juce::String getFileBaseName() const                   { return ta::escapePresetName (m_name); }
    /** The category folder name, escaped. */
    const juce::String& getCategory() const noexcept       { return m_category; }

    TaJuceParamBlock getValues() const;
    TaJuceParamBlock getPresentMarkers() const;
    /** Value of host parameter 'index' in the preset (0 for an index without a record). */
    float getValue (int index) const noexcept;
    /** The value the file held for parameter 'index', or -1 when it held none. */
    float getPresentMarker (int index) const noexcept;

    const juce::MemoryBlock& getSpecificData() const noexcept { return m_specificData; }
    void setSpecificData (const juce::MemoryBlock& data);
    const juce::StringArray& getTags() const noexcept         { return m_tags; }
    void setTags (const juce::StringArray& tags)              { m_tags = tags; }
    int getFileVersion() const noexcept                       { return m_fileVersion; }
    void setFileVersion (int version) noexcept                { m_fileVersion = version; }

    bool isSaved() const noexcept      { return m_saved; }
    bool isLoaded() const noexcept     { return m_loaded; }
    bool isCaptured() const noexcept   { return m_captured; }
    bool isApplied() const noexcept    { return m_applied; }

    /** The installed or the user preset folder, depending on the category. */
    juce::File getCategoryFolder() const;
    /** The category's folder; an invalid File when the category would leave its folder. */
    juce::File getFolder() const;
    /** The preset's file; an invalid File when its folder is. */
    juce::File getFile() const;
    bool fileExists() const;

    /** Takes the processor's current host values and product state. */
    bool captureFromProcessor();

    /** Writes the captured preset to its file, atomically (a temporary file in the same folder
        replaces it). Creates no folder. Returns the saved flag; renames the processor's
        current program to the preset's display name. */
    bool write();

    /** The document write() puts into the file; marks every written value as present. */
    juce::String createDocumentText();

    /** Reads a preset document (null gives false). Accepts the root tag in any letter case. */
    bool read (const juce::XmlElement* xml);

    /** Applies what was read: values (parameters excluded from presets keep theirs), the
        product state, the host's view and the current program's name. */
    bool applyToProcessor();

    /** The preset's file, parsed (null when it cannot be read). */
    std::unique_ptr<juce::XmlElement> loadXml() const;

    void updateFileVersion();

    /** Parses preset file bytes; null with 'problem' set when they are refused or do not
        parse. */
    static std::unique_ptr<juce::XmlElement> parseDocument (const void* data, size_t size, juce::String& problem);

    /** Reads a preset file (at most maxFileBytes, regular files only) and parses it. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String& problem);

    /** Largest preset file that is read. */
    static constexpr size_t maxFileBytes = 4u * 1024u * 1024u;

private:
    void ensureBlocks();
    void resetBlocks();

    TaJuceProcessorBase* m_processor = nullptr;
    juce::String m_name, m_category;
    bool m_saved = false, m_loaded = false, m_captured = false, m_applied = false;
    int m_fileVersion = -1;
    std::unique_ptr<TaJuceParamBlock> m_values, m_presentMarkers;
    juce::MemoryBlock m_specificData;
    juce::StringArray m_tags;
};

//==============================================================================
/** A category whose presets come with the installation. */
struct TaJucePresetCategory
{
    juce::String name;
    bool enabled = false;
};

namespace ta
{
/** Replaces the process-wide table of installed categories. */
void setPresetCategories (const juce::Array<TaJucePresetCategory>& categories);
/** Entry 'index' of the table, or an empty, disabled entry. */
TaJucePresetCategory getPresetCategory (int index);
/** True when an (escaped) category name is one of the installed categories (exact match). */
bool isInstalledPresetCategory (const juce::String& category);

/** The user's preset folder: <application data>/TARVO Audio/Presets/<product id>, then the
    processor's layout folder (skipped without processor). */
juce::File getUserPresetFolder (TaJuceProcessorBase* processor);
/** <Install Folder>/Presets, or the user location when no install folder is set, then the
    processor's layout folder. */
juce::File getInstalledPresetFolder (TaJuceProcessorBase* processor);

/** The installed categories first, in table order, then the user's category folders sorted
    without case. Creates the category "User" when the user folder has no sub-folder. */
juce::StringArray getPresetCategories (TaJuceProcessorBase* processor);
/** Display names of the presets of a category, sorted by path without case. */
juce::StringArray getPresetsInCategory (TaJuceProcessorBase* processor, const juce::String& category);
/** The presets of a category, and in 'index' the position of the one whose escaped name
    equals the escaped 'name' (the last match), -1 when none does. */
juce::Array<TaJucePreset> findPresetIndex (TaJuceProcessorBase* processor, const juce::String& category,
                                           const juce::String& name, int& index);
TaJucePreset getFirstPreset (TaJuceProcessorBase* processor);
TaJucePreset getPresetOrFirst (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name);
TaJucePreset getNextPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name);
TaJucePreset getPreviousPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name);
/** The preset "Default" of the root category (index >= 0), else the first preset (index -1). */
TaJucePreset findDefaultPreset (TaJuceProcessorBase* processor, int& index);

/** True when a file lies below the user or the installed preset root (the folders above,
    without the layout folder): the only places where presets are written or deleted. */
bool isInsidePresetFolders (const juce::File& file);

/** Creates a user category folder (with its parents). False for an installed category and
    for a name that would leave the user preset folder. */
bool createPresetCategory (TaJuceProcessorBase* processor, const juce::String& name);
/** Deletes a user category folder with everything in it; refuses the same names, and the
    root category. */
bool deletePresetCategory (TaJuceProcessorBase* processor, const juce::String& name);
/** Deletes one preset file of a user category. */
bool deletePreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name);
} // namespace ta
