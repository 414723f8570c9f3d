// Defaults of new instances kept in the product's settings key, their move into the preset
// "Default", and the one-line parameter log.
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// The "no default" marker: a stored value equal to it is treated as absent by readStoredDefault.
constexpr float noStoredDefault = -1.0e8f;

juce::String storedDefaultName (TaJuceProcessorBase& p, int index)
{
    // The key is built from the parameter's name, not its index, so renaming a parameter leaves
    // its old default unreachable, and two parameters with the same name share one key.
    return "TJDEFAULT " + p.getParameterName (index);
}

/** The stored default of a host parameter, when there is a usable one: exactly 4 bytes, a
    finite float, not the "none" marker. */
bool readStoredDefault (TaJuceProcessorBase& p, int index, float& value)
{
    float stored = 0.0f;

    if (! ta::readProductRegistryFloat (storedDefaultName (p, index), stored))
        return false;

    if (stored == noStoredDefault)
        return false;

    value = stored;
    return true;
}
} // namespace

void TaJuceProcessorBase::saveAsDefault()
{
    // Overwrites the key of each registered host parameter with its current record value, whether
    // or not one was stored before.
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
        ta::writeProductRegistryFloat (storedDefaultName (*this, i), getParamRecord (i).value);

    if (usePresetFiles)
    {
        const auto preset = getCurrentPreset();
        ta::writeProductRegistryString ("TJDEFAULT_PRESET_FOLDER", preset.getCategory());
        ta::writeProductRegistryString ("TJDEFAULT_PRESET_FILE", preset.getDisplayName());
    }
}

bool TaJuceProcessorBase::loadDefaultParamValues()
{
    // True only when at least one parameter had a usable stored default; restoring the preset name
    // alone does not count.
    bool applied = false;

    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
    {
        float value = 0.0f;

        if (readStoredDefault (*this, i, value))
        {
            setParameterValue (i, value, false);   // the store limits it to 0..1
            applied = true;
        }
    }

    if (usePresetFiles)
    {
        const auto file = ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE");

        // With no stored file name, the program name and current preset are left as they are.
        if (file.isNotEmpty())
        {
            changeProgramName (currentProgram, file);
            updateHostDisplay();

            const auto folder = ta::readProductRegistryString ("TJDEFAULT_PRESET_FOLDER");
            const juce::ScopedLock sl (stateLock);
            currentPreset.setPreset (this, folder, file);
        }

        // Set to 1 whenever preset files are used, even when no preset file name was stored.
        numUserPrograms = 1;
    }

    return applied;
}

bool TaJuceProcessorBase::hasDefaultParamValues()
{
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
    {
        float value = 0.0f;
        // Returns at the first usable entry; entries holding the marker are skipped.
        if (readStoredDefault (*this, i, value))
            return true;
    }

    return false;
}

void TaJuceProcessorBase::deleteDefaultParamValues()
{
    // Removes only the parameter keys; the preset folder and file keys written by saveAsDefault
    // stay.
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
        ta::deleteProductRegistryValue (storedDefaultName (*this, i));
}

void TaJuceProcessorBase::logParamValue (int index)
{
    // Control characters in the text are escaped so each entry stays on one log line, e.g. index 3
    // gives "3. <id>\t=\t<text>".
    juce::Logger::writeToLog (juce::String (index) + ". " + getParamIdString (index) + "\t=\t"
                              + ta::escapeControlCharacters (getParameterText (index)));
}

bool TaJuceProcessorBase::moveStoredDefaultsToDefaultPreset()
{
    // Its result is ignored: the parameters get the stored values, so saveDefaultPreset writes
    // them into the preset.
    loadDefaultParamValues();

    // The stored defaults go only once the preset holds them.
    if (! saveDefaultPreset())
    {
        juce::Logger::writeToLog ("ERROR: the stored default values could not be written as the preset \"Default\" in \""
                                  + ta::escapeControlCharacters (ta::getUserPresetFolder (this).getFullPathName()) + "\"; they stay stored");
        return false;
    }

    deleteDefaultParamValues();
    return true;
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
