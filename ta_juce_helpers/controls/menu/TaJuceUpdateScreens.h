#pragma once

#include "ta_juce_helpers/controls/menu/TaJuceMenuScreen.h"

#include <juce_core/juce_core.h>

/*  The pages of the update check: the page that asks for the version list (it shows its
    heading until the answer arrives or the fetch's time limit runs out), the four result pages
    and the page that opens the user's downloads. */

/** Starts fetching the version list; the menu shows the result page when it arrives. */
class TaJuceMenuScreenCheckForUpdates : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

class TaJuceMenuScreenNewerVersionAvailable : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

class TaJuceMenuScreenHaveCurrentVersion : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

class TaJuceMenuScreenHavePreReleaseVersion : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

/** The error page, with "Retry"; after a time-out it says the time ran out. */
class TaJuceMenuScreenErrorContactingVersionServer : public TaJuceMenuScreen
{
public:
    /** 'timeLimitMs' > 0: the fetch ended because this time limit ran out; the page says it in
        whole seconds, rounded up (never less time than was given). */
    explicit TaJuceMenuScreenErrorContactingVersionServer (TaJuceMenu* menu, int timeLimitMs = 0)
        : TaJuceMenuScreen (menu), m_timeLimitMs (timeLimitMs) {}
    void addItems (TaJuceMenu* menu) override;

private:
    const int m_timeLimitMs;
};

/** Opens the user's downloads page and goes back to the main page, or shows the link's error
    page (TaJuceMenuScreenOpenLinkError). */
class TaJuceMenuScreenOpenMyDownloads : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};
