#pragma once

#include "ta_juce_helpers/controls/TaJuceScalableButton.h"

#include <memory>

class TaJuceTabbedButtonBar;

/** One tab of a tab bar: a scalable button with the tab's name in all four states, black text
    and no hover highlight; a press selects its tab. */
class TaJuceTabBarButton : public TaJuceScalableButton
{
public:
    TaJuceTabBarButton (const juce::String& text, TaJuceTabbedButtonBar* bar);
    ~TaJuceTabBarButton() override;

    /** The text of all four states. */
    virtual void setText (const juce::String& text);
    using TaJuceButton::setText;
    /** The width of the trimmed state-0 text in the default sans-serif font of height
        depth x 0.6 (limited to 0.1 .. 10000), rounded up, plus 20. */
    virtual int getPreferredLength (int depth);

    /** The local bounds less the look-and-feel's space around the image on every side except
        the one at the bar's edge. */
    juce::Rectangle<int> getTabArea() const;
    /** Its index in the bar, or -1. */
    int findIndex() const;

    bool hitTest (int x, int y) override;
    void childBoundsChanged (juce::Component* child) override;
    void setOwner (TaOglEditorInterface* owner) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTypeName() override          { return "TaJuceTabBarButton"; }

    TaJuceTabbedButtonBar* m_bar;
    int m_overlap = 0;
    int m_firstValue = 1;
    std::unique_ptr<juce::Component> m_extraComponent;
    int m_secondValue = 1;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceTabBarButton)
};
