#pragma once

#include "ta_juce_helpers/controls/menu/TaJuceMenuScreen.h"

#include <juce_core/juce_core.h>

/*  The pages of the in-plug-in menu: the main page, Credits and Options, the manual and its
    error page, the maker's web site, the error page of a web link and the page that closes the
    menu. The update-check pages are in TaJuceUpdateScreens.h. */

class TaJuceProcessorBase;

/** Version line, a licence line, links to the other pages and " Close ". */
class TaJuceMenuScreenMainMenu : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;

    /** "Version " + version + " 64bit" (+ " (DSP)", + " (VENUE)"). */
    static juce::String versionLine (const juce::String& version, bool dsp, bool venue);
    static constexpr const char* secondLine = "Licensed under the GNU GPL, version 3 or later";
};

/** The options "Show profiling" and "Export Support", the credits in a new random order each
    time, the plug-in technology line, the web-site link and "Back". */
class TaJuceMenuScreenCreditsAndOptions : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;

    /** The framework's credits: invented team labels, never names of people. */
    static juce::StringArray frameworkCredits();
    /** The technology line for a JUCE wrapper type (an int of juce::AudioProcessor::WrapperType);
        empty for a wrapper without one. */
    static juce::String technologyLine (int wrapperType);
    static constexpr const char* webSiteLinkText = "Visit the TARVO Audio web site";
};

/** Opens the manual (an existing regular file at the installed path) and goes back to the main
    page; a manual that is not there shows its error page, one that could not be opened the
    open-link error page. */
class TaJuceMenuScreenOpenManual : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

/** The manual was not found: where it was looked for (on a line of its own), and whom to
    write to. */
class TaJuceMenuScreenOpenManualError : public TaJuceMenuScreen
{
public:
    TaJuceMenuScreenOpenManualError (TaJuceMenu* menu, const juce::String& manualPath)
        : TaJuceMenuScreen (menu), m_manualPath (manualPath) {}
    void addItems (TaJuceMenu* menu) override;

    static juce::String errorText (const juce::String& manualPath, const juce::String& supportAddress);
    /** The path as the page shows it: without an installation ta::getManualPath gives the
        file name after a backslash, shown after the platform's separator instead. */
    static juce::String shownPath (const juce::String& manualPath);

private:
    const juce::String m_manualPath;
};

/** Opens the maker's web site and goes back to the main page, or shows the link's error page. */
class TaJuceMenuScreenOpenCompanyWebSite : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

/** A web link or the manual could not be opened (no opener found or started, see the log):
    the maker's site to visit instead (the manual's file to open by hand), whom to write to, and
    "Ok". */
class TaJuceMenuScreenOpenLinkError : public TaJuceMenuScreen
{
public:
    /** The page of a web link; with 'document', the page of that file (the manual). */
    explicit TaJuceMenuScreenOpenLinkError (TaJuceMenu* menu, const juce::File& document = {})
        : TaJuceMenuScreen (menu), m_document (document) {}
    void addItems (TaJuceMenu* menu) override;

    static juce::String errorText (const juce::String& serverAddress, const juce::String& supportAddress);
    static juce::String documentErrorText (const juce::File& document, const juce::String& supportAddress);

    /** Opens the named hotlink in the browser; the next page is the main page when the browser
        was started, else this error page. */
    static void openOrSayWhyNot (TaJuceMenu* menu, const juce::String& linkName, const TaJuceProcessorBase* processor);

private:
    const juce::File m_document;
};

/** Closes the menu: ShowBaseMenu to 0; the editor's next refresh hides the menu. */
class TaJuceMenuScreenPluginGui : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};
