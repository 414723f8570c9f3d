/*
 * Keeps one child of a container visible. addEntry records each child with its minimum container
 * size and adds it as a hidden child component. layoutEntries runs on each add and resize: it
 * picks an entry with chooseEntry, places it with alignedBounds by m_alignment and hides the rest.
 * Children are held through safe pointers, so a deleted child is skipped. The entry list is
 * guarded by m_lock, and the layout also holds the surface's render lock.
 */
#include "ta_juce_helpers/controls/layout/TaJuceAligningContainer.h"

#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

TaJuceAligningContainer::TaJuceAligningContainer()
    : juce::Component ("TaJuceAligningContainer"),
      TaOglChildComponent ("TaJuceAligningContainer")
{
}

TaJuceAligningContainer::~TaJuceAligningContainer() = default;

juce::Rectangle<int> TaJuceAligningContainer::alignedBounds (juce::Rectangle<int> child, int w, int h, int word) noexcept
{
    // 64 and 128 are checked first, so their bits are never read as alignment fields.
    if (word == 64)
        return child;
    if (word == 128)
        return { 0, 0, w, h };

    int x = child.getX(), y = child.getY();
    // A mix such as 24 matches no case and keeps x.
    switch (word & 0x38)
    {
        case 8:  x = 0; break;
        // Worked: a 30-wide child centred in a 100-wide container gets x = 50 - 15 = 35.
        case 16: x = w / 2 - child.getWidth() / 2; break;
        case 32: x = w - child.getWidth(); break;
        default: break;
    }
    switch (word & 0x07)
    {
        case 1:  y = 0; break;
        case 2:  y = h / 2 - child.getHeight() / 2; break;
        case 4:  y = h - child.getHeight(); break;
        default: break;
    }
    return child.withPosition (x, y);
}

void TaJuceAligningContainer::addEntry (juce::Component* child, int minimumWidth, int minimumHeight)
{
    if (child == nullptr)
        return;

    {
        const juce::ScopedLock lock (m_lock);
        m_entries.push_back ({ child, minimumWidth, minimumHeight });
    }
    // m_lock is released before the render lock is taken, and layoutEntries takes the two in that
    // same order, render lock first.
    const TaOglScopedRenderLock renderLock (*this);
    addChildComponent (child);
    if (auto* drawn = dynamic_cast<TaOglComponentUser*> (child))
        drawn->setOwner (m_editor.get());
    layoutEntries();
}

int TaJuceAligningContainer::chooseEntry (int width, int height) const
{
    // A later fitting entry replaces an earlier choice: with entries 0x0 and 200x100, a 300x150
    // container shows the second and a 150x150 one shows the first.
    int chosen = -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].minimumWidth <= width && m_entries[i].minimumHeight <= height)
            chosen = (int) i;
    return chosen;
}

void TaJuceAligningContainer::layoutEntries()
{
    // Visibility and bounds of drawn children change between two frames.
    const TaOglScopedRenderLock renderLock (*this);
    const juce::ScopedLock lock (m_lock);

    const int chosen = chooseEntry (getWidth(), getHeight());
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        auto* child = m_entries[i].child.getComponent();
        if (child == nullptr)
            continue;
        if ((int) i == chosen)
        {
            child->setBounds (alignedBounds (child->getBounds(), getWidth(), getHeight(), m_alignment));
            child->setVisible (true);
        }
        else
        {
            child->setVisible (false);
        }
    }
}
