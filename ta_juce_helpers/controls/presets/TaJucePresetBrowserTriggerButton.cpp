/*
 * Owns the preset browser, which is made lazily on the first create or show. The kind depends on
 * the processor's usePresetFiles flag, or it is the persistent-values browser when
 * createPersistentParamsBrowser runs first. The button's settings are copied into the new browser.
 * Showing sets the browser's font and bounds, registers this button as its listener, adds it to
 * the editor's OpenGL children and calls its show. Whichever browser is made first stays for the
 * button's lifetime, so createPersistentParamsBrowser must run before the first showBrowser or
 * createBrowser.
 */
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserTriggerButton.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserPersistentParams.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetFileBrowser.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

TaJucePresetBrowserTriggerButton::TaJucePresetBrowserTriggerButton (const juce::String& componentName)
    : juce::Component (componentName),
      TaJucePopUpTriggerButton (componentName)
{
}

TaJucePresetBrowserTriggerButton::~TaJucePresetBrowserTriggerButton()
{
    // Unregisters this button before the browser is destroyed, so the browser holds no listener
    // pointer to a button that is going away.
    if (m_browser != nullptr)
        m_browser->removeListener (this);
    m_browser.reset();
}

// Only stored here; the range reaches a browser through copySettingsInto, which runs only when a
// browser is made, so an existing browser keeps its old range.
void TaJucePresetBrowserTriggerButton::setParameterRange (int first, int end)
{
    m_firstParameter = first;
    m_endParameter = end;
}

void TaJucePresetBrowserTriggerButton::copySettingsInto (TaJucePresetBrowser& browser) const
{
    // A one-time copy: later changes to the button's fields do not reach a browser that already
    // exists.
    browser.m_closeOnSelect = m_closeOnSelect;
    browser.m_showSetDefault = m_showSetDefault;
    browser.m_firstParameter = m_firstParameter;
    browser.m_endParameter = m_endParameter;
    browser.m_flagsMask = m_flagsMask;
    browser.m_showNumbers = m_showNumbers;
    browser.m_fillNameFromProgram = m_fillNameFromProgram;
}

void TaJucePresetBrowserTriggerButton::createBrowser()
{
    // The first browser is kept, so a later change of the processor's usePresetFiles flag does not
    // replace it.
    if (m_browser != nullptr)
        return;
    auto* editor = getOwningEditor();
    auto* processor = editor != nullptr ? editor->getProcessor() : nullptr;

    // Without an editor or a processor the program browser is made.
    if (processor != nullptr && processor->usePresetFiles)
        m_browser = std::make_unique<TaJucePresetFileBrowser> (this, editor, "TaJucePresetFileBrowser");
    else
        m_browser = std::make_unique<TaJucePresetBrowser> (this, editor, "TaJucePresetBrowsers");
    copySettingsInto (*m_browser);
}

void TaJucePresetBrowserTriggerButton::createPersistentParamsBrowser()
{
    if (m_browser != nullptr)
        return;
    m_browser = std::make_unique<TaJucePresetBrowserPersistentParams> (this, getOwningEditor(), "TaJucePresetBrowserPersistentParams");
    copySettingsInto (*m_browser);
}

void TaJucePresetBrowserTriggerButton::showBrowser()
{
    // Does nothing when a browser already exists, including a persistent-values browser made
    // earlier.
    createBrowser();
    auto* editor = getOwningEditor();
    if (editor == nullptr || m_browser == nullptr)
        return;

    // The button's own font when one is set, else the editor surface's font 1.
    m_browser->setFont (m_browserFont != nullptr ? m_browserFont : editor->m_oglComponent.getFont (1));
    {
        // Bounds are changed under the surface's render lock, the lock frames are drawn under, so
        // a frame never sees a half-changed size.
        const juce::ScopedLock lock (editor->m_oglComponent.m_renderLock);
        m_browser->setBounds (m_panel.getBounds());
    }
    m_browser->addListener (this);
    editor->addAndShowOglChild (m_browser.get());
    // Called after the bounds are set, so the layout done in show works from the panel's size.
    m_browser->show();
}

void TaJucePresetBrowserTriggerButton::hideBrowser()
{
    if (m_browser == nullptr)
        return;
    // The browser is hidden, not destroyed; the file browser's hide also stops its timer and ends
    // the gesture that show began.
    m_browser->setVisible (false);
    m_browser->hide();
}

void TaJucePresetBrowserTriggerButton::controlValueChanged (TaJuceControl* control)
{
    TaJucePopUpTriggerButton::controlValueChanged (control);
}
