// Where preset files live, how categories and presets are listed and stepped through, and
// the processor's preset operations (current preset, loading, navigation, "Default").
#include "ta_juce_helpers/processor/TaJucePreset.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cmath>

//==============================================================================
namespace
{
/** The installed categories (an instance's first preparation loads its startup preset from
    them). */
struct InstalledCategories
{
    // Every read and write of entries in this file holds this lock, so the table can be installed
    // from one thread while others read it.
    juce::CriticalSection lock;
    juce::Array<TaJucePresetCategory> entries;
};

// A function-local static, built on first use and shared by every caller in the process, so all
// processors see one table.
InstalledCategories& installedCategories()
{
    static InstalledCategories table;
    return table;
}

// Returns a copy made under the lock, so the caller can walk the categories without holding it.
juce::Array<TaJucePresetCategory> copyInstalledCategories()
{
    auto& t = installedCategories();
    const juce::ScopedLock sl (t.lock);
    return t.entries;
}

// The user preset root is a fixed folder path below the user's application-data folder that ends
// in the product id, so each product keeps its own presets.
juce::File presetRootBelowAppData()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("TARVO Audio")
               .getChildFile ("Presets")
               .getChildFile (getProductId());
}

/** The user preset folder / escaped name, or an invalid File when the name would not stay
    one entry of that folder. */
juce::File userCategoryFolder (TaJuceProcessorBase* processor, const juce::String& name, bool allowRoot)
{
    const auto escaped = ta::escapePresetName (name);

    // An empty escaped name means the root itself only when allowRoot is set; deletePreset allows
    // it for presets kept in the root, and the category operations do not.
    if (escaped.isEmpty() && allowRoot)
        return ta::getUserPresetFolder (processor);

    // Callers compare the result with juce::File(); an invalid File is taken as a refusal and
    // logged.
    if (! ta::isSafePresetFolderEntry (escaped))
        return {};

    return ta::getUserPresetFolder (processor).getChildFile (escaped);
}

// Control characters in the typed name are escaped so the name stays on one log line.
void logRefusedName (const juce::String& what, const juce::String& name)
{
    juce::Logger::writeToLog ("WARNING: " + what + " \"" + ta::escapeControlCharacters (name) + "\" refused: the name does not stay inside the preset folder");
}
} // namespace

namespace ta
{
void setPresetCategories (const juce::Array<TaJucePresetCategory>& categories)
{
    auto& t = installedCategories();
    const juce::ScopedLock sl (t.lock);
    // Replaces the whole table; the caller's array is copied under the lock.
    t.entries = categories;
}

TaJucePresetCategory getPresetCategory (int index)
{
    auto& t = installedCategories();
    const juce::ScopedLock sl (t.lock);
    // An index outside the table, such as -1 or size(), yields a default-constructed category
    // instead of failing.
    return juce::isPositiveAndBelow (index, t.entries.size()) ? t.entries.getReference (index) : TaJucePresetCategory();
}

bool isInstalledPresetCategory (const juce::String& category)
{
    auto& t = installedCategories();
    const juce::ScopedLock sl (t.lock);

    // Exact, case-sensitive comparison with each installed name; the callers in this file pass the
    // escaped form of the name.
    for (auto& entry : t.entries)
        if (entry.name == category)
            return true;

    return false;
}

//==============================================================================
juce::File getUserPresetFolder (TaJuceProcessorBase* processor)
{
    const auto folder = presetRootBelowAppData();
    // With a processor, the layout may pick a folder below the root; with nullptr the plain root
    // is used, as isInsidePresetFolders does.
    return processor != nullptr ? processor->getLayoutPresetFolder (folder) : folder;
}

juce::File getInstalledPresetFolder (TaJuceProcessorBase* processor)
{
    const auto installed = ta::getInstallFolder ("Presets");

    // Without an installation the registry layer gives "\Presets": use the user location.
    const auto folder = juce::File::isAbsolutePath (installed) ? juce::File (installed) : presetRootBelowAppData();
    return processor != nullptr ? processor->getLayoutPresetFolder (folder) : folder;
}

bool isInsidePresetFolders (const juce::File& file)
{
    // Both roots are taken without a processor, so a file at any depth below either root passes,
    // through any layout folder.
    return file.isAChildOf (ta::getUserPresetFolder (nullptr)) || file.isAChildOf (ta::getInstalledPresetFolder (nullptr));
}

//==============================================================================
juce::StringArray getPresetCategories (TaJuceProcessorBase* processor)
{
    juce::StringArray list;
    const auto folder = ta::getUserPresetFolder (processor);

    // Only direct subfolders count as user categories; hidden ones are skipped and folder names
    // are unescaped back to display names.
    for (auto& sub : folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        list.add (ta::unescapePresetName (sub.getFileName()));

    // When the user folder has no category folders, or does not exist yet, a "User" category
    // folder is created on disk.
    if (list.isEmpty())
        ta::createPresetCategory (processor, "User");

    // Sorted ignoring case before the installed names are moved to the front.
    list.sort (true);

    const auto installed = copyInstalledCategories();
    // Each installed name is removed wherever it sits and reinserted at its table position, so
    // installed categories come first in table order even without a folder: user folders A, b and
    // Factory with installed Factory give Factory, A, b.
    for (int i = 0; i < installed.size(); ++i)
    {
        list.removeString (installed.getReference (i).name, false);
        list.insert (i, installed.getReference (i).name);
    }

    return list;
}

juce::StringArray getPresetsInCategory (TaJuceProcessorBase* processor, const juce::String& category)
{
    juce::StringArray names;
    // TaJucePreset resolves the category folder; an invalid File means the category was refused,
    // which yields an empty list.
    const auto folder = TaJucePreset (processor, category, {}).getFolder();

    if (folder == juce::File())
        return names;

    // Only .tvp files directly in the folder count; hidden ones are skipped.
    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.tvp");

    // All files share one folder, so comparing full paths ignoring case orders them by file name.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    for (auto& f : files)
    {
        const auto base = f.getFileNameWithoutExtension();
        // A file named only by its extension leaves the stem empty or ".tvp" and gives no preset
        // name.
        if (base.isEmpty() || base == ".tvp")
            continue;
        names.add (ta::unescapePresetName (base));
    }

    return names;
}

juce::Array<TaJucePreset> findPresetIndex (TaJuceProcessorBase* processor, const juce::String& category,
                                           const juce::String& name, int& index)
{
    // Stays -1 until a match; with two names that escape alike, the later one wins.
    index = -1;
    juce::Array<TaJucePreset> list;
    const auto wanted = ta::escapePresetName (name);

    for (auto& n : ta::getPresetsInCategory (processor, category))
    {
        list.add (TaJucePreset (processor, category, n));
        // Names are compared in escaped form, the form used for file names on disk.
        if (ta::escapePresetName (n) == wanted)
            index = list.size() - 1;
    }

    return list;
}

TaJucePreset getFirstPreset (TaJuceProcessorBase* processor)
{
    // Only the first category is tried, installed ones first; when it has no presets the result
    // has an empty category and name.
    const auto categories = ta::getPresetCategories (processor);

    if (! categories.isEmpty())
    {
        const auto presets = ta::getPresetsInCategory (processor, categories[0]);
        if (! presets.isEmpty())
            return TaJucePreset (processor, categories[0], presets[0]);
    }

    return TaJucePreset (processor, {}, {});
}

namespace
{
// An empty category falls back to getFirstPreset, and a name not found in the category falls back
// to the category's first preset.
TaJucePreset stepPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name, int step)
{
    int index = -1;
    const auto list = ta::findPresetIndex (processor, category, name, index);
    const int count = list.size();

    if (count == 0)
        return ta::getFirstPreset (processor);

    if (index < 0)
        return list.getReference (0);

    // Wraps in either direction: with 5 presets, index 0 and step -1 give ((-1 % 5) + 5) % 5 = 4,
    // and index 4 with step 1 gives 0.
    return list.getReference (((index + step) % count + count) % count);
}
} // namespace

TaJucePreset getPresetOrFirst (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name)
{
    // Step 0 returns the named preset itself when it is found.
    return ta::stepPreset (processor, category, name, 0);
}

TaJucePreset getNextPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name)
{
    return ta::stepPreset (processor, category, name, 1);
}

TaJucePreset getPreviousPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name)
{
    return ta::stepPreset (processor, category, name, -1);
}

TaJucePreset findDefaultPreset (TaJuceProcessorBase* processor, int& index)
{
    // "Default" is looked up only in the root of the user presets, the empty category.
    const auto list = ta::findPresetIndex (processor, {}, "Default", index);

    if (index >= 0)
        return list.getReference (index);

    index = -1;
    // Without a Default the caller gets the first preset and index -1, so it can tell the two
    // cases apart.
    return ta::getFirstPreset (processor);
}

//==============================================================================
bool createPresetCategory (TaJuceProcessorBase* processor, const juce::String& name)
{
    // Installed categories are refused before anything touches the disk.
    if (ta::isInstalledPresetCategory (ta::escapePresetName (name)))
        return false;

    const auto folder = userCategoryFolder (processor, name, false);

    if (folder == juce::File())
    {
        logRefusedName ("new preset category", name);
        return false;
    }

    // The result of createDirectory is not used; success is whether a folder exists now, so an
    // existing category also returns true.
    folder.createDirectory();
    return folder.isDirectory();
}

bool deletePresetCategory (TaJuceProcessorBase* processor, const juce::String& name)
{
    if (ta::isInstalledPresetCategory (ta::escapePresetName (name)))
        return false;

    // The folder must then lie below a preset root and be a direct child of this processor's user
    // folder; otherwise the deletion is refused and logged.
    const auto folder = userCategoryFolder (processor, name, false);

    // Never the root, never anything that is not a category folder of the user's presets.
    if (folder == juce::File() || ! ta::isInsidePresetFolders (folder)
        || folder.getParentDirectory() != ta::getUserPresetFolder (processor))
    {
        logRefusedName ("deleting the preset category", name);
        return false;
    }

    if (! folder.isDirectory())
        return false;

    // Passing false deletes symbolic links inside the folder as links, without following them.
    return folder.deleteRecursively (false);
}

bool deletePreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name)
{
    if (ta::isInstalledPresetCategory (ta::escapePresetName (category)))
        return false;

    // An empty category is allowed here and means the root, where "Default" is saved.
    const auto folder = userCategoryFolder (processor, category, true);
    const auto fileName = ta::escapePresetName (name + ".tvp");

    // The bare name is checked as well, so an empty name that would leave only the extension is
    // refused.
    if (folder == juce::File() || ta::escapePresetName (name).isEmpty() || ! ta::isSafePresetFolderEntry (fileName))
    {
        logRefusedName ("deleting the preset", category + "/" + name);
        return false;
    }

    const auto file = folder.getChildFile (fileName);

    // A preset that is not there returns false without a log line.
    if (! ta::isInsidePresetFolders (file) || ! file.existsAsFile())
        return false;

    return file.deleteFile();
}
} // namespace ta

//==============================================================================
// Processor operations

TaJucePreset TaJuceProcessorBase::getCurrentPreset()
{
    // stateLock guards currentPreset, and a copy is returned; juce::CriticalSection is re-entrant,
    // so the nested locks in the methods below do not deadlock.
    const juce::ScopedLock sl (stateLock);
    return currentPreset;
}

// Reads the file named by currentPreset into it; the result is false when the file is missing,
// unreadable or not a preset.
bool TaJuceProcessorBase::readCurrentPresetFile()
{
    const juce::ScopedLock sl (stateLock);
    const auto file = currentPreset.getFile();
    juce::String problem;
    auto xml = TaJucePreset::parseFile (file, problem);

    if (xml == nullptr)
    {
        // A preset that is simply not there is not worth a line (the empty start-up preset).
        if (file.existsAsFile())
            juce::Logger::writeToLog ("WARNING: preset file \"" + ta::escapeControlCharacters (file.getFullPathName()) + "\" was not read: "
                                      + ta::escapeControlCharacters (problem));
        // read still gets nullptr, so currentPreset takes whatever state read gives for no XML,
        // and loadCurrentPreset applies that.
        currentPreset.read (nullptr);
        return false;
    }

    // The XML is upgraded in place before reading, so older files are read in the current layout.
    upgradePresetXml (*xml);

    if (! currentPreset.read (xml.get()))
    {
        juce::Logger::writeToLog ("WARNING: preset file \"" + ta::escapeControlCharacters (file.getFullPathName()) + "\" is not a preset (root element <"
                                  + ta::escapeControlCharacters (xml->getTagName()) + ">)");
        return false;
    }

    return true;
}

bool TaJuceProcessorBase::loadCurrentPreset()
{
    const juce::ScopedLock sl (stateLock);
    // The preset is applied even when reading failed; the result only reports whether the file was
    // read.
    const bool result = readCurrentPresetFile();
    currentPreset.applyToProcessor();
    return result;
}

bool TaJuceProcessorBase::loadFirstPreset()
{
    const juce::ScopedLock sl (stateLock);
    // With an empty category and name this resolves to the first preset of the root folder, or to
    // getFirstPreset when the root holds none.
    currentPreset = ta::getPresetOrFirst (this, {}, {});
    return loadCurrentPreset();
}

bool TaJuceProcessorBase::loadPreset (const juce::String& category, const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    currentPreset.setPreset (this, category, name);
    const bool result = loadCurrentPreset();

    // Runs even when loading failed: the parameter map is upgraded from the file's version, then
    // the version is marked current so the map is not upgraded twice.
    if (currentPreset.getFileVersion() != getParamMapVersion())
    {
        upgradeParamMap (currentPreset.getFileVersion());
        currentPreset.setFileVersion (getParamMapVersion());
    }

    return result;
}

void TaJuceProcessorBase::selectNextPreset()
{
    const juce::ScopedLock sl (stateLock);
    // Only selects; nothing is read or applied until a load.
    currentPreset = ta::getNextPreset (this, currentPreset.getCategory(), currentPreset.getName());
}

void TaJuceProcessorBase::selectPreviousPreset()
{
    const juce::ScopedLock sl (stateLock);
    currentPreset = ta::getPreviousPreset (this, currentPreset.getCategory(), currentPreset.getName());
}

bool TaJuceProcessorBase::loadNextPreset()
{
    const juce::ScopedLock sl (stateLock);
    // The lock is taken again inside the calls; holding it here keeps the select and the load
    // together as one step for other threads.
    selectNextPreset();
    return loadCurrentPreset();
}

bool TaJuceProcessorBase::loadPreviousPreset()
{
    const juce::ScopedLock sl (stateLock);
    selectPreviousPreset();
    return loadCurrentPreset();
}

bool TaJuceProcessorBase::isPresetModified()
{
    const juce::ScopedLock sl (stateLock);

    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
    {
        const float m = currentPreset.getPresentMarker (i);

        // A marker that is not above -1, NaN included, means the preset holds no value for this
        // parameter, so that parameter cannot make the preset modified.
        if (! (m > -1.0f) || isParamExcludedFromPresets (i) || ! isParamComparedForPresetModified (i))
            continue;

        // Example: a marker of 0.5 and a value of 0.5000005 differ by 5e-7, within the 1e-6
        // tolerance, so the preset is not modified.
        if (std::abs (getParamRecord (i).value - m) > 1.0e-6f)
            return true;
    }

    return false;
}

bool TaJuceProcessorBase::saveDefaultPreset()
{
    // Built with an empty category, so the file lands in the root of this processor's user
    // presets.
    TaJucePreset preset (this, {}, "Default");

    // The writer creates no folder; "Default" lives in the root of the user's presets.
    const auto folder = preset.getFolder();
    if (folder != juce::File())
        folder.createDirectory();

    // Captures the processor's present values into this local preset and writes it; this method
    // does not assign currentPreset.
    preset.captureFromProcessor();
    return preset.write();
}

bool TaJuceProcessorBase::loadDefaultPreset()
{
    const juce::ScopedLock sl (stateLock);
    int index = -1;
    currentPreset = ta::findDefaultPreset (this, index);
    // When no Default exists, currentPreset is still set to the first preset, but nothing is
    // loaded and false is returned.
    return index >= 0 && loadCurrentPreset();
}

void TaJuceProcessorBase::loadStartupPreset()
{
    const juce::ScopedLock sl (stateLock);
    int index = -1;
    // Only the index is used here; the preset found is loaded by the branch below.
    ta::findDefaultPreset (this, index);

    // A new instance takes the start-up preset's values but keeps its own identity: the
    // product state kept in the preset (track name, group, reference, group names) belongs
    // to the instance that saved it.
    const juce::ScopedValueSetter<bool> startup (m_loadingStartupPreset, true);

    if (index >= 0)
        loadDefaultPreset();
    else
        loadFirstPreset();
}

// Mode 0 steps back, mode 1 steps forward, and any other mode reloads the stored target as a redo;
// undoing reloads the stored previous preset.
void TaJuceProcessorBase::navigatePresetFiles (TaJucePresetNavUndoableAction& step, bool undoing)
{
    const juce::ScopedLock sl (stateLock);

    if (undoing)
    {
        loadPreset (step.previousFolder, step.previousName);
        return;
    }

    if (step.mode == 0 || step.mode == 1)
    {
        // The preset shown before the step is stored for undo, and the preset reached is stored
        // for redo.
        step.previousFolder = currentPreset.getCategory();
        step.previousName = currentPreset.getName();

        if (step.mode == 0) selectPreviousPreset(); else selectNextPreset();

        step.targetFolder = currentPreset.getCategory();
        step.targetName = currentPreset.getName();

        // A preset that does not load is skipped in the direction of travel.
        if (! loadPreset (step.targetFolder, step.targetName))
        {
            // currentPreset still names the failed target, so this steps once more from it; at
            // most one preset is skipped.
            if (step.mode == 0) loadPreviousPreset(); else loadNextPreset();

            step.targetFolder = currentPreset.getCategory();
            step.targetName = currentPreset.getName();
        }
    }
    else
    {
        loadPreset (step.targetFolder, step.targetName);
    }
}
