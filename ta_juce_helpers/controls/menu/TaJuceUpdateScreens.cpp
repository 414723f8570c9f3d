#include "ta_juce_helpers/controls/menu/TaJuceUpdateScreens.h"

#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenu.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenuScreens.h"

void TaJuceMenuScreenCheckForUpdates::addItems (TaJuceMenu* menu)
{
    menu->startVersionCheck (this);
}

void TaJuceMenuScreenNewerVersionAvailable::addItems (TaJuceMenu* menu)
{
    menu->addWrappedText ("A newer version of this plug-in is available.");
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addWrappedText ("To download the latest version, visit your account page by clicking on the link below.");
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Visit 'My Downloads'", new TaJuceMenuScreenOpenMyDownloads (menu));
    menu->addScreenLink ("Back", new TaJuceMenuScreenMainMenu (menu));
}

void TaJuceMenuScreenHaveCurrentVersion::addItems (TaJuceMenu* menu)
{
    menu->addWrappedText ("You have the latest release version of this plug-in installed.");
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Ok", new TaJuceMenuScreenMainMenu (menu));
}

void TaJuceMenuScreenHavePreReleaseVersion::addItems (TaJuceMenu* menu)
{
    menu->addWrappedText ("You have a pre-release or beta version of this plug-in installed. If you discover any issues, please email "
                          + TaJuceHotlink::getSupportAddress());
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addWrappedText ("As this software has not been officially released, it is recommended that you do not use it in a production environment.");
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Ok", new TaJuceMenuScreenMainMenu (menu));
}

void TaJuceMenuScreenErrorContactingVersionServer::addItems (TaJuceMenu* menu)
{
    const int seconds = (int) ((juce::jmax (0, m_timeLimitMs) + 999LL) / 1000);   // rounded up
    const juce::String cause = seconds > 0
        ? "The version server's reply did not arrive within " + juce::String (seconds) + (seconds == 1 ? " second." : " seconds.")
        : juce::String ("There was an error contacting the version server.");
    menu->addWrappedText (cause + " Please make sure you are connected to the internet and then try again.");
    menu->addSpace (TaJuceMenu::groupSpace);
    menu->addScreenLink ("Retry", new TaJuceMenuScreenCheckForUpdates (menu));
    menu->addScreenLink ("Back", new TaJuceMenuScreenMainMenu (menu));
}

void TaJuceMenuScreenOpenMyDownloads::addItems (TaJuceMenu* menu)
{
    TaJuceMenuScreenOpenLinkError::openOrSayWhyNot (menu, TaJuceHotlink::downloadsLink, getProcessor());
}
