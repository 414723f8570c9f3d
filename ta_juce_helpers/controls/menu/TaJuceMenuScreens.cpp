#include "ta_juce_helpers/controls/menu/TaJuceMenuScreens.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenu.h"
#include "ta_juce_helpers/controls/menu/TaJuceUpdateScreens.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/platform/TaJuceDetachedProcessEnd.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

//==============================================================================
juce::String TaJuceMenuScreenMainMenu::versionLine (const juce::String& version, bool dsp, bool venue)
{
    auto line = "Version " + version + " 64bit";
    if (dsp)
        line << " (DSP)";
    if (venue)
        line << " (VENUE)";
    return line;
}

void TaJuceMenuScreenMainMenu::addItems (TaJuceMenu* menu)
{
    auto* processor = getProcessor();
    const bool venue = processor != nullptr && processor->isVenueVersion;

    menu->addItem (versionLine (getProductVersion(), processor != nullptr && processor->isDspVersion != 0, venue), 13);
    menu->addItem (secondLine, 13);
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Credits and Options", new TaJuceMenuScreenCreditsAndOptions (menu));
    if (! venue)
    {
        menu->addScreenLink ("Open manual", new TaJuceMenuScreenOpenManual (menu));
        menu->addScreenLink ("Check for updates", new TaJuceMenuScreenCheckForUpdates (menu));
    }
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink (" Close ", new TaJuceMenuScreenPluginGui (menu));
}

//==============================================================================
juce::StringArray TaJuceMenuScreenCreditsAndOptions::frameworkCredits()
{
    return { "Alignment Research", "Correlation Engine", "Delay Lines", "Polarity Desk", "Interface Design",
             "Texture Fonts", "Render Loop", "Settings Store", "Preset Files", "Host Wrappers", "Test Host",
             "Fuzzing Rig", "Benchmarks", "Documentation", "Release Crew", "Support Desk", "Field Testers",
             "Listening Panel" };
}

juce::String TaJuceMenuScreenCreditsAndOptions::technologyLine (int wrapperType)
{
    using W = juce::AudioProcessor::WrapperType;
    switch ((W) wrapperType)
    {
        case W::wrapperType_VST:        return "VST by Steinberg Media Technologies GmbH";
        case W::wrapperType_VST3:       return "VST3 by Steinberg Media Technologies GmbH";
        case W::wrapperType_AudioUnit:  return "AU by Apple Computer Inc";
        case W::wrapperType_AAX:        return "AAX technology by Avid";
        default:                        break;
    }
    return {};
}

void TaJuceMenuScreenCreditsAndOptions::addItems (TaJuceMenu* menu)
{
    TaJuceMenu::menuColumnWidth = 350;

    auto* editor = menu->getEditor();
    auto* processor = getProcessor();
    const bool venue = processor != nullptr && processor->isVenueVersion;

    menu->addTextLine ("Options");
    if (processor != nullptr)
    {
        const bool compact = editor != nullptr && editor->useCompactOptionsLayout();
        menu->addOnOffOption ("Show profiling", processor->getShowProfilingParamIndex(), compact ? 0 : 2);
        menu->addOnOffOption ("Export Support", processor->getExportSupportParamIndex(), compact ? 1 : 2);
    }
    if (editor != nullptr)
        editor->addProductOptions (menu);

    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addTextLine ("Credits");

    auto names = frameworkCredits();
    if (editor != nullptr)
        names.addArray (editor->getProductCredits());

    const int perLine = editor != nullptr && editor->getWidth() < 250 ? 2 : 3;
    juce::String line;
    int onLine = 0;
    auto& random = juce::Random::getSystemRandom();
    while (! names.isEmpty())
    {
        const int pick = random.nextInt (names.size());
        if (line.isNotEmpty())
            line << ", ";
        line << names[pick];
        names.remove (pick);
        if (++onLine == perLine)
        {
            menu->addItem (line, 13);
            line.clear();
            onLine = 0;
        }
    }
    if (line.isNotEmpty())
        menu->addItem (line, 13);

    menu->addSpace (TaJuceMenu::groupSpace);
    if (processor != nullptr)
    {
        const auto technology = technologyLine (processor->wrapperKind);
        if (technology.isNotEmpty())
            menu->addItem (technology, 13);
    }
    if (editor != nullptr)
    {
        editor->addCreditsTechnologyExtras (menu);
        editor->addCreditsScreenExtras (menu);
    }

    menu->addSpace (TaJuceMenu::groupSpace);
    if (! venue)
    {
        menu->addSpace (TaJuceMenu::groupSpace);
        menu->addScreenLink (webSiteLinkText, new TaJuceMenuScreenOpenCompanyWebSite (menu));
    }
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Back", new TaJuceMenuScreenMainMenu (menu));
}

//==============================================================================
void TaJuceMenuScreenOpenManual::addItems (TaJuceMenu* menu)
{
    const auto path = ta::getManualPath();
    const auto manual = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    // Only a manual that is not there asks for the installer: one that is there and could not
    // be opened (no opener started, see the log) gets the open-link page naming the file.
    if (path.isEmpty() || ! ta::isRegularFile (manual))
    {
        menu->setNextScreen (new TaJuceMenuScreenOpenManualError (menu, path));
        return;
    }

    // An opener that ends with a failure shortly after (no viewer for the file's type) gets
    // the same page, a moment later.
    std::unique_ptr<ta::DetachedProcessEnd> end;
    if (ta::openDocumentFile (manual, &end))
    {
        menu->setNextScreen (new TaJuceMenuScreenMainMenu (menu));
        menu->watchOpener (std::move (end), manual);
    }
    else
    {
        menu->setNextScreen (new TaJuceMenuScreenOpenLinkError (menu, manual));
    }
}

juce::String TaJuceMenuScreenOpenManualError::shownPath (const juce::String& manualPath)
{
    // Without an installation the path is the file name after a backslash (ta::getInstallFolder).
    if (manualPath.startsWithChar ('\\') && ! juce::File::isAbsolutePath (manualPath))
        return juce::File::getSeparatorString() + manualPath.substring (1);
    return manualPath;
}

juce::String TaJuceMenuScreenOpenManualError::errorText (const juce::String& manualPath, const juce::String& supportAddress)
{
    return "I'm sorry, I wasn't able to find the manual at " + shownPath (manualPath)
           + "\nYou may need to re-run the installer for this plug-in. If that doesn't help please email "
           + supportAddress;
}

void TaJuceMenuScreenOpenManualError::addItems (TaJuceMenu* menu)
{
    menu->addWrappedText (errorText (m_manualPath, TaJuceHotlink::getSupportAddress()));
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Ok", new TaJuceMenuScreenMainMenu (menu));
}

//==============================================================================
void TaJuceMenuScreenOpenCompanyWebSite::addItems (TaJuceMenu* menu)
{
    TaJuceMenuScreenOpenLinkError::openOrSayWhyNot (menu, TaJuceHotlink::webSiteLink, getProcessor());
}

//==============================================================================
void TaJuceMenuScreenOpenLinkError::openOrSayWhyNot (TaJuceMenu* menu, const juce::String& linkName, const TaJuceProcessorBase* processor)
{
    std::unique_ptr<ta::DetachedProcessEnd> end;
    if (TaJuceHotlink::openInBrowser (linkName, processor, &end))
    {
        menu->setNextScreen (new TaJuceMenuScreenMainMenu (menu));
        menu->watchOpener (std::move (end), {});
    }
    else
    {
        menu->setNextScreen (new TaJuceMenuScreenOpenLinkError (menu));
    }
}

juce::String TaJuceMenuScreenOpenLinkError::errorText (const juce::String& serverAddress, const juce::String& supportAddress)
{
    return "I'm sorry, I wasn't able to open the web page: no web browser could be started (xdg-open, package xdg-utils)."
           "\nPlease visit " + serverAddress + " in your browser. If that doesn't help please email " + supportAddress;
}

juce::String TaJuceMenuScreenOpenLinkError::documentErrorText (const juce::File& document, const juce::String& supportAddress)
{
    return "I'm sorry, I wasn't able to open the manual: no viewer could be started (xdg-open, package xdg-utils)."
           "\nPlease open " + document.getFullPathName() + " in your PDF viewer. If that doesn't help please email " + supportAddress;
}

void TaJuceMenuScreenOpenLinkError::addItems (TaJuceMenu* menu)
{
    menu->addWrappedText (m_document == juce::File()
                              ? errorText (TaJuceHotlink::getServerAddress(), TaJuceHotlink::getSupportAddress())
                              : documentErrorText (m_document, TaJuceHotlink::getSupportAddress()));
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Ok", new TaJuceMenuScreenMainMenu (menu));
}

//==============================================================================
void TaJuceMenuScreenPluginGui::addItems (TaJuceMenu*)
{
    if (auto* processor = getProcessor())
    {
        const int index = processor->getShowBaseMenuParamIndex();
        processor->setParameterValue (index, 0.0f, false);
        processor->getParamRecord (index).changed = true;
        processor->needsGuiRefresh = true;
    }
}
