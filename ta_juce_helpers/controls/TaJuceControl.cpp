/*
 * Implements the base control: setValue clamps and stores a 0..1 value, then tells value listeners
 * and hover listeners. Gestures go to the same listeners, and attachToParameter binds the control
 * to an editor's parameter. Each loop or setter that calls out holds a SafePointer and returns as
 * soon as a listener has deleted the control. Bounds, visibility and removal from the parent
 * change under the surface's render lock when a surface exists. A drag on a control with a group
 * id copies its value into every same-group control the pointer crosses.
 */
#include "ta_juce_helpers/controls/TaJuceControl.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

TaJuceControl::TaJuceControl (const juce::String& componentName)
    : juce::Component (componentName),
      TaOglChildComponent (componentName)
{
    // Controls take no keyboard focus, and mouse enter, exit and press repaint so the drawn hover
    // state follows the pointer.
    setWantsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);
}

TaJuceControl::~TaJuceControl()
{
    // A bound control leaves its editor's list (listeners are not told).
    if (m_parameterIndex.load() != PARAMETER_INDEX_NONE)
        if (auto* editor = getEditorBase())
        {
            // The index is cleared before the call, so the editor updating its list for this
            // control sees it as no longer bound.
            m_parameterIndex = PARAMETER_INDEX_NONE;
            editor->updateParameterControlList (this);
        }

    removeFromDrawnTree (*this);
}

//==============================================================================
void TaJuceControl::withRenderLock (const std::function<void()>& f)
{
    // Without a surface there is nothing to lock against, so f runs directly.
    if (auto* surface = m_oglComponent.get())
    {
        const juce::ScopedLock lock (surface->m_renderLock);
        f();
    }
    else
    {
        f();
    }
}

void TaJuceControl::removeFromDrawnTree (juce::Component& component)
{
    auto* parent = component.getParentComponent();
    if (parent == nullptr)
        return;

    // Between two frames; a surface that went first draws nothing any more.
    auto* surface = m_oglComponent.get();
    if (surface != nullptr && TaOglComponent::isLiveSurface (surface))
    {
        const juce::ScopedLock lock (surface->m_renderLock);
        parent->removeChildComponent (&component);
    }
    else
    {
        parent->removeChildComponent (&component);
    }
}

void TaJuceControl::setBoundsLocked (juce::Rectangle<int> bounds)
{
    // An unchanged rectangle returns before the lock, so repeated drag events to the same spot
    // never wait on a frame.
    if (bounds == getBounds())
        return;
    withRenderLock ([this, bounds] { setBounds (bounds); });
}

TaJuceEditorBase* TaJuceControl::getEditorBase() const
{
    return dynamic_cast<TaJuceEditorBase*> (m_editor.get());
}

bool TaJuceControl::usesProToolsModifiers() const
{
    auto* editor = getEditorBase();
    // All three must hold: an editor without a processor keeps the ctrl/shift mapping even inside
    // Pro Tools.
    return editor != nullptr && editor->getProcessor() != nullptr && ta::isHostProTools();
}

bool TaJuceControl::isResetModifierHeld (const juce::MouseEvent& e) const
{
    return ta::isResetModifierHeld (e.mods, usesProToolsModifiers());
}

//==============================================================================
void TaJuceControl::setValue (float value, bool notify)
{
    // The NaN test comes before jlimit, whose comparisons would let a NaN through unclamped.
    if (std::isnan (value))
        return;   // a NaN leaves the value unchanged

    value = juce::jlimit (0.0f, 1.0f, value);
    // Compared after clamping: 1.5 becomes 1.0, and if the value already is 1.0 nothing runs, not
    // even valueChanged.
    if (value == m_value.load())
        return;

    m_value = value;
    valueChanged();

    // From here on listeners run, and any of them may delete this control; after that no member
    // may be touched.
    juce::Component::SafePointer<juce::Component> self (this);
    if (notify)
        notifyValueChanged();
    if (self == nullptr)
        return;   // a listener deleted the control

    // Hover listeners hear this control again while the mouse is over or dragging it, so they see
    // the new value of the control under the pointer.
    if (isMouseOverOrDragging())
        notifyHoverListeners (this);
    if (self == nullptr)
        return;

    repaint();
}

int TaJuceControl::getParameterIndex() const
{
    return m_parameterIndex.load();
}

void TaJuceControl::beginGesture()
{
    // The flag is set before listeners hear, so a listener asking isGestureActive already sees the
    // gesture running.
    m_gestureActive = true;
    notifyGestureStarted();
}

void TaJuceControl::endGesture()
{
    m_gestureActive = false;
    notifyGestureEnded();
}

void TaJuceControl::setLocked (bool shouldBeLocked)
{
    if (shouldBeLocked == m_locked.load())
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    // A running gesture ends while the old lock state still holds; its listeners may delete the
    // control.
    endGestureIfActive();
    if (self == nullptr)
        return;

    m_locked = shouldBeLocked;
    lockStateChanged();
    repaint();
}

void TaJuceControl::syncValueTo (TaJuceControl* other)
{
    // Equal values send nothing, so a sweep over controls that already hold this value stays
    // silent.
    if (other != nullptr && other->getValue() != getValue())
        other->setValue (getValue(), true);
}

void TaJuceControl::endGestureIfActive()
{
    if (m_gestureActive)
        endGesture();
}

float TaJuceControl::getCurrentAlpha() const
{
    // Example: locked, m_dimWhenLocked false and enabled gives m_normalAlpha; disabled gives
    // m_dimmedAlpha whatever the lock.
    if ((m_locked.load() && m_dimWhenLocked.load()) || ! m_effectivelyEnabled.load())
        return m_dimmedAlpha.load();
    return m_normalAlpha.load();
}

//==============================================================================
template <typename Call>
void TaJuceControl::callListenersBackwards (juce::Array<Listener*>& list, Call call)
{
    // From the last to the first, each listener at most once: a listener may remove itself or
    // others during its call (a removed one is not called any more); a listener that deletes
    // the control ends the loop.
    juce::Component::SafePointer<juce::Component> self (this);
    // The copy keeps indices valid while listeners edit the list; a listener added during the loop
    // is not called in this round.
    const auto snapshot = list;
    for (int i = snapshot.size(); --i >= 0;)
    {
        if (self == nullptr)
            return;
        auto* listener = snapshot.getUnchecked (i);
        if (listener != nullptr && list.contains (listener))
            call (*listener);
    }
}

void TaJuceControl::notifyValueChanged()
{
    callListenersBackwards (m_listeners, [this] (Listener& l) { l.controlValueChanged (this); });
}

void TaJuceControl::notifyGestureStarted()
{
    callListenersBackwards (m_listeners, [this] (Listener& l) { l.controlGestureStarted (this); });
}

void TaJuceControl::notifyGestureEnded()
{
    callListenersBackwards (m_listeners, [this] (Listener& l) { l.controlGestureEnded (this); });
}

void TaJuceControl::notifyHoverListeners (TaJuceControl* hovered)
{
    juce::Component::SafePointer<juce::Component> self (this);
    // Same rule as callListenersBackwards, applied to the hover list.
    const auto snapshot = m_hoverListeners;
    for (int i = snapshot.size(); --i >= 0;)
    {
        if (self == nullptr)
            return;
        auto* listener = snapshot.getUnchecked (i);
        if (listener != nullptr && m_hoverListeners.contains (listener))
            listener->controlHovered (hovered);
    }
}

void TaJuceControl::addListener (Listener* listener)
{
    if (listener != nullptr)
        m_listeners.addIfNotAlreadyThere (listener);
}

void TaJuceControl::removeListener (Listener* listener)
{
    // Removes every copy; a listener not in the list changes nothing.
    m_listeners.removeAllInstancesOf (listener);
}

void TaJuceControl::addHoverListener (HoverListener* listener)
{
    if (listener != nullptr)
        m_hoverListeners.addIfNotAlreadyThere (listener);
}

void TaJuceControl::removeHoverListener (HoverListener* listener)
{
    m_hoverListeners.removeAllInstancesOf (listener);
}

//==============================================================================
void TaJuceControl::attachToParameter (int parameterIndex, TaJuceEditorBase* editor)
{
    // Index and owner come first, so getEditorBase already returns this editor. A null editor
    // stores the index, passes null to setOwner and stops.
    m_parameterIndex = parameterIndex;
    setOwner (editor);

    if (editor == nullptr)
        return;

    addListener (editor);
    editor->updateParameterControlList (this);

    auto* processor = editor->getProcessor();
    // Unbinding, or an editor without a processor, leaves value and default as they were.
    if (parameterIndex == PARAMETER_INDEX_NONE || processor == nullptr)
        return;

    const auto& record = processor->getParamRecord (parameterIndex);
    const float x = record.value;
    const float d = record.defaultValue;
    // No notification: the value came from the parameter and is not sent back. With m_inverted, a
    // record value of 0.25 shows as 0.75, so m_inverted must be set before this call.
    setValue (m_inverted ? 1.0f - x : x, false);
    // The default bypasses setValue, so it is clamped here.
    m_defaultValue = juce::jlimit (0.0f, 1.0f, m_inverted ? 1.0f - d : d);
}

void TaJuceControl::resetToDefaultIfModifierHeld (const juce::MouseEvent& e)
{
    if (isResetModifierHeld (e))
        setValue (m_defaultValue, true);
}

float TaJuceControl::getDragSpeedFactor (const juce::MouseEvent& e)
{
    return ta::getDragSpeedFactor (e.mods, usesProToolsModifiers());
}

//==============================================================================
void TaJuceControl::mouseEnter (const juce::MouseEvent&)
{
    // Hover listeners go first; the parameter display is skipped if one of them deleted the
    // control.
    juce::Component::SafePointer<juce::Component> self (this);
    notifyHoverListeners (this);
    if (self == nullptr)
        return;

    if (m_showParameterInfo)
        if (auto* editor = getEditorBase())
            editor->showParameterValue (getParameterIndex());
}

void TaJuceControl::mouseExit (const juce::MouseEvent&)
{
    notifyHoverListeners (nullptr);
}

void TaJuceControl::recordSweepStart (const juce::MouseEvent& e)
{
    // Controls without a sweep group keep no sweep point.
    if (m_groupId == -1)
        return;
    auto* top = getTopLevelComponent();
    // Converted to the outermost ancestor so that later drag positions, converted the same way,
    // can be hit-tested across the whole tree.
    m_lastSweepPoint = e.getEventRelativeTo (top).getPosition();
}

void TaJuceControl::mouseDown (const juce::MouseEvent& e)
{
    recordSweepStart (e);
}

void TaJuceControl::mouseDrag (const juce::MouseEvent& e)
{
    if (m_repositionOnDrag)
    {
        // The control moves by a quarter of the mouse travel from m_repositionOrigin: 10 px right
        // gives dx / 4 = 2, and integer division truncates, so -3 gives 0.
        const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
        const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        setBoundsLocked (getBounds().withPosition (m_repositionOrigin.x + dx / 4, m_repositionOrigin.y + dy / 4));
    }

    if (m_groupId == -1)
        return;

    auto* top = getTopLevelComponent();
    const auto p = e.getEventRelativeTo (top).getPosition();
    const auto last = m_lastSweepPoint;
    // n is the truncated pixel distance since the last point, and n + 1 evenly spaced points are
    // hit-tested so fast drags skip no control. Example: last (0,0), p (3,4) gives n = 5 and
    // samples (0,0), (0,0), (1,1), (1,2), (2,3), (3,4).
    const int n = (int) std::hypot ((double) (p.x - last.x), (double) (p.y - last.y));

    juce::Component::SafePointer<juce::Component> self (this);
    for (int i = 0; i <= n; ++i)
    {
        // With no movement (n == 0) only the current point is tested.
        const float t = n == 0 ? 0.0f : (float) i / (float) n;
        const juce::Point<int> sample (last.x + (int) ((float) (p.x - last.x) * t),
                                       last.y + (int) ((float) (p.y - last.y) * t));
        // The hit may be this control; syncValueTo then does nothing, since the values are equal.
        if (auto* other = dynamic_cast<TaJuceControl*> (top->getComponentAt (sample)))
            if (other->m_groupId == m_groupId)
                syncValueTo (other);
        // syncValueTo notifies listeners, which may delete this control.
        if (self == nullptr)
            return;
    }
    // The next drag event continues from this point, so successive segments join without gaps.
    m_lastSweepPoint = p;
}

void TaJuceControl::mouseUp (const juce::MouseEvent&)
{
    // The cleared point marks no sweep in progress, and reposition mode lasts a single drag.
    m_lastSweepPoint = { -1, -1 };
    m_repositionOnDrag = false;
}

void TaJuceControl::setVisible (bool shouldBeVisible)
{
    // An unchanged state takes no render lock and asks for no frame.
    if (shouldBeVisible == isVisible())
        return;

    // appearanceChanged runs after the lock is released, so updateAppearance never runs while
    // holding it.
    withRenderLock ([this, shouldBeVisible] { juce::Component::setVisible (shouldBeVisible); });
    appearanceChanged();
}

void TaJuceControl::appearanceChanged()
{
    requestFrame();
    updateAppearance();
}

void TaJuceControl::updateEnabledCache()
{
    // isEnabled depends on ancestors as well, so both enablement and parent changes refresh the
    // copy the render thread reads.
    m_effectivelyEnabled = isEnabled();
    requestFrame();
}

void TaJuceControl::enablementChanged()
{
    updateEnabledCache();
}

void TaJuceControl::parentHierarchyChanged()
{
    updateEnabledCache();
}
