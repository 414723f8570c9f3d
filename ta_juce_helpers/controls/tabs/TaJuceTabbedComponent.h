#pragma once

#include "ta_juce_helpers/controls/tabs/TaJuceTabbedButtonBar.h"

#include <memory>

/** A tabbed page container: a tab bar along one side and the page of the current tab in the
    rest, less an outline and an edge indent. Pages are not owned unless marked with the
    property deleteByTabComp_ (then removeAllTabs deletes them). Message thread; tree changes
    under the surface's render lock. */
class TaJuceTabbedComponent : public TaJuceButton
{
public:
    /** The page property ("deleteByTabComp_") that asks the container to delete the page when
        its tabs go. */
    static const juce::Identifier& deleteByTabComp();

    explicit TaJuceTabbedComponent (int orientation = 0);
    ~TaJuceTabbedComponent() override;

    //==============================================================================
    virtual void tabChanged (int index, const juce::String& name);
    virtual int tabExtraState()                   { return 0; }
    virtual void tabExtraAction() {}
    virtual TaJuceTabBarButton* makeTabButton (const juce::String& name);

    /** Adds a tab with its page (not owned unless deleteWhenRemoved). */
    void addTab (const juce::String& name, juce::Colour colour, juce::Component* page, bool deleteWhenRemoved);
    void removeAllTabs();
    /** The strip of the bar taken off 'content'; the outline's side at the bar becomes 0. */
    juce::Rectangle<int> getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline) const;
    int getCurrentTabIndex() const;
    int getOrientation() const;
    juce::Component* getTabContentComponent (int index) const;
    juce::Component* getShownPage() const         { return m_shownPage.get(); }
    /** Shows the page of the bar's current tab, then lays out and calls tabChanged. */
    void showPageOfCurrentTab (int index, const juce::String& name);
    TaJuceTabbedButtonBar& getTabbedButtonBar()   { return *m_bar; }

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    juce::String getTypeName() override           { return "TaJuceTabbedComponent"; }
    void setOwner (TaOglEditorInterface* owner) override;

    int m_tabDepth = 30;
    int m_outlineThickness = 1;
    int m_edgeIndent = 0;

private:
    std::unique_ptr<TaJuceTabbedButtonBar> m_bar;
    juce::Array<juce::WeakReference<juce::Component>> m_pages;
    juce::WeakReference<juce::Component> m_shownPage;

    JUCE_DECLARE_NON_COPYABLE (TaJuceTabbedComponent)
};
