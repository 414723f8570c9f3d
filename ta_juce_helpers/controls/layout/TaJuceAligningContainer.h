#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

#include <vector>

/** A container that shows one of its children, the last entry whose minimum size fits the
    container, placed by an alignment word; the other children are hidden.

    Alignment word: 64 leaves the child alone, 128 gives it the whole container; otherwise the
    child keeps its size, bits 3-5 choose x (8 left, 16 centred, 32 right, other values keep
    x) and bits 0-2 choose y (1 top, 2 centred, 4 bottom, other values keep y).
    Message thread; the layout runs under the container's lock and the surface's render lock.
*/
class TaJuceAligningContainer : public TaOglChildComponent
{
public:
    TaJuceAligningContainer();
    ~TaJuceAligningContainer() override;

    /** Adds a child (not owned) with the smallest container size it is shown in. */
    void addEntry (juce::Component* child, int minimumWidth, int minimumHeight);

    /** The bounds a child of that size gets in a container of that size by an alignment word
        (pure). */
    static juce::Rectangle<int> alignedBounds (juce::Rectangle<int> child, int containerWidth, int containerHeight, int word) noexcept;

    /** The entry shown in a container of that size: the last that fits, -1 for none. */
    int chooseEntry (int width, int height) const;

    /** Chooses, aligns and shows one entry; hides the others. */
    void layoutEntries();

    void resized() override                       { layoutEntries(); }
    juce::String getTypeName() override           { return "TaJuceAligningContainer"; }

    int m_alignment = 128;

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Component> child;
        int minimumWidth = 0, minimumHeight = 0;
    };

    juce::CriticalSection m_lock;
    std::vector<Entry> m_entries;

    JUCE_DECLARE_NON_COPYABLE (TaJuceAligningContainer)
};
