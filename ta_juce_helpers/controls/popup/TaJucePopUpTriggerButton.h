#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"

/** A button that opens a panel over the whole editor: a background that covers the editor
    (black at alpha 128, or transparent), a framed panel, a "Close" button and the content the
    subclass makes (the preset browsers, the colour picker). A click on the background or on
    "Close", or (optionally) a value change of any control the button listens to, closes it.
    Message thread; every change of the drawn tree takes the surface's render lock. */
class TaJucePopUpTriggerButton : public TaJuceButton,
                                 public TaJuceControl::Listener
{
public:
    explicit TaJucePopUpTriggerButton (const juce::String& componentName = {});
    ~TaJucePopUpTriggerButton() override;

    //==============================================================================
    /** The background over the editor; the panel, when it has no width yet, 30 pixels inside. */
    virtual void layoutPopup();
    virtual void showPopupContent() {}
    virtual void hidePopupContent() {}
    /** A close-style button: the surface's 10 px font, this button as its listener, transparent
        state colours, white left-justified texts, shown on the surface. */
    virtual void setUpCloseButton (TaJuceButton* button);
    /** A framed button: grey background at alpha 100, the surface's 11 px font, white texts,
        shown on the surface, this button and the editor as listeners. */
    virtual void setUpFramedButton (TaJuceButton* button);
    virtual void createPopupContent() {}

    /** Background, panel, "Close" button and content shown. */
    void showPopup();
    /** All of it hidden. */
    void hidePopup();
    bool isPopupShown() const                    { return m_background.isVisible(); }

    //==============================================================================
    void controlValueChanged (TaJuceControl* control) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool m_closeOnValueChange = false;
    bool m_closeOnBackgroundClick = true;
    bool m_showPopupCloseButton = true;
    bool m_clearBackground = false;
    TaJuceButton m_background { ".m_background" };
    TaJuceButton m_panel { ".m_panel" };
    TaJuceButton m_popupCloseButton { ".m_popupCloseButton" };

protected:
    TaJuceEditorBase* getOwningEditor() const    { return getEditorBase(); }

private:
    JUCE_DECLARE_NON_COPYABLE (TaJucePopUpTriggerButton)
};
