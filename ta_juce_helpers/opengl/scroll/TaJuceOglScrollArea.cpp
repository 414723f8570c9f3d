/*
 * Scrolls one child horizontally inside an OpenGL surface. Setters take the tree lock, the
 * surface's render lock when there is one, and end in layoutContent: it clamps the offset through
 * TaJuceScrollRange, moves the content to minus the offset and asks for a frame. In a frame,
 * paintOgl narrows the scissor clip to the area before the children draw. paintOglOverChildren
 * then draws the bar and restores the clip paintOgl saved, so the two must run as a pair in that
 * order. Mouse and wheel input turns into offsets through the same range.
 */
#include "ta_juce_helpers/opengl/scroll/TaJuceOglScrollArea.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

TaJuceOglScrollArea::TaJuceOglScrollArea()
    : TaOglChildComponent ("Scroll Area")
{
}

TaJuceOglScrollArea::~TaJuceOglScrollArea()
{
    // Removing the content under the lock keeps a frame from walking the child array mid-change.
    const juce::ScopedLock lock (treeLock());
    if (auto* content = m_content.getComponent())
        removeChildComponent (content);
}

juce::CriticalSection& TaJuceOglScrollArea::treeLock() const noexcept
{
    // Without a surface the setters still serialise, on a lock of their own.
    if (auto* surface = m_oglComponent.get())
        return surface->m_renderLock;
    return m_noSurfaceLock;
}

//==============================================================================
void TaJuceOglScrollArea::setContent (juce::Component* content)
{
    const juce::ScopedLock lock (treeLock());

    // Setting the same content again leaves it in place rather than removing it.
    if (auto* previous = m_content.getComponent(); previous != nullptr && previous != content)
        removeChildComponent (previous);

    m_content = content;

    if (content != nullptr)
    {
        addAndMakeVisible (content);
        if (auto* drawn = dynamic_cast<TaOglComponentUser*> (content))
            drawn->setOwner (m_editor.get());
    }

    layoutContent();
}

void TaJuceOglScrollArea::setContentWidth (int width)
{
    const juce::ScopedLock lock (treeLock());
    m_contentWidth = juce::jmax (width, 0);
    layoutContent();
}

void TaJuceOglScrollArea::setBar (int stripHeight, int thickness, int minThumbLength)
{
    const juce::ScopedLock lock (treeLock());
    m_stripHeight = juce::jmax (stripHeight, 0);
    // Thickness is held within the strip: a strip of 12 with thickness 20 gives 12.
    m_thickness = juce::jlimit (0, m_stripHeight.load(), thickness);
    m_minThumb = juce::jmax (minThumbLength, 1);
    layoutContent();
}

void TaJuceOglScrollArea::setWheelStep (int pixels)
{
    m_wheelStep = juce::jmax (pixels, 1);
}

void TaJuceOglScrollArea::setColours (juce::Colour track, juce::Colour thumb, juce::Colour thumbHighlight)
{
    m_trackColour = track.getARGB();
    m_thumbColour = thumb.getARGB();
    m_highlightColour = thumbHighlight.getARGB();
    requestFrame();
}

void TaJuceOglScrollArea::setOffset (int offset)
{
    const juce::ScopedLock lock (treeLock());
    const int clamped = getRange().clamp (offset);
    // Skipped only when both the offset and the content's position already match; a content moved
    // elsewhere is put back.
    if (clamped == m_offset.load() && (m_content == nullptr || m_content->getX() == -clamped))
        return;
    m_offset = clamped;
    layoutContent();
}

void TaJuceOglScrollArea::scrollToShow (int x, int width)
{
    setOffset (getRange().offsetToShow (x, width));
}

TaJuceScrollRange TaJuceOglScrollArea::getRange() const noexcept
{
    return { getWidth(), m_contentWidth.load(), m_offset.load() };
}

juce::Rectangle<int> TaJuceOglScrollArea::getTrackBounds() const noexcept
{
    if (! getRange().canScroll())
        return {};
    // The strip cannot exceed the area's height, and the bar is centred in it: height 100, strip
    // 12, thickness 6 gives y 91.
    const int strip = juce::jmin (m_stripHeight.load(), getHeight()), thickness = m_thickness.load();
    return { 0, getHeight() - strip + (strip - thickness) / 2, getWidth(), thickness };
}

juce::Rectangle<int> TaJuceOglScrollArea::getThumbBounds() const noexcept
{
    const auto track = getTrackBounds();
    if (track.isEmpty())
        return {};
    const auto range = getRange();
    const int minThumb = m_minThumb.load();
    return { range.thumbStart (track.getWidth(), minThumb), track.getY(), range.thumbLength (track.getWidth(), minThumb),
             track.getHeight() };
}

//==============================================================================
void TaJuceOglScrollArea::layoutContent()
{
    // The offset stays within the range of the current sizes.
    m_offset = getRange().clamp (m_offset.load());

    // The height is the area's less the strip, never negative: 100 high with a 12 strip leaves 88.
    if (auto* content = m_content.getComponent())
        content->setBounds (-m_offset.load(), 0, m_contentWidth.load(),
                            juce::jmax (getHeight() - m_stripHeight.load(), 0));

    // The content moved or the bar changed: drawn at the next blank (JUCE's repaint of the
    // moved content asks too, but only while the editor is on screen).
    requestFrame();
}

void TaJuceOglScrollArea::setHighlight (bool highlighted)
{
    // exchange returns the old value, so a frame is asked for only on a real change.
    if (m_highlight.exchange (highlighted) != highlighted)
        requestFrame();   // the thumb's colour changes
}

void TaJuceOglScrollArea::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);

    if (auto* drawn = dynamic_cast<TaOglComponentUser*> (m_content.getComponent()))
        drawn->setOwner (owner);
}

void TaJuceOglScrollArea::resized()
{
    const juce::ScopedLock lock (treeLock());
    layoutContent();
}

//==============================================================================
void TaJuceOglScrollArea::paintOgl (juce::uint32)
{
    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    // The area in window pixels, as the frame's transforms place it: the offsets of the
    // components down from the surface, less the surface's own (the projection's shift).
    juce::Point<int> origin;
    const juce::Component* c = this;
    // Sums positions up the parent chain to the surface; if the surface is not an ancestor the
    // walk ends at null and no clip is set.
    for (; c != nullptr && c != surface; c = c->getParentComponent())
        origin += c->getPosition();
    if (c == nullptr)
        return;
    origin -= surface->getPosition();

    // Window pixels are logical; the rendering scale turns them into framebuffer pixels.
    const double scale = surface->getContext().getRenderingScale();
    const auto px = [scale] (int v) { return juce::roundToInt (v * scale); };
    const int left = px (origin.x), right = px (origin.x + getWidth());
    const int top = px (origin.y), bottom = px (origin.y + getHeight());

    TaOglClip clip;
    clip.active = true;
    clip.x = left;
    // The scissor's y counts from the bottom: with a 500-pixel surface at scale 1, an area from
    // 100 to 200 gets y 300 and height 100.
    clip.y = px (surface->getHeight()) - bottom;
    clip.w = right - left;
    clip.h = bottom - top;

    auto& state = surface->m_glState;
    // Intersecting keeps an enclosing clip in force; the clip it replaces is kept for
    // paintOglOverChildren to restore.
    m_previousClip = state.setClip (clip.intersectedWith (state.getClip()));
}

void TaJuceOglScrollArea::fillBar (juce::Rectangle<int> bar, juce::Colour colour)
{
    // A bar with round ends: a rectangle between two half discs.
    const int r = bar.getHeight() / 2;
    // Too thin for round ends, or shorter than its two ends: a plain rectangle.
    if (r <= 0 || bar.getWidth() < 2 * r)
    {
        fillRectColour (bar, colour);
        return;
    }

    fillRectColour (bar.reduced (r, 0), colour);
    const auto pi = juce::MathConstants<float>::pi;
    // Each end is a 2r square filled as a pie over half a turn, pi to 2 pi on the left and 0 to pi
    // on the right.
    fillPie ({ bar.getX(), bar.getY(), 2 * r, bar.getHeight() }, colour, colour, pi, 2.0f * pi);
    fillPie ({ bar.getRight() - 2 * r, bar.getY(), 2 * r, bar.getHeight() }, colour, colour, 0.0f, pi);
}

void TaJuceOglScrollArea::paintOglOverChildren()
{
    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    // Children may have left other GL state, so the bar starts from the default.
    surface->setDefaultGLState();

    const auto track = getTrackBounds();
    if (! track.isEmpty())
    {
        fillBar (track, juce::Colour (m_trackColour.load()));
        fillBar (getThumbBounds(), juce::Colour (m_highlight.load() ? m_highlightColour.load() : m_thumbColour.load()));
    }

    // Components drawn after this area are no longer clipped to it.
    surface->m_glState.setClip (m_previousClip);
}

//==============================================================================
void TaJuceOglScrollArea::mouseDown (const juce::MouseEvent& e)
{
    const auto track = getTrackBounds();
    const auto thumb = getThumbBounds();
    const auto p = e.getPosition();

    if (thumb.contains (p))
    {
        m_dragging = true;
        // The drag moves the thumb from here by the pointer's travel, not from where the pointer
        // pressed inside it.
        m_dragStartThumb = thumb.getX();
        setHighlight (true);
    }
    else if (track.contains (p))
    {
        // A press on the track pages one view toward the side of the thumb it hit.
        setOffset (getRange().offsetAfterPage (p.x < thumb.getX() ? -1 : 1));
    }
}

void TaJuceOglScrollArea::mouseDrag (const juce::MouseEvent& e)
{
    if (! m_dragging)
        return;

    const int trackLength = getTrackBounds().getWidth();
    setOffset (getRange().offsetForThumbStart (trackLength, m_minThumb.load(), m_dragStartThumb + e.getDistanceFromDragStartX()));
}

void TaJuceOglScrollArea::mouseUp (const juce::MouseEvent& e)
{
    m_dragging = false;
    // The highlight stays if the release is still over the thumb.
    setHighlight (getThumbBounds().contains (e.getPosition()));
}

void TaJuceOglScrollArea::mouseMove (const juce::MouseEvent& e)
{
    setHighlight (getThumbBounds().contains (e.getPosition()));
}

void TaJuceOglScrollArea::mouseExit (const juce::MouseEvent&)
{
    // A drag that leaves the area keeps the thumb highlighted until release.
    if (! m_dragging)
        setHighlight (false);
}

void TaJuceOglScrollArea::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto range = getRange();
    if (! range.canScroll())
    {
        juce::Component::mouseWheelMove (e, wheel);   // the parent's, as if this area were not there
        return;
    }

    // A horizontal delta wins; otherwise the vertical wheel scrolls sideways.
    float delta = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;
    setOffset (range.offsetAfterWheel ((double) delta, m_wheelStep.load()));
}
