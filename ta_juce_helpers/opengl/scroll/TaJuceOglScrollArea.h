#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLState.h"
#include "ta_juce_helpers/opengl/scroll/TaJuceScrollRange.h"

#include <atomic>

/** A window on a wider drawn component that scrolls it horizontally.

    The content (not owned) is the area's child, moved left by the scroll offset; frames draw
    it clipped to the area (a scissor box that stays on for every component below it). The
    content takes the area's height less a strip along the bottom, in which a scroll bar shows
    the part in view. The wheel anywhere over the area (a control under the pointer that uses
    the wheel itself keeps it), a drag of the bar's thumb and a click on the track beside the
    thumb (one view further) scroll. When the content fits, nothing scrolls and no bar is
    drawn; the offset is kept (clamped) when sizes change.

    Threads: setters, layout, mouse and destruction on the message thread; paintOgl and
    paintOglOverChildren on the render thread. A scroll moves the content under the surface's
    render lock, so a frame never draws half of it; frames read sizes, offset, colours and the
    thumb's highlight as atomics. Every change of what it draws (a scroll, a size, the bar, its
    colours, the thumb's highlight) asks the surface for a frame.
*/
class TaJuceOglScrollArea : public TaOglChildComponent
{
public:
    TaJuceOglScrollArea();
    ~TaJuceOglScrollArea() override;

    /** The component to scroll (null: none). It becomes this area's only child, under the
        surface's render lock, and gets the area's owner; the one it replaces is removed. */
    void setContent (juce::Component* content);
    juce::Component* getContent() const noexcept              { return m_content.getComponent(); }

    /** The content's width in pixels (its height follows the area's). */
    void setContentWidth (int width);
    int getContentWidth() const noexcept                      { return m_contentWidth.load(); }

    /** The strip along the bottom that holds the bar (the content does not cover it), the
        bar's thickness, centred in the strip, and the thumb's least length. */
    void setBar (int stripHeight, int thickness, int minThumbLength);

    /** Pixels that one wheel notch scrolls. */
    void setWheelStep (int pixels);

    /** The bar's colours: track, thumb, and the thumb under the pointer or dragged. */
    void setColours (juce::Colour track, juce::Colour thumb, juce::Colour thumbHighlight);

    /** The scroll offset: content pixels to the left of the area. */
    int getOffset() const noexcept                            { return m_offset.load(); }
    /** Scrolls to an offset (clamped to the content's range). */
    void setOffset (int offset);
    /** Scrolls as little as needed to bring content pixels [x, x + width) into view. */
    void scrollToShow (int x, int width);

    /** View, content and offset. */
    TaJuceScrollRange getRange() const noexcept;

    /** The bar's track and thumb in the area's coordinates (empty while nothing scrolls). */
    juce::Rectangle<int> getTrackBounds() const noexcept;
    juce::Rectangle<int> getThumbBounds() const noexcept;

    //==============================================================================
    void setOwner (TaOglEditorInterface* owner) override;
    void resized() override;
    void paintOgl (juce::uint32 elapsedMs) override;
    void paintOglOverChildren() override;
    juce::String getTypeName() override                       { return "TaJuceOglScrollArea"; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

private:
    /** The content's bounds for the current size and offset (under the render lock). */
    void layoutContent();
    /** The thumb's highlight; a change asks for a frame. */
    void setHighlight (bool highlighted);
    /** The surface's render lock, or a lock of its own while there is no surface. */
    juce::CriticalSection& treeLock() const noexcept;
    void fillBar (juce::Rectangle<int> bar, juce::Colour colour);

    juce::Component::SafePointer<juce::Component> m_content;
    std::atomic<int> m_contentWidth { 0 }, m_offset { 0 };
    std::atomic<int> m_stripHeight { 12 }, m_thickness { 6 }, m_minThumb { 20 }, m_wheelStep { 40 };
    std::atomic<juce::uint32> m_trackColour { 0xff555555 }, m_thumbColour { 0xff858585 }, m_highlightColour { 0xffffffff };
    std::atomic<bool> m_highlight { false };

    bool m_dragging = false;             // message thread
    int m_dragStartThumb = 0;
    TaOglClip m_previousClip;            // render thread: the clip this area's frame replaced
    mutable juce::CriticalSection m_noSurfaceLock;

    JUCE_DECLARE_NON_COPYABLE (TaJuceOglScrollArea)
};
