#pragma once

#include <juce_core/juce_core.h>

class TaJuceMenu;
class TaJuceProcessorBase;

/** One page of the in-plug-in menu. show() places the heading and then the page's own lines
    (addItems); a page that only acts (opens a file, a web page) does its work in addItems and
    names the page to show next (TaJuceMenu::setNextScreen). Pages are small objects made with
    new and owned by whatever holds them: a link slot, the menu's next or delayed page, or the
    menu as its current page. Message thread.
*/
class TaJuceMenuScreen
{
public:
    explicit TaJuceMenuScreen (TaJuceMenu* menu) : m_menu (menu) {}
    virtual ~TaJuceMenuScreen() = default;

    /** The page's lines below the heading. */
    virtual void addItems (TaJuceMenu* menu) = 0;

    /** The column width back to 300, the heading, then addItems. */
    virtual void show();

    /** The processor of the menu's editor; null without editor or processor. */
    TaJuceProcessorBase* getProcessor() const;

    TaJuceMenu* const m_menu;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceMenuScreen)
};
