// The host's state chunk (the framework's settings block and the product's block), the
// parameter-map versions, and the layout work that loads the start-up preset.
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceHostValueSync.h"
#include "ta_juce_helpers/processor/TaJucePrograms.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceXmlText.h"
#include "ta_juce_helpers/platform/TaJuceDesktopSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
const char stateMagic[4] = { 'V', 'C', '2', '!' };

juce::uint32 readLittleEndian32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

//==============================================================================
// The newer-version warning: at most once per process, shown later on the message thread.

std::atomic<bool> newerVersionWarningPosted { false };
std::atomic<int> newerVersionWarningsPosted { 0 };

struct WarningHandler
{
    juce::CriticalSection lock;
    std::function<void (const juce::String&)> handler;
};

WarningHandler& warningHandler()
{
    static WarningHandler h;
    return h;
}

/** Why the box cannot be shown here, or empty when it can. */
juce::String whyNoWindows()
{
    // Without a display (a headless host, a render server) JUCE has no screen to put a box on.
    const char* x11 = std::getenv ("DISPLAY");
    if (x11 == nullptr || *x11 == 0)
        return "no display";

    // On a bare X server (no window manager ever ran, as under a headless host's virtual
    // display) JUCE's window, shown before an editor had the window manager's atoms made
    // (platform/TaJuceWindowManagerAtoms), would end the host's process with an X error.
    if (! ta::isWindowManagerRunning())
        return "no window manager";

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "no display";

    return {};
}

class ShowOldVersionMessage : public juce::CallbackMessage
{
public:
    explicit ShowOldVersionMessage (const juce::String& messageText) : text (messageText) {}

    void messageCallback() override
    {
        std::function<void (const juce::String&)> handler;
        {
            auto& h = warningHandler();
            const juce::ScopedLock sl (h.lock);
            handler = h.handler;
        }

        if (handler != nullptr)
        {
            handler (text);
            return;
        }

        const auto reason = whyNoWindows();

        if (reason.isNotEmpty())
        {
            juce::Logger::writeToLog ("WARNING: " + text + " (" + reason + ": the message box was not shown)");
            return;
        }

        // Asynchronous: the box never blocks the thread that restored the session.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "WARNING", text);
    }

private:
    juce::String text;
};

void postNewerVersionWarning()
{
    if (newerVersionWarningPosted.exchange (true))
        return;

    ++newerVersionWarningsPosted;

    const auto text = "This session was saved with a newer version of " + getProductName()
                    + " than the one you have installed. "
                    + "You may lose session data if saving out with this plugin. "
                    + "Please update to the latest version.";

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        juce::Logger::writeToLog ("WARNING: " + text + " (no message thread: the message box was not shown)");
        return;
    }

    (new ShowOldVersionMessage (text))->post();
}

/** Reads LOADEDFROMPREV (JUCE's base-64 form: the decimal size, '.', 6-bit characters) only
    when the characters can hold the size they announce. */
bool decodeKeptPresetData (const juce::String& text, juce::MemoryBlock& result, juce::String& problem)
{
    const int dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
    {
        problem = "it does not start with a byte count and a '.'";
        return false;
    }

    const juce::uint64 announced = (juce::uint64) text.substring (0, dot).getLargeIntValue();
    juce::uint64 characters = 0;

    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty(); ++p)
        if (*p >= 43 && *p <= 122)   // the characters JUCE's decoder takes in
            ++characters;

    if (announced > characters * 6 / 8)
    {
        problem = "it announces " + juce::String ((juce::int64) announced) + " bytes but its "
                + juce::String ((juce::int64) characters) + " characters hold at most "
                + juce::String ((juce::int64) (characters * 6 / 8));
        return false;
    }

    return result.fromBase64Encoding (text);
}
} // namespace

void TaJuceProcessorBase::setNewerVersionWarningHandler (std::function<void (const juce::String&)> handler)
{
    auto& h = warningHandler();
    const juce::ScopedLock sl (h.lock);
    h.handler = std::move (handler);
}

int TaJuceProcessorBase::getNumNewerVersionWarningsPosted()
{
    return newerVersionWarningsPosted.load();
}

//==============================================================================
void TaJuceProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    // A host saves what it shows: a program it asked for on its audio thread is loaded, and
    // values still on their way to it get there, first.
    m_programs->loadRequestedProgram();
    completeHostValueReports();

    // No program loads while the state is written (the load lock comes before the state lock).
    const juce::ScopedLock loads (m_programs->getLoadLock());
    const juce::ScopedLock sl (stateLock);

    juce::MemoryBlock framework, product;
    writeFrameworkState (framework);
    writeProductState (product);

    destData.reset();
    destData.append (framework.getData(), framework.getSize());
    destData.append (product.getData(), product.getSize());
}

void TaJuceProcessorBase::writeFrameworkState (juce::MemoryBlock& destData)
{
    const juce::ScopedLock loads (m_programs->getLoadLock());
    const juce::ScopedLock sl (stateLock);

    juce::XmlElement root ("MYPLUGINSETTINGS");
    root.setAttribute ("CURRENTPRESET", juce::String (currentProgram.load()));
    addExtraSettingsToXml (root);

    if (hasKeptPresetData)
        root.setAttribute ("LOADEDFROMPREV", keptPresetData.toBase64Encoding());

    if (usePresetFiles)
    {
        auto* presetData = root.createNewChildElement ("PRESETDATA");
        presetData->setAttribute ("FOLDERNAME", currentPreset.getCategory());
        presetData->setAttribute ("FILENAME", currentPreset.getDisplayName());
    }

    const int numParams = juce::jmin (getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    const int programs = juce::jlimit (0, (int) kTaNumPrograms, numPrograms);

    for (int j = 0; j < programs; ++j)
    {
        const auto& block = programBlock (j);
        auto* program = root.createNewChildElement ("PRESET" + juce::String (j));

        for (int i = 0; i < numParams; ++i)
            program->setAttribute (getParamIdString (i), ta::formatXmlNumber ((double) block.records[i].value.load()));

        program->setAttribute ("PRESETNAME", getProgramName (j));
    }

    // JUCE's copyXmlToBinary would add an XML declaration: the block is written here.
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto length = (juce::uint32) text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out (destData, false);
    out.write (stateMagic, 4);
    out.writeInt ((int) length);   // little-endian
    out.write (text.toRawUTF8(), length);
    out.writeByte (0);
}

void TaJuceProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    // No program loads beside the restore: one running ends first (the load lock comes before
    // the state lock). The session sets its own program: one the host asked for before is not
    // loaded after it.
    const juce::ScopedLock loads (m_programs->getLoadLock());
    const juce::ScopedLock sl (stateLock);
    m_programs->dropRequestedProgram();
    // The host reads every value again after a restore (VST3's controller state follows the
    // component's): nothing that waited is reported after it, nor anything of the restore.
    const TaJuceHostValueSync::ScopedRestore restoring (*m_hostValueSync);

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const juce::uint64 size = (bytes != nullptr && sizeInBytes > 0) ? (juce::uint64) sizeInBytes : 0;
    juce::uint64 n = 0;   // bytes that belong to the settings block

    if (size > maxStateChunkBytes)
    {
        juce::Logger::writeToLog ("ERROR: the session's state chunk is " + juce::String ((juce::int64) size)
                                  + " bytes long, more than the " + juce::String ((juce::int64) maxStateChunkBytes)
                                  + " accepted; nothing was restored");
        return;
    }

    if (size >= 4 && std::memcmp (bytes, stateMagic, 4) == 0)
    {
        bool readable = false;

        if (size < 8)
        {
            juce::Logger::writeToLog ("ERROR: the session's state chunk ends after " + juce::String ((int) size)
                                      + " bytes, inside the length of its settings block; the settings were not restored");
            n = size;
        }
        else
        {
            // Computed in 64 bits: a length near 2^32 must not wrap around.
            const juce::uint64 length = readLittleEndian32 (bytes + 4);
            const juce::uint64 end = length + 9;

            if (end > size)
            {
                juce::Logger::writeToLog ("ERROR: the settings block of the session's state chunk claims "
                                          + juce::String ((juce::int64) length) + " bytes of text, but the chunk holds only "
                                          + juce::String ((juce::int64) (size - juce::jmin (size, (juce::uint64) 9)))
                                          + "; the settings were not restored");
                n = size;
            }
            else if (length == 0)
            {
                juce::Logger::writeToLog ("WARNING: the settings block of the session's state chunk is empty");
                n = end;
            }
            else
            {
                readFrameworkState (bytes, (int) end);
                readable = true;
                n = end;
            }
        }

        if (! readable)
        {
            paramMapVersionFound = false;
            stateRestored = true;
        }
    }

    if (n < size)
        readProductState (bytes + n, (int) (size - n));

    checkParamMapVersionCompatibility();
}

void TaJuceProcessorBase::readFrameworkState (const void* data, int size)
{
    const juce::ScopedLock loads (m_programs->getLoadLock());
    const juce::ScopedLock sl (stateLock);
    paramMapVersionFound = false;

    std::unique_ptr<juce::XmlElement> root;
    juce::String problem;

    if (data != nullptr && size > 8)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto length = juce::jmin ((juce::uint64) readLittleEndian32 (bytes + 4), (juce::uint64) size - 8);

        if (length > ta::maxXmlTextBytes)
        {
            problem = "its text is " + juce::String ((juce::int64) length) + " bytes long, more than the "
                    + juce::String ((juce::int64) ta::maxXmlTextBytes) + " accepted";
        }
        else
        {
            bool utf8 = true;
            const auto text = ta::textFromUntrustedBytes (bytes + 8, (size_t) length, &utf8);

            if (! utf8)
                juce::Logger::writeToLog ("WARNING: the session's settings block is not UTF-8 text; it was read as Latin-1");

            root = ta::parseUntrustedXml (text, problem);
        }
    }
    else
    {
        problem = "it is too short";
    }

    if (root != nullptr && root->getTagName() != "MYPLUGINSETTINGS")
    {
        problem = "its root element is <" + root->getTagName().substring (0, 64) + ">, not <MYPLUGINSETTINGS>";
        root.reset();
    }

    if (root == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: the session's settings block was not restored: " + ta::escapeControlCharacters (problem));
        stateRestored = true;
        return;
    }

    juce::StringArray problems;

    // 1. The preset the session was on (its file is read, not applied).
    if (usePresetFiles)
    {
        if (auto* presetData = ta::findChildElement (*root, "PRESETDATA", false))
        {
            const auto folder = presetData->getStringAttribute ("FOLDERNAME");
            const auto file = presetData->getStringAttribute ("FILENAME");

            if ((folder.isNotEmpty() && file.isNotEmpty()) || file == "Default")
            {
                const auto escapedFolder = ta::escapePresetName (folder);

                if (escapedFolder.isNotEmpty() && ! ta::isSafePresetFolderEntry (escapedFolder))
                {
                    problems.add ("the preset folder name \"" + folder.substring (0, 64) + "\" leaves the preset folder; the preset was not read");
                }
                else
                {
                    currentPreset.setPreset (this, folder, file);

                    if (! readCurrentPresetFile() && ! currentPreset.fileExists())
                        problems.add ("the preset \"" + file.substring (0, 64) + "\" of the category \"" + folder.substring (0, 64)
                                      + "\" has no file (any more); the session's own values are used");

                    changeProgramName (currentProgram, file);
                    updateHostDisplay();
                }
            }
        }
    }

    // 2. The programs. The first child of each name counts.
    const int programs = juce::jlimit (0, (int) kTaNumPrograms, numPrograms);
    juce::XmlElement* programElements[kTaNumPrograms] = {};

    for (auto* child : root->getChildIterator())
    {
        const auto& tag = child->getTagName();

        if (! tag.startsWith ("PRESET") || tag.length() < 7 || tag.length() > 8)
            continue;

        const auto number = tag.substring (6);
        if (! number.containsOnly ("0123456789") || (number.length() > 1 && number[0] == '0'))
            continue;

        const int j = number.getIntValue();
        if (j < programs && programElements[j] == nullptr)
            programElements[j] = child;
    }

    const int numParams = juce::jmin (getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    const auto versionId = getParamIdString (getParamMapVersionParamIndex());
    TaXmlValueProblems valueProblems;

    for (int j = 0; j < programs; ++j)
    {
        auto* program = programElements[j];
        if (program == nullptr)
            continue;

        auto& block = programBlock (j);
        changeProgramName (j, program->getStringAttribute ("PRESETNAME"));
        const bool isCurrent = (j == currentProgram.load());

        for (int i = 0; i < numParams; ++i)
        {
            float v = getDeclaredDefaultValue (i);
            juce::String text;

            if (ta::getAttribute (*program, getParamIdString (i), text))
            {
                bool absent = false;   // a non-finite value keeps the declared default
                v = ta::readParameterValue (text, v, valueProblems, absent);
            }

            auto& r = block.records[i];
            r.previousValue = r.value.load();
            r.value = v;

            if (r.value.load() != r.previousValue.load())
            {
                r.changed = true;
                lastReportedParam = i;
                needsGuiRefresh = true;
            }

            if (isCurrent)
            {
                parameterChanged (i);

                if (isParamSentToHost (i))
                    reportValueToHost (i, v);
            }
        }

        paramMapVersionFound = program->hasAttribute (versionId);
    }

    if (valueProblems.notFinite > 0)
        problems.add (juce::String (valueProblems.notFinite) + " value(s) not finite, taken as the parameters' defaults");
    if (valueProblems.outOfRange > 0)
        problems.add (juce::String (valueProblems.outOfRange) + " value(s) outside 0..1, limited");
    if (valueProblems.notNumbers > 0)
        problems.add (juce::String (valueProblems.notNumbers) + " value(s) not a number, read as 0");

    // 3. The current program, applied through the central setter.
    int program = 0;
    juce::String programText;

    if (ta::getAttribute (*root, "CURRENTPRESET", programText))
    {
        bool digits = false;
        program = ta::parseDecimalInt (programText, &digits);

        if (! digits || program < 0 || program >= programs)
        {
            problems.add ("the current program \"" + programText.substring (0, 32) + "\" is not one of 0.."
                          + juce::String (programs - 1) + "; program 0 was taken");
            program = 0;
        }
    }

    // Now, on this thread (also where the host processes), under the load lock held above.
    m_programs->loadProgram (program);

    // 4. The product's settings on the root.
    readExtraSettingsFromXml (*root);

    // 5. Preset data of an earlier version, kept as it came.
    juce::String kept;
    if (ta::getAttribute (*root, "LOADEDFROMPREV", kept))
    {
        juce::MemoryBlock block;
        juce::String keptProblem;

        if (decodeKeptPresetData (kept, block, keptProblem))
        {
            keptPresetData = std::move (block);
            hasKeptPresetData = true;
        }
        else
        {
            problems.add ("LOADEDFROMPREV was ignored: " + keptProblem);
        }
    }

    for (auto& p : problems)
        juce::Logger::writeToLog ("WARNING: session settings: " + ta::escapeControlCharacters (p));

    stateRestored = true;
}

//==============================================================================
void TaJuceProcessorBase::checkParamMapVersionCompatibility()
{
    updatePersistentParamMapVersion();

    const int index = getParamMapVersionParamIndex();

    if (! paramMapVersionFound)
    {
        setParameterValue (index, 0.001f, false);
        paramMapVersionFound = true;
    }

    const int loaded = ta::decodeParamChoice (getParamRecord (index).value);
    const int code = getParamMapVersion();

    if (loaded == code)
        return;

    juce::Logger::writeToLog ("TaJuceEditorBase::checkParamMapVersionCompatibility: nLoadingInVersion="
                              + juce::String (loaded) + ", nCodeVersion=" + juce::String (code));

    if (loaded < code)
    {
        for (int v = loaded; v < code; ++v)
            upgradeParamMap (v);

        setParameterValue (index, ta::encodeParamChoice (code), false);
    }
    else
    {
        postNewerVersionWarning();
    }
}

void TaJuceProcessorBase::updatePersistentParamMapVersion()
{
    const int index = getPersistentParamMapVersionParamIndex();

    if (! persistentMapVersionSet)
    {
        setParameterValue (index, 0.001f, false);
        persistentMapVersionSet = true;
    }

    const int stored = ta::decodeParamChoice (getParamRecord (index).value);
    const int code = getPersistentParamMapVersion();

    if (stored < code)
    {
        for (int v = stored; v < code; ++v)
            upgradePersistentParamMap (v);

        setParameterValue (index, ta::encodeParamChoice (code), false);
    }
}

//==============================================================================
void TaJuceProcessorBase::processorLayoutsChanged()
{
    // JUCE also announces the buses while the base class is being built: the work below
    // needs the product's parameters.
    if (numHostParams <= 0 || getNumHostParametersRegistered() < numHostParams)
        return;

    m_layoutWorkDone = true;

    const juce::ScopedLock sl (stateLock);

    if (! usePresetFiles)
        return;

    if (stateRestored)
    {
        readCurrentPresetFile();

        // A session without a current preset keeps the program name it restored.
        if (currentPreset.getName().isNotEmpty())
            changeProgramName (currentProgram, currentPreset.getDisplayName());

        updateHostDisplay();
        return;
    }

    loadStartupPreset();

    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
        setParameterDefaultValue (i, getParameter (i));

    clearUndoHistoryFromAnyThread();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
