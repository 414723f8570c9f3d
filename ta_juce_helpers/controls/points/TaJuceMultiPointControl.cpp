/*
 * Keeps a list of markers, each bound to its own parameter, picks the one nearest the pointer and
 * draws them as textured quads. hitTest runs selectPointAt, which stores the pick in
 * m_selectedPoint. beginGesture then attaches the control to that marker's parameter before the
 * base gesture starts, so the press and later value changes act on it. The setters and paintOgl
 * both touch m_points only under m_paintLock. Each marker's lastChangeMs drives its fade:
 * drawPoint keeps it at the current time while the marker is selected, and requests frames until
 * the other markers have faded to their rest colour.
 */
#include "ta_juce_helpers/controls/points/TaJuceMultiPointControl.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

using namespace juce::gl;

TaJuceMultiPointControl::TaJuceMultiPointControl (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName)
{
}

TaJuceMultiPointControl::~TaJuceMultiPointControl() = default;

int TaJuceMultiPointControl::addPoint (const PointRecord& point)
{
    // paintOgl walks the vector on the render thread, and push_back may reallocate it, so the lock
    // is held.
    const juce::ScopedLock lock (m_paintLock);
    m_points.push_back (point);
    requestFrame();
    return (int) m_points.size() - 1;
}

TaJuceMultiPointControl::PointRecord TaJuceMultiPointControl::getPoint (int index) const
{
    const juce::ScopedLock lock (m_paintLock);
    // An index out of range gives a default record whose parameterIndex is PARAMETER_INDEX_NONE,
    // so setPointParameterValue then does nothing.
    return juce::isPositiveAndBelow (index, (int) m_points.size()) ? m_points[(size_t) index] : PointRecord();
}

int TaJuceMultiPointControl::getNumPoints() const
{
    const juce::ScopedLock lock (m_paintLock);
    return (int) m_points.size();
}

int TaJuceMultiPointControl::findPointAt (const std::vector<PointRecord>& points, float x, float y)
{
    // The start value is large enough that any candidate wins; the cut-off at 200 is applied only
    // at the end.
    float best = 1000000.0f;
    int found = -1;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        // The negated "> 0" test also skips a size that is NaN, as well as zero or negative sizes.
        if (! p.enabled || ! (p.size > 0.0f))
            continue;
        const float dx = x - (p.x + p.offsetX), dy = y - (p.y + p.offsetY);
        // The distance stays squared, so 200 is about 14 pixels: a pointer 10 px right of and 10
        // px below a marker gives exactly 200 and selects nothing.
        const float d = dx * dx + dy * dy;
        if (d < best)
        {
            best = d;
            found = (int) i;
        }
    }
    return best < 200.0f ? found : -1;
}

int TaJuceMultiPointControl::selectPointAt (float x, float y)
{
    const juce::ScopedLock lock (m_paintLock);
    const int found = findPointAt (m_points, x, y);
    // exchange returns the old index, so a frame is requested only when the selection changes.
    if (m_selectedPoint.exchange (found) != found)
        requestFrame();   // the new one on top at full colour, the old one fading back
    return found;
}

void TaJuceMultiPointControl::setPointParameterValue (int point, float value)
{
    // The record is a copy taken under the lock, so the processor calls below run without holding
    // m_paintLock.
    const auto record = getPoint (point);
    auto* processor = getProcessor();
    // NaN is dropped here because clamping would not make it a usable value.
    if (processor == nullptr || record.parameterIndex == PARAMETER_INDEX_NONE || std::isnan (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    if (processor->getParamRecord (record.parameterIndex).value.load() != value)
        processor->setParameterValue (record.parameterIndex, value, false);

    const juce::ScopedLock lock (m_paintLock);
    // The index is checked again under the lock before the record is written.
    if (juce::isPositiveAndBelow (point, (int) m_points.size()))
    {
        // A new stamp restarts the fade, so the marker shows at full colour for 50 ms after the
        // change.
        m_points[(size_t) point].lastChangeMs = ta::controlClockMs();
        requestFrame();
    }
}

float TaJuceMultiPointControl::fadeFactor (juce::int64 msSinceChange) noexcept
{
    // At 50 ms the factor is 1, at 150 ms it is 0.5 and at 250 ms it is 0; smaller or negative
    // differences clamp to 1.
    return juce::jlimit (0.0f, 1.0f, 1.0f - (float) (msSinceChange - 50) / 200.0f);
}

juce::Colour TaJuceMultiPointControl::blendColour (const PointRecord& p, float f) noexcept
{
    const auto from = p.restColour.withAlpha (p.restAlpha), to = p.activeColour.withAlpha (p.activeAlpha);
    // The mix is linear per byte and truncated by the cast: grey 128 toward white 255 at f = 0.5
    // gives 191.
    const auto mix = [f] (juce::uint8 a, juce::uint8 b) { return (juce::uint8) ((float) a + ((float) b - (float) a) * f); };
    return juce::Colour (mix (from.getRed(), to.getRed()), mix (from.getGreen(), to.getGreen()),
                         mix (from.getBlue(), to.getBlue()), mix (from.getAlpha(), to.getAlpha()));
}

//==============================================================================
bool TaJuceMultiPointControl::hitTest (int x, int y)
{
    const int selected = selectPointAt ((float) x, (float) y);
    if (selected < 0)
        return m_wholeArea;

    if (m_showParameterInfo)
        if (auto* editor = getEditorBase())
            editor->showParameterValue (getPoint (selected).parameterIndex);
    return true;
}

void TaJuceMultiPointControl::beginGesture()
{
    const int selected = m_selectedPoint.load();
    // The attach comes first, so the base gesture runs on the selected marker's parameter.
    if (selected >= 0)
        attachToParameter (getPoint (selected).parameterIndex, getEditorBase());
    TaJuceControl::beginGesture();
}

void TaJuceMultiPointControl::mouseDown (const juce::MouseEvent& e)
{
    recordSweepStart (e);
    const int selected = m_selectedPoint.load();
    // A press with no valid selection, or one the helpers intercept, starts no gesture.
    if (! juce::isPositiveAndBelow (selected, getNumPoints()) || interceptMouseDown (e))
        return;

    // beginGesture calls into the editor; the safe pointer catches the case where this component
    // is deleted meanwhile.
    juce::Component::SafePointer<juce::Component> self (this);
    beginGesture();
    if (self == nullptr)
        return;

    // After the attach, the control's parameter is the selected marker's, so a reset click
    // restores that one's default.
    const int index = getParameterIndex();
    if (isResetModifierHeld (e) && index != PARAMETER_INDEX_NONE)
        if (auto* processor = getProcessor())
            processor->setParameterValue (index, processor->getParamRecord (index).defaultValue.load(), false);
}

void TaJuceMultiPointControl::mouseUp (const juce::MouseEvent& e)
{
    if (! interceptMouseUp (e))
        endGesture();
}

//==============================================================================
void TaJuceMultiPointControl::drawPoint (PointRecord& p, bool selected, juce::int64 nowMs)
{
    float f = 1.0f;
    if (selected)
    {
        // The selected marker keeps its stamp at now, so its fade starts from the moment it loses
        // the selection.
        p.lastChangeMs = nowMs;
    }
    else
    {
        f = fadeFactor (nowMs - p.lastChangeMs);
        if (f <= 0.0f)
            p.lastChangeMs = 0;
        else
            requestFrame();   // the marker still fades back
    }

    const float cx = p.x + p.offsetX, cy = p.y + p.offsetY;
    // The half-diagonal of a square with half-side size: size 8 gives r ≈ 11.3, a 16-pixel square
    // when unrotated.
    const float r = p.size * 1.414f;
    const float angle = p.rotation + juce::MathConstants<float>::pi / 4.0f;
    juce::Point<float> corners[4];
    for (int k = 0; k < 4; ++k)
    {
        const float a = angle + (float) k * juce::MathConstants<float>::halfPi;
        corners[k] = { cx + r * std::cos (a), cy + r * std::sin (a) };
    }

    if (p.clipToBounds)
        for (auto& c : corners)
            if (c.x < 0.0f || c.y < 0.0f || c.x > (float) getWidth() || c.y > (float) getHeight())
                return;

    if (p.marker == nullptr)
        return;

    p.marker->bind (m_oglComponent.get());
    // A texture id of 0 after binding means there is nothing to draw.
    if (p.marker->textureId == 0)
        return;

    setColour (blendColour (p, f));
    setCapability (GL_TEXTURE_2D, true);
    applyGLState();
    // Corners run from lower right, clockwise in y-down coordinates, so v is 0 at the top corners;
    // the extents scale into the used part of the texture.
    static constexpr float u[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
    static constexpr float v[4] = { 1.0f, 1.0f, 0.0f, 0.0f };
    TaOglGL::glBegin (GL_QUADS);
    for (int k = 0; k < 4; ++k)
    {
        TaOglGL::glTexCoord2f (u[k] * p.marker->extentU, v[k] * p.marker->extentV);
        TaOglGL::glVertex2f (corners[k].x, corners[k].y);
    }
    TaOglGL::glEnd();
}

void TaJuceMultiPointControl::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    const auto now = ta::controlClockMs();
    const int selected = m_selectedPoint.load();

    // Unselected markers go first and the selected one last, so it lands on top.
    for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].enabled && (int) i != selected)
            drawPoint (m_points[i], false, now);

    if (juce::isPositiveAndBelow (selected, (int) m_points.size()) && m_points[(size_t) selected].enabled)
        drawPoint (m_points[(size_t) selected], true, now);
}
