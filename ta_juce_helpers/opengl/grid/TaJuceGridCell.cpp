/*
 * Places a cell's content and keeps its glide state. placeContent maps a placement code to a
 * rectangle in the cell. setContentBounds stores that target and either moves the content at once
 * or records its current bounds as the glide start. finishAnimation posts the targets so the
 * content lands at once.
 */
#include "ta_juce_helpers/opengl/grid/TaJuceGridCell.h"

#include "ta_juce_helpers/opengl/grid/ResizeMessage.h"

juce::Rectangle<int> TaJuceGridCell::placeContent (juce::Rectangle<int> cell, int cw, int ch, int placement)
{
    enum { left, centred, right };
    enum { top, middle, bottom };
    int horizontal = left, vertical = top;
    bool cellWidth = false, cellHeight = false;

    // Codes 1 to 9 read a 3 by 3 grid row by row (1 top left, 5 centred, 9 bottom right). Code 10
    // fills the cell. Codes 11 to 13 take the full width at top, middle or bottom, and 14 to 16
    // the full height at left, centre or right. Any other code gives an empty rectangle.
    if (placement >= 1 && placement <= 9)
    {
        horizontal = (placement - 1) % 3;
        vertical = (placement - 1) / 3;
    }
    else if (placement == 10) { cellWidth = cellHeight = true; }
    else if (placement >= 11 && placement <= 13) { cellWidth = true; vertical = placement - 11; }
    else if (placement >= 14 && placement <= 16) { cellHeight = true; horizontal = placement - 14; }
    else
    {
        return {};
    }

    const int w = cellWidth ? cell.getWidth() : cw;
    const int h = cellHeight ? cell.getHeight() : ch;
    // For cell (10, 20, 100, 50), content 30 by 10 and code 5: x = 50 + 10 - 15 = 45 and y = 25 +
    // 20 - 5 = 40.
    const int x = horizontal == left ? cell.getX()
                : horizontal == right ? cell.getX() + cell.getWidth() - w
                                      : cell.getWidth() / 2 + cell.getX() - w / 2;
    const int y = vertical == top ? cell.getY()
                : vertical == bottom ? cell.getY() + cell.getHeight() - h
                                     : cell.getHeight() / 2 + cell.getY() - h / 2;
    return { x, y, w, h };
}

void TaJuceGridCell::captureCurrentBounds (bool isDecoration)
{
    auto* content = getContent (isDecoration);
    auto* position = isDecoration ? decorationPosition : componentPosition;
    // Floats let the gliding steps move by fractions of a pixel between posts.
    const auto b = content != nullptr ? content->getBounds() : juce::Rectangle<int> (0, 0, 1, 1);
    position[0] = (float) b.getX();
    position[1] = (float) b.getY();
    position[2] = (float) b.getWidth();
    position[3] = (float) b.getHeight();
}

bool TaJuceGridCell::setContentBounds (int tx, int ty, int tw, int th, bool allowGlide, bool isDecoration, bool clip)
{
    auto* content = getContent (isDecoration);
    if (content == nullptr)
        return false;

    juce::Rectangle<int> target (tx, ty, tw, th);
    // No glide when neither the current nor the target bounds have any area.
    const bool bothEmpty = (content->getWidth() == 0 || content->getHeight() == 0) && (tw == 0 || th == 0);
    const bool glides = allowGlide && ! bothEmpty;

    if (clip)
        if (auto* parent = content->getParentComponent())
        {
            const auto area = parent->getLocalBounds();
            const int l = juce::jlimit (area.getX(), area.getRight(), target.getX());
            const int r = juce::jlimit (area.getX(), area.getRight(), target.getRight());
            const int t = juce::jlimit (area.getY(), area.getBottom(), target.getY());
            const int b = juce::jlimit (area.getY(), area.getBottom(), target.getBottom());
            target = { l, t, r - l, b - t };
        }

    (isDecoration ? decorationTarget : componentTarget) = target;
    if (glides)
        captureCurrentBounds (isDecoration);
    else
    {
        content->setBounds (target);
    }
    return glides;
}

void TaJuceGridCell::finishAnimation()
{
    if (component != nullptr)
        (new ResizeMessage (componentRef, componentTarget))->post();
    if (decoration != nullptr)
        (new ResizeMessage (decorationRef, decorationTarget))->post();
    animating = false;
}
