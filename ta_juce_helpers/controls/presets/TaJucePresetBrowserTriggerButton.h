#pragma once

#include "ta_juce_helpers/controls/popup/TaJucePopUpTriggerButton.h"

#include <memory>

class TaJucePresetBrowser;
class TaJuceOglFont;

/** The button that opens the preset browser over the whole editor: the file browser when the
    processor uses preset files, else the browser of its programs. The browser is made on the
    first opening, takes the button's settings, and is kept until the button goes.
    Message thread. */
class TaJucePresetBrowserTriggerButton : public TaJucePopUpTriggerButton
{
public:
    explicit TaJucePresetBrowserTriggerButton (const juce::String& componentName = "TaJucePresetBrowserTriggerButton");
    ~TaJucePresetBrowserTriggerButton() override;

    void showPopupContent() override              { showBrowser(); }
    void hidePopupContent() override              { hideBrowser(); }
    void createPopupContent() override            { createBrowser(); }

    void showBrowser();
    void hideBrowser();
    void createBrowser();
    /** The parameter range a factory item restores. */
    virtual void setParameterRange (int first, int end);
    /** Makes the browser of the persistent value sets, when no browser exists yet. */
    void createPersistentParamsBrowser();

    TaJucePresetBrowser* getBrowser() const noexcept   { return m_browser.get(); }

    void controlValueChanged (TaJuceControl* control) override;

    // Copied into each new browser.
    bool m_closeOnSelect = false;
    bool m_showSetDefault = false;
    int m_firstParameter = 0, m_endParameter = 3000;
    int m_flagsMask = -1;
    bool m_showNumbers = true;
    bool m_fillNameFromProgram = true;
    TaJuceOglFont* m_browserFont = nullptr;

private:
    void copySettingsInto (TaJucePresetBrowser& browser) const;

    std::unique_ptr<TaJucePresetBrowser> m_browser;

    JUCE_DECLARE_NON_COPYABLE (TaJucePresetBrowserTriggerButton)
};
