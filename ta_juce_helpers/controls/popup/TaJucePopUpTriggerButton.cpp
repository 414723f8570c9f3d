/*
 * Opens and closes a popup made of three owned buttons (background, panel and close button) that
 * are added to the owning editor's GL tree. mouseDown runs the normal button handling and then
 * showPopup. showPopup sizes and adds the parts under the editor's render lock, then calls
 * showPopupContent for the subclass. This button listens to its own parts and to any button it
 * sets up, and controlValueChanged uses the sender to decide whether to call hidePopup. Hiding
 * only clears visibility, so the parts stay in the tree until the destructor removes them.
 */
#include "ta_juce_helpers/controls/popup/TaJucePopUpTriggerButton.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"

TaJucePopUpTriggerButton::TaJucePopUpTriggerButton (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
}

TaJucePopUpTriggerButton::~TaJucePopUpTriggerButton()
{
    // Listeners and tree entries of the three members are removed, so the surface keeps no
    // pointers to members about to be destroyed.
    for (auto* part : { &m_popupCloseButton, &m_panel, &m_background })
    {
        part->removeListener (this);
        removeFromDrawnTree (*part);
    }
}

//==============================================================================
void TaJucePopUpTriggerButton::mouseDown (const juce::MouseEvent& e)
{
    // The base handling may lead to this button being deleted; the safe pointer guards the popup
    // call.
    juce::Component::SafePointer<juce::Component> self (this);
    TaJuceButton::mouseDown (e);
    // A locked button does not open its popup.
    if (self != nullptr && ! isLocked())
        showPopup();
}

void TaJucePopUpTriggerButton::layoutPopup()
{
    auto* editor = getOwningEditor();
    if (editor == nullptr)
        return;
    m_background.setBounds (editor->getLocalBounds());
    // The panel is sized only while it has no width, so a size set earlier is kept.
    if (m_panel.getWidth() <= 0)
        m_panel.setBounds (editor->getLocalBounds().reduced (30));
}

void TaJucePopUpTriggerButton::showPopup()
{
    auto* editor = getOwningEditor();
    if (editor == nullptr)
        return;

    {
        // Frames walk the drawn tree, so it changes only under the render lock.
        const juce::ScopedLock lock (editor->m_oglComponent.m_renderLock);

        m_background.setBounds (editor->getLocalBounds());
        m_background.addListener (this);
        m_background.setStateColour (m_clearBackground ? juce::Colours::transparentBlack : juce::Colours::black.withAlpha ((juce::uint8) 128), 4);
        editor->addAndShowOglChild (&m_background);

        // As in layoutPopup, a panel without a width gets the editor's bounds less 30 pixels on
        // each side.
        if (m_panel.getWidth() <= 0)
            m_panel.setBounds (editor->getLocalBounds().reduced (30));
        m_panel.setStateColour (juce::Colour ((juce::uint8) 64, (juce::uint8) 64, (juce::uint8) 64, (juce::uint8) 240), 4);
        m_panel.addListener (this);
        editor->addAndShowOglChild (&m_panel);

        if (m_showPopupCloseButton)
        {
            const auto panel = m_panel.getBounds();
            m_popupCloseButton.addListener (this);
            // The close button sits 74 px from the panel's right and 28 px from its bottom: a
            // panel ending at (500, 400) puts it at (426, 372), 52 by 16.
            m_popupCloseButton.setBounds (panel.getRight() - 74, panel.getBottom() - 28, 52, 16);
            m_popupCloseButton.setText ("Close", 4);
            // setUpCloseButton sets a font and a state colour that the next lines replace, so it
            // must come first.
            setUpCloseButton (&m_popupCloseButton);
            m_popupCloseButton.setFont (editor->m_oglComponent.getFont (1));
            m_popupCloseButton.setStateColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 128, (juce::uint8) 64, (juce::uint8) 100), 4);
            m_popupCloseButton.setJustification (2);
        }
    }

    showPopupContent();
}

void TaJucePopUpTriggerButton::hidePopup()
{
    // Visibility only; the parts stay in the drawn tree for the next showPopup.
    m_background.setVisible (false);
    m_panel.setVisible (false);
    m_popupCloseButton.setVisible (false);
    hidePopupContent();
}

void TaJucePopUpTriggerButton::setUpCloseButton (TaJuceButton* button)
{
    auto* editor = getOwningEditor();
    if (button == nullptr || editor == nullptr)
        return;
    button->setFont (editor->m_oglComponent.getFont (0));
    button->addListener (this);
    button->setStateColour (juce::Colours::transparentBlack, 4);
    button->setTextColour (juce::Colours::white, 4);
    button->setJustification (0);
    editor->addAndShowOglChild (button);
}

void TaJucePopUpTriggerButton::setUpFramedButton (TaJuceButton* button)
{
    auto* editor = getOwningEditor();
    if (button == nullptr || editor == nullptr)
        return;
    button->setStateColour (juce::Colour ((juce::uint8) 150, (juce::uint8) 150, (juce::uint8) 150, (juce::uint8) 100), 4);
    button->setFont (editor->m_oglComponent.getFont (1));
    button->setTextColour (juce::Colours::white, 4);
    editor->addAndShowOglChild (button);
    button->addListener (this);
    // The editor listens too, so it sees value changes of framed buttons.
    button->addListener (editor);
}

void TaJucePopUpTriggerButton::controlValueChanged (TaJuceControl* control)
{
    // The panel never closes the popup; the background closes it when m_closeOnBackgroundClick is
    // set; the close button always closes it; with m_closeOnValueChange, any other control's
    // change also closes it.
    if ((m_closeOnValueChange && control != &m_panel)
        || (control == &m_background && m_closeOnBackgroundClick)
        || control == &m_popupCloseButton)
        hidePopup();
}
