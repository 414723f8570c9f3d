/*
 * Builds a tabbed container from a private bar subclass whose tab changes call back into
 * showPageOfCurrentTab. That method swaps the single shown page in as a child under the render
 * lock, gives it the editor and lays everything out. Pages are held as weak references in tab
 * order, and addTab appends a page and a tab together so that a page's index matches its tab's
 * index. resized and paint both cut the tab strip off the local bounds with getTabArea and use
 * what is left for the page and outline. Teardown hides and detaches the shown page first, then
 * clears the tabs, then deletes only the pages carrying the delete property.
 */
#include "ta_juce_helpers/controls/tabs/TaJuceTabbedComponent.h"

#include "ta_juce_helpers/controls/tabs/TaJuceTabBarButton.h"
#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

const juce::Identifier& TaJuceTabbedComponent::deleteByTabComp()
{
    static const juce::Identifier id { "deleteByTabComp_" };
    return id;
}

namespace
{
/** The container's bar: its tab changes show the container's pages. */
class ContainerBar : public TaJuceTabbedButtonBar
{
public:
    // Component is named here because, as a virtual base, it is built by the most derived class;
    // the bar's own initialiser for it does not apply.
    ContainerBar (TaJuceTabbedComponent& owner, int orientation)
        : juce::Component ("TaJuceTabbedButtonBar"), TaJuceTabbedButtonBar (orientation), m_owner (owner) {}

    // The bar's selection drives the container, so the shown page always follows the bar and never
    // the reverse.
    void tabChanged (int index, const juce::String& name) override   { m_owner.showPageOfCurrentTab (index, name); }
    TaJuceTabBarButton* makeTabButton (const juce::String& name) override { return m_owner.makeTabButton (name); }

private:
    TaJuceTabbedComponent& m_owner;
};
} // namespace

TaJuceTabbedComponent::TaJuceTabbedComponent (int orientation)
    : juce::Component ("TaJuceTabbedComponent"),
      TaJuceButton ("TaJuceTabbedComponent"),
      m_bar (std::make_unique<ContainerBar> (*this, orientation))
{
    addAndMakeVisible (m_bar.get());
}

TaJuceTabbedComponent::~TaJuceTabbedComponent()
{
    // Tabs and any owned pages go while the bar still exists.
    removeAllTabs();
    removeFromDrawnTree (*m_bar);
    m_bar.reset();
}

void TaJuceTabbedComponent::tabChanged (int, const juce::String&) {}

TaJuceTabBarButton* TaJuceTabbedComponent::makeTabButton (const juce::String& name)
{
    return new TaJuceTabBarButton (name, m_bar.get());
}

void TaJuceTabbedComponent::addTab (const juce::String& name, juce::Colour colour, juce::Component* page, bool deleteWhenRemoved)
{
    // The flag lives on the page itself, so removeAllTabs can decide deletion from the page alone;
    // a null page is still appended to keep indices matched with tabs.
    if (page != nullptr && deleteWhenRemoved)
        page->getProperties().set (deleteByTabComp(), true);
    m_pages.add (page);
    // The page is appended before the tab because the bar makes its first tab current, and
    // showPageOfCurrentTab then looks the page up by that index.
    m_bar->addTab (name, colour);
}

void TaJuceTabbedComponent::removeAllTabs()
{
    {
        const TaOglScopedRenderLock lock (*this);
        if (auto* shown = m_shownPage.get())
        {
            shown->setVisible (false);
            removeChildComponent (shown);
        }
        m_shownPage = nullptr;
    }

    m_bar->removeAllTabs();

    // Walks backwards; weak references to pages already destroyed elsewhere read as null and are
    // skipped, and only flagged pages are deleted.
    for (int i = m_pages.size(); --i >= 0;)
        if (auto* page = m_pages.getReference (i).get())
            if ((bool) page->getProperties() [deleteByTabComp()])
                delete page;
    m_pages.clear();
}

int TaJuceTabbedComponent::getCurrentTabIndex() const
{
    return m_bar->getCurrentTabIndex();
}

int TaJuceTabbedComponent::getOrientation() const
{
    return m_bar->m_settings.orientation;
}

juce::Component* TaJuceTabbedComponent::getTabContentComponent (int index) const
{
    // Yields null for -1 (no current tab), for any out-of-range index and for a page destroyed
    // elsewhere.
    return juce::isPositiveAndBelow (index, m_pages.size()) ? m_pages.getReference (index).get() : nullptr;
}

juce::Rectangle<int> TaJuceTabbedComponent::getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline) const
{
    // With orientation 2, m_tabDepth 30 and 200x100 bounds, the strip is x 0 to 30, content keeps
    // the right 170 and the outline's left side is zeroed. An unknown orientation gives an empty
    // strip and leaves content whole.
    switch (getOrientation())
    {
        case 0: outline.setTop (0);    return content.removeFromTop (m_tabDepth);
        case 1: outline.setBottom (0); return content.removeFromBottom (m_tabDepth);
        case 2: outline.setLeft (0);   return content.removeFromLeft (m_tabDepth);
        case 3: outline.setRight (0);  return content.removeFromRight (m_tabDepth);
        default: break;
    }
    return {};
}

void TaJuceTabbedComponent::showPageOfCurrentTab (int index, const juce::String& name)
{
    // The page comes from the bar's current index; the index argument is only passed on to
    // tabChanged.
    auto* page = getTabContentComponent (m_bar->getCurrentTabIndex());
    // Reselecting the same page skips the swap but still lays out and notifies.
    if (page != m_shownPage.get())
    {
        const TaOglScopedRenderLock lock (*this);
        if (auto* shown = m_shownPage.get())
        {
            shown->setVisible (false);
            removeChildComponent (shown);
        }
        m_shownPage = page;
        if (page != nullptr)
        {
            addChildComponent (page);
            if (auto* drawn = dynamic_cast<TaOglComponentUser*> (page))
                drawn->setOwner (m_editor.get());
            page->setVisible (true);
            // Brings the page forward without taking keyboard focus.
            page->toFront (false);
        }
        repaint();
    }

    resized();
    tabChanged (index, name);
}

void TaJuceTabbedComponent::resized()
{
    auto content = getLocalBounds();
    juce::BorderSize<int> outline (m_outlineThickness);
    const auto strip = getTabArea (content, outline);

    // Geometry is worked out before the lock; only the bounds changes happen under it. With
    // 300x200, orientation 0, depth 30, outline 1 and indent 2, the bar gets (0,0,300,30) and the
    // pages get (3,32,294,165).
    const TaOglScopedRenderLock lock (*this);
    m_bar->setBounds (strip);
    const auto pageArea = outline.subtractedFrom (content).reduced (m_edgeIndent);
    // Every page gets the area, not only the shown one, so a page shown later already has its
    // size.
    for (int i = m_pages.size(); --i >= 0;)
        if (auto* page = m_pages.getReference (i).get())
            page->setBounds (pageArea);
}

void TaJuceTabbedComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TabbedComponent::backgroundColourId));

    auto content = getLocalBounds();
    juce::BorderSize<int> outline (m_outlineThickness);
    getTabArea (content, outline);
    g.reduceClipRegion (content);
    g.fillAll (m_bar->getTabColour (getCurrentTabIndex()));

    if (m_outlineThickness > 0)
    {
        // The ring is the content area minus its inner part: the outline on the three sides away
        // from the bar.
        juce::RectangleList<int> ring (content);
        ring.subtract (outline.subtractedFrom (content));
        g.reduceClipRegion (ring);
        g.fillAll (findColour (juce::TabbedComponent::outlineColourId));
    }
}

void TaJuceTabbedComponent::lookAndFeelChanged()
{
    // Pages that are not children are told too, which the component tree alone would not reach.
    for (int i = m_pages.size(); --i >= 0;)
        if (auto* page = m_pages.getReference (i).get())
            page->sendLookAndFeelChange();
}

void TaJuceTabbedComponent::setOwner (TaOglEditorInterface* owner)
{
    TaJuceButton::setOwner (owner);
    m_bar->setOwner (owner);
}
