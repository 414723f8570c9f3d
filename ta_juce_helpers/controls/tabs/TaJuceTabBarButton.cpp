/*
 * Implements one tab that works through its owning bar. A press asks the bar to select the tab's
 * own index, which the bar finds by pointer. Hit testing narrows the tab along the bar's length by
 * the look-and-feel space and m_overlap. A change to the extra child component's bounds makes the
 * bar and then the tab lay out again. With a null m_bar the index is -1, a press does nothing and
 * the layout assumes orientation 0.
 */
#include "ta_juce_helpers/controls/tabs/TaJuceTabBarButton.h"

#include "ta_juce_helpers/controls/tabs/TaJuceTabbedButtonBar.h"

#include <cmath>

TaJuceTabBarButton::TaJuceTabBarButton (const juce::String& text, TaJuceTabbedButtonBar* bar)
    : juce::Component ("TaJuceTabBarButton"),
      TaJuceScalableButton ("TaJuceTabBarButton"),
      m_bar (bar)
{
    TaJuceButton::setText (text, 4);
    setName ("TaJuceTabBarButton");
    m_noHoverHighlight = true;
}

TaJuceTabBarButton::~TaJuceTabBarButton()
{
    // Taken out of the drawn tree before the unique_ptr member destroys it, which happens only
    // after this body runs.
    if (m_extraComponent != nullptr)
        removeFromDrawnTree (*m_extraComponent);
}

void TaJuceTabBarButton::setText (const juce::String& text)
{
    TaJuceButton::setText (text, 4);
}

int TaJuceTabBarButton::getPreferredLength (int depth)
{
    // The clamp guards a zero or negative depth. A depth of 30 gives font 18, and a text 41.2 wide
    // gives 42 + 20 = 62.
    const float height = juce::jlimit (0.1f, 10000.0f, (float) depth * 0.6f);
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
    return (int) std::ceil (font.getStringWidthFloat (getText (0).trim())) + 20;
}

juce::Rectangle<int> TaJuceTabBarButton::getTabArea() const
{
    auto area = getLocalBounds();
    // getLookAndFeel is non-const, hence the cast.
    const int space = const_cast<TaJuceTabBarButton*> (this)->getLookAndFeel().getTabButtonSpaceAroundImage();
    // Orientation 0 keeps the top edge, 1 the bottom, 2 the right and 3 the left. Bounds of 100x30
    // with space 4 at orientation 0 give (4, 0, 92, 26).
    const int orientation = m_bar != nullptr ? m_bar->m_settings.orientation : 0;
    if (orientation != 2) area.removeFromRight (space);
    if (orientation != 3) area.removeFromLeft (space);
    if (orientation != 1) area.removeFromBottom (space);
    if (orientation != 0) area.removeFromTop (space);
    return area;
}

int TaJuceTabBarButton::findIndex() const
{
    return m_bar != nullptr ? m_bar->findTabButton (this) : -1;
}

bool TaJuceTabBarButton::hitTest (int x, int y)
{
    const auto area = getTabArea();
    const int orientation = m_bar != nullptr ? m_bar->m_settings.orientation : 0;
    // Along the bar the tab loses m_overlap at each end of the tab area; across it the full depth
    // is hit. The bar's resized resets m_overlap to 0.
    if (orientation == 0 || orientation == 1)
        return y >= 0 && y < getHeight() && x >= area.getX() + m_overlap && x < area.getRight() - m_overlap;
    return x >= 0 && x < getWidth() && y >= area.getY() + m_overlap && y < area.getBottom() - m_overlap;
}

void TaJuceTabBarButton::childBoundsChanged (juce::Component* child)
{
    // Only the extra component's bounds trigger a relayout: the bar first, then this tab.
    if (child != nullptr && child == m_extraComponent.get())
    {
        if (m_bar != nullptr)
            m_bar->resized();
        resized();
    }
}

void TaJuceTabBarButton::setOwner (TaOglEditorInterface* owner)
{
    TaJuceControlWithHelpers::setOwner (owner);
    // The black text is set after the owner so the appearance update that follows uses it.
    setTextColour (juce::Colours::black, 4);
    updateAppearance();
}

void TaJuceTabBarButton::mouseDown (const juce::MouseEvent& e)
{
    recordSweepStart (e);
    if (interceptMouseDown (e) || isLocked() || m_bar == nullptr)
        return;
    // A tab the bar doesn't list gives -1, which selectTab treats as no selection.
    m_bar->selectTab (findIndex());
}

void TaJuceTabBarButton::mouseUp (const juce::MouseEvent& e)
{
    // Calls TaJuceControl's handler directly, bypassing the intermediate button classes.
    TaJuceControl::mouseUp (e);
}
