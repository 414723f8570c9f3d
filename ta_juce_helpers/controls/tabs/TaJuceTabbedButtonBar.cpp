/*
 * Implements the bar, which keeps TabRecords (button, name, colour) in m_tabs in display order.
 * Insertions, removals and child-order changes happen under TaOglScopedRenderLock. selectTab gives
 * the current tab's button value 1 and the others 0, lays out again, sends a change message and
 * calls tabChanged. resized gathers preferred lengths, takes tab bounds from the pure
 * computeTabBounds, stacks the current tab in front and stores the bar line that paintOgl draws.
 */
#include "ta_juce_helpers/controls/tabs/TaJuceTabbedButtonBar.h"

#include "ta_juce_helpers/controls/tabs/TaJuceTabBarButton.h"
#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

using namespace juce::gl;

std::vector<juce::Rectangle<int>> TaJuceTabbedButtonBar::computeTabBounds (const LayoutSettings& s, const std::vector<int>& preferred,
                                                                           int width, int height, juce::Rectangle<int>& barLine)
{
    const bool horizontal = s.orientation == 0 || s.orientation == 1;
    const int depth = horizontal ? height : width;
    const int length = horizontal ? width : height;

    // With usePreferredLength, every tab gets the longest preferred length.
    int tab = s.fixedTabLength;
    if (s.usePreferredLength)
    {
        tab = 0;
        for (auto p : preferred)
            tab = juce::jmax (tab, p);
    }

    // Tabs that don't fit shrink, but never below minimumScale. Four tabs of 80 in 240 give scale
    // 0.75, so 60 each; with minimumScale 0.9 they are 72 each and overflow.
    int total = (int) preferred.size() * tab;
    double scale = 1.0;
    if (total > length)
        scale = juce::jmax ((double) length / (double) total, s.minimumScale);
    // fixedTotal only replaces the total used for centring and the bar line, not the scale.
    if (s.fixedTotal)
        total = s.fixedTotalLength;

    int start = 0;
    // Centring uses the unscaled total. With length 400 and total 240, start is 80; when the tabs
    // overflow, start stays 0.
    if (s.justification == 1)
        start = s.offset;
    else if (s.justification == 0 && length >= total)
        start = (length - total) / 2;

    std::vector<juce::Rectangle<int>> bounds;
    for (size_t i = 0; i < preferred.size(); ++i)
    {
        const int size = juce::roundToInt ((double) tab * scale);
        bounds.push_back (horizontal ? juce::Rectangle<int> (start, 0, size, height) : juce::Rectangle<int> (0, start, width, size));
        start += size;
    }

    // With offset 0 and total 320, the line runs from x 1 with width 318 across the full depth.
    barLine = { s.offset + 1, 0, total - 2, depth };
    return bounds;
}

TaJuceTabbedButtonBar::TaJuceTabbedButtonBar (int orientation)
    : juce::Component ("TaJuceTabbedButtonBar"),
      TaJuceButton ("TaJuceTabbedButtonBar")
{
    m_settings.orientation = orientation;
}

TaJuceTabbedButtonBar::~TaJuceTabbedButtonBar()
{
    // Children are detached in reverse order under the render lock before the records free the
    // buttons.
    const TaOglScopedRenderLock lock (*this);
    for (auto it = m_tabs.rbegin(); it != m_tabs.rend(); ++it)
        removeChildComponent ((*it)->button.get());
    m_tabs.clear();
    m_extraTabsButton.reset();
    m_behindFrontTab.reset();
}

//==============================================================================
void TaJuceTabbedButtonBar::tabChanged (int, const juce::String&) {}

TaJuceTabBarButton* TaJuceTabbedButtonBar::makeTabButton (const juce::String& name)
{
    // addTab takes ownership through the record's unique pointer.
    return new TaJuceTabBarButton (name, this);
}

void TaJuceTabbedButtonBar::addTab (const juce::String& name, juce::Colour colour, int index)
{
    auto record = std::make_unique<TabRecord>();
    record->button.reset (makeTabButton (name));
    record->name = name;
    record->colour = colour;
    auto* button = record->button.get();

    {
        const TaOglScopedRenderLock lock (*this);
        // An out-of-range index, such as -1, appends.
        if (! juce::isPositiveAndBelow (index, (int) m_tabs.size()))
            index = (int) m_tabs.size();
        m_tabs.insert (m_tabs.begin() + index, std::move (record));
        addAndMakeVisible (button);
        if (auto* editor = m_editor.get())
            button->setOwner (editor);
    }

    // The first tab added to an empty selection becomes current.
    if (m_currentIndex < 0)
        selectTab (0);
    else
        resized();
}

void TaJuceTabbedButtonBar::selectTab (int index)
{
    // Reselecting the current index sends nothing.
    if (index == m_currentIndex)
        return;

    m_currentIndex = juce::isPositiveAndBelow (index, (int) m_tabs.size()) ? index : -1;

    juce::Component::SafePointer<juce::Component> self (this);
    // A notifying setValue may delete the bar, so the loop stops at once if it does.
    for (int i = 0; i < (int) m_tabs.size() && self != nullptr; ++i)
        m_tabs[(size_t) i]->button->setValue (i == m_currentIndex ? 1.0f : 0.0f, true);
    if (self == nullptr)
        return;

    resized();
    sendChangeMessage();   // to the change listeners; at most one pending
    // The hook is empty here.
    tabChanged (m_currentIndex, getCurrentTabName());
}

void TaJuceTabbedButtonBar::removeAllTabs()
{
    {
        const TaOglScopedRenderLock lock (*this);
        while (! m_tabs.empty())
        {
            // Detached before pop_back destroys the button.
            removeChildComponent (m_tabs.back()->button.get());
            m_tabs.pop_back();
        }
        m_extraTabsButton.reset();
    }
    // When the selection was already -1, nothing is sent.
    selectTab (-1);
}

juce::Colour TaJuceTabbedButtonBar::getTabColour (int index) const
{
    return juce::isPositiveAndBelow (index, (int) m_tabs.size()) ? m_tabs[(size_t) index]->colour : juce::Colours::white;
}

juce::String TaJuceTabbedButtonBar::getCurrentTabName() const
{
    return juce::isPositiveAndBelow (m_currentIndex, (int) m_tabs.size()) ? m_tabs[(size_t) m_currentIndex]->name : juce::String();
}

int TaJuceTabbedButtonBar::findTabButton (const TaJuceTabBarButton* button) const
{
    // A linear search by pointer.
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i]->button.get() == button)
            return (int) i;
    return -1;
}

TaJuceTabBarButton* TaJuceTabbedButtonBar::getTabButtonAt (int index) const
{
    return juce::isPositiveAndBelow (index, (int) m_tabs.size()) ? m_tabs[(size_t) index]->button.get() : nullptr;
}

//==============================================================================
void TaJuceTabbedButtonBar::resized()
{
    const bool horizontal = m_settings.orientation == 0 || m_settings.orientation == 1;
    const int depth = horizontal ? getHeight() : getWidth();

    std::vector<int> preferred;
    for (auto& record : m_tabs)
    {
        // Reset before layout because hitTest narrows by it.
        record->button->m_overlap = 0;
        preferred.push_back (m_settings.usePreferredLength ? record->button->getPreferredLength (depth) : m_settings.fixedTabLength);
    }

    juce::Rectangle<int> barLine;
    const auto bounds = computeTabBounds (m_settings, preferred, getWidth(), getHeight(), barLine);

    // Only the child changes are locked; the measuring above runs outside the lock.
    const TaOglScopedRenderLock lock (*this);
    m_extraTabsButton.reset();

    TaJuceTabBarButton* current = nullptr;
    for (size_t i = 0; i < m_tabs.size(); ++i)
    {
        auto* button = m_tabs[i]->button.get();
        button->setBounds (bounds[i]);
        // Each toBack puts the tab behind all others, so earlier tabs end up over later ones. The
        // current tab is then raised, with m_behindFrontTab directly under it.
        button->toBack();
        button->setVisible (true);
        if ((int) i == m_currentIndex)
            current = button;
    }

    if (m_behindFrontTab != nullptr)
        m_behindFrontTab->setBounds (getLocalBounds());
    if (current != nullptr)
    {
        current->toFront (false);
        if (m_behindFrontTab != nullptr)
            m_behindFrontTab->toBehind (current);
    }

    m_barLine = barLine;
}

void TaJuceTabbedButtonBar::paintOgl (juce::uint32)
{
    const auto line = m_barLine;
    setCapability (GL_TEXTURE_2D, false);
    // A strip 3 pixels high starting 2 above the line rectangle's bottom.
    fillRectColour ({ line.getX(), line.getHeight() - 2, line.getWidth(), 3 }, m_barLineColour.load());
}

void TaJuceTabbedButtonBar::lookAndFeelChanged()
{
    {
        const TaOglScopedRenderLock lock (*this);
        // The extra tabs button is dropped under the lock, and then everything is laid out again.
        m_extraTabsButton.reset();
    }
    resized();
}

void TaJuceTabbedButtonBar::setOwner (TaOglEditorInterface* owner)
{
    // Every tab gets the same owner as the bar.
    TaJuceButton::setOwner (owner);
    for (auto& record : m_tabs)
        record->button->setOwner (owner);
}
