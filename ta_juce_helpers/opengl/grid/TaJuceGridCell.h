#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** One cell of a grid: at most one component (a child of the grid), an optional decoration
    drawn behind it (never a child), a placement code, spans, and the gliding state of both.

    The weak references are made on the message thread when content is placed; the gliding
    step (possibly on the render thread) only copies them into the resize messages it posts.
*/
struct TaJuceGridCell
{
    /** The rectangle a content of the given size takes in the cell area by placement code. */
    static juce::Rectangle<int> placeContent (juce::Rectangle<int> cell, int contentWidth, int contentHeight, int placement);

    /** Places the component (or the decoration) at x, y, w, h as the layout does: gliding when
        'animate' allows it (not when both its current and the target size are empty), else at
        once; with 'clip' the target is clamped into the content's parent. Returns whether it
        glides. */
    bool setContentBounds (int x, int y, int w, int h, bool animate, bool decoration, bool clip);

    /** The content's current bounds as its float position ((0, 0, 1, 1) without content). */
    void captureCurrentBounds (bool decoration);

    /** Moves both contents to their targets at once (posted) and clears 'animating'. */
    void finishAnimation();

    juce::Component* getContent (bool decoration) const noexcept  { return decoration ? this->decoration : component; }

    std::int32_t placement = 0;
    juce::Component* component = nullptr;
    juce::Component* decoration = nullptr;
    bool ownsDecoration = false;
    std::int32_t colSpan = 1, rowSpan = 1;
    float componentPosition[4] {};
    float decorationPosition[4] {};
    juce::Rectangle<int> componentTarget, decorationTarget;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool animating = false;
    bool animate = true;

    juce::WeakReference<juce::Component> componentRef, decorationRef;
};
