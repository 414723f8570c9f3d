#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"

#include <memory>
#include <vector>

class TaJuceTabBarButton;

/** A row (or column) of tabs: each tab a TaJuceTabBarButton with a name and a colour. One tab
    is current (or none); selecting another sets the tabs' values (1 for the current one),
    lays the bar out, posts a change message and calls tabChanged.

    Orientation: 0 tabs at the top, 1 at the bottom, 2 at the left, 3 at the right (0 and 1 are
    horizontal bars). Message thread; tree changes under the surface's render lock. */
class TaJuceTabbedButtonBar : public TaJuceButton,
                              public juce::ChangeBroadcaster
{
public:
    /** The arithmetic of a bar's layout. */
    struct LayoutSettings
    {
        int orientation = 0;
        bool usePreferredLength = true;
        int fixedTabLength = 0;
        double minimumScale = 0.7;
        bool fixedTotal = false;
        int fixedTotalLength = 0;
        int justification = 0;           // 0 centred, 1 at the offset, other at the start
        int offset = 0;
    };

    /** Tab bounds and the bar line for a bar of a size whose tabs prefer the given lengths
        (pure). */
    static std::vector<juce::Rectangle<int>> computeTabBounds (const LayoutSettings& settings, const std::vector<int>& preferredLengths,
                                                               int width, int height, juce::Rectangle<int>& barLine);

    explicit TaJuceTabbedButtonBar (int orientation = 0);
    ~TaJuceTabbedButtonBar() override;

    //==============================================================================
    virtual void tabChanged (int index, const juce::String& name);
    virtual int tabExtraState()                  { return 0; }
    virtual void tabExtraAction() {}
    virtual TaJuceTabBarButton* makeTabButton (const juce::String& name);

    /** Adds a tab at an index (-1: at the end). The first tab added becomes current. */
    void addTab (const juce::String& name, juce::Colour colour, int index = -1);
    void selectTab (int index);
    void removeAllTabs();
    int getNumTabs() const noexcept               { return (int) m_tabs.size(); }
    int getCurrentTabIndex() const noexcept       { return m_currentIndex; }
    juce::Colour getTabColour (int index) const;
    juce::String getCurrentTabName() const;
    int findTabButton (const TaJuceTabBarButton* button) const;
    TaJuceTabBarButton* getTabButtonAt (int index) const;
    juce::Rectangle<int> getBarLine() const noexcept   { return m_barLine; }

    //==============================================================================
    void resized() override;
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override           { return "TaJuceTabbedButtonBar"; }
    void lookAndFeelChanged() override;
    void setOwner (TaOglEditorInterface* owner) override;

    LayoutSettings m_settings;
    TaJuceAtomicColour m_barLineColour { juce::Colours::grey };
    std::unique_ptr<juce::Component> m_behindFrontTab;
    std::unique_ptr<TaJuceButton> m_extraTabsButton;

private:
    struct TabRecord
    {
        std::unique_ptr<TaJuceTabBarButton> button;
        juce::String name;
        juce::Colour colour;
    };

    std::vector<std::unique_ptr<TabRecord>> m_tabs;
    int m_currentIndex = -1;
    juce::Rectangle<int> m_barLine;               // under the render lock

    JUCE_DECLARE_NON_COPYABLE (TaJuceTabbedButtonBar)
};
