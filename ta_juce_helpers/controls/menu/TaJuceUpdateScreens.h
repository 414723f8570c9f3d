#pragma once

#include "ta_juce_helpers/controls/menu/TaJuceMenuScreen.h"

#include <juce_core/juce_core.h>

/*  The pages of the update check: the page that asks for the version list (it shows its
    heading until the answer arrives), the four result pages and the page that opens the user's
    downloads. */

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

class TaJuceMenuScreenErrorContactingVersionServer : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};

/** Opens the user's downloads page and goes back to the main page, or shows the link's error
    page (TaJuceMenuScreenOpenLinkError). */
class TaJuceMenuScreenOpenMyDownloads : public TaJuceMenuScreen
{
public:
    using TaJuceMenuScreen::TaJuceMenuScreen;
    void addItems (TaJuceMenu* menu) override;
};
