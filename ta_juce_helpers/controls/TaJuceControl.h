#pragma once

#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

class TaJuceEditorBase;

/** Base of every interactive element that the plug-in draws: an OpenGL child component that
    holds one normalised value (0..1) and optionally the index of the processor parameter the
    value mirrors.

    The control never writes the parameter: it tells its listeners, and the editor base is the
    listener that turns value changes and gestures into parameter changes. In the other
    direction the editor pushes parameter values into bound controls without notification.

    Threads: everything runs on the message thread except drawing. The render thread reads the
    value, the lock flag, the alphas, the enabled state and the parameter index; those are
    atomics. Visibility changes take the surface's render lock.

    Frames: the surface draws only when asked. A change of value, lock, enablement or anything
    else drawn asks for a frame (repaint, appearanceChanged or requestFrame); a subclass that
    adds something drawn does the same in its setters. Public flags set directly (alphas, the
    blink switch) ask for nothing: their setter's caller asks with requestFrame.
*/
class TaJuceControl : public TaOglChildComponent
{
public:
    static constexpr int PARAMETER_INDEX_NONE = 9999;

    /** Told about value changes and gestures of a control (message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void controlValueChanged (TaJuceControl*) {}
        virtual void controlGestureStarted (TaJuceControl*) {}
        virtual void controlGestureEnded (TaJuceControl*) {}
    };

    /** Told which control the mouse is over (null when it leaves). */
    class HoverListener
    {
    public:
        virtual ~HoverListener() = default;
        virtual void controlHovered (TaJuceControl* hoveredOrNull) = 0;
    };

    explicit TaJuceControl (const juce::String& componentName = {});
    ~TaJuceControl() override;

    //==============================================================================
    /** Clamps to 0..1 (a NaN changes nothing); an unchanged value does nothing; otherwise
        stores, runs valueChanged, notifies the listeners when asked, tells the hover listeners
        while the mouse is over the control, and repaints. */
    virtual void setValue (float value, bool notify);
    virtual int getParameterIndex() const;
    virtual void beginGesture();
    virtual void endGesture();
    /** Hook after setValue stored a new value. */
    virtual void valueChanged() {}
    /** A new lock state ends a running gesture first. */
    virtual void setLocked (bool shouldBeLocked);
    /** other->setValue (this value, notify) when other is not null and differs. */
    virtual void syncValueTo (TaJuceControl* other);
    /** Hook after a change of value, text, colour, image, lock or visibility. */
    virtual void updateAppearance() {}
    /** What the control draws changed: a frame is asked for, then updateAppearance. Every
        setter of what paintOgl shows ends here (or asks for a frame itself). */
    void appearanceChanged();
    virtual void notifyValueChanged();
    virtual void notifyGestureStarted();
    virtual void notifyGestureEnded();
    virtual void notifyHoverListeners (TaJuceControl* hovered);
    /** setValue (default, notify) while the reset modifier is held. */
    virtual void resetToDefaultIfModifierHeld (const juce::MouseEvent& e);
    /** 0.1 while the fine-drag modifier is held, else 1. */
    virtual float getDragSpeedFactor (const juce::MouseEvent& e);
    /** A subclass returns true to swallow the event. */
    virtual bool interceptMouseDown (const juce::MouseEvent&)  { return false; }
    virtual bool interceptMouseDrag (const juce::MouseEvent&)  { return false; }
    virtual bool interceptMouseUp (const juce::MouseEvent&)    { return false; }
    virtual void endGestureIfActive();
    /** Hook after setLocked stored a new state. */
    virtual void lockStateChanged() {}
    /** m_dimmedAlpha while locked (and dimming) or disabled, else m_normalAlpha; any thread. */
    virtual float getCurrentAlpha() const;

    //==============================================================================
    /** Binds the control to a parameter of the editor's processor (9999 unbinds): owner, the
        editor as listener, the editor's list of bound controls, then value and default from
        the parameter's record (inverted when m_inverted). */
    void attachToParameter (int parameterIndex, TaJuceEditorBase* editor);

    /** Adds a listener once; null is ignored. Listeners are not owned. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void addHoverListener (HoverListener* listener);
    void removeHoverListener (HoverListener* listener);

    /** The control's editor base (its owner), or null. */
    TaJuceEditorBase* getEditorBase() const;
    /** Pro Tools' modifier mapping: an editor with a processor in a Pro Tools host. */
    bool usesProToolsModifiers() const;
    bool isResetModifierHeld (const juce::MouseEvent& e) const;

    float getValue() const noexcept            { return m_value.load(); }
    float getDefaultValue() const noexcept     { return m_defaultValue; }
    bool isLocked() const noexcept             { return m_locked.load(); }
    bool isGestureActive() const noexcept      { return m_gestureActive.load(); }
    /** isEnabled() (disabled ancestors included) as last seen on the message thread; any thread. */
    bool isEffectivelyEnabled() const noexcept { return m_effectivelyEnabled.load(); }

    //==============================================================================
    // juce::Component
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** Nothing when the visibility equals the request; else changed under the render lock,
        then updateAppearance. */
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override {}
    void enablementChanged() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    juce::Array<Listener*> m_listeners;
    juce::Array<HoverListener*> m_hoverListeners;
    juce::Point<int> m_lastSweepPoint { -1, -1 };     // in the outermost ancestor's coordinates
    TaRelaxed<int> m_parameterIndex { PARAMETER_INDEX_NONE };
    int m_groupId = -1;                               // sweep group, -1 = none
    TaRelaxed<float> m_value { 0.0f };
    float m_defaultValue = 0.0f;
    TaRelaxed<float> m_dimmedAlpha { 0.5f };
    TaRelaxed<float> m_normalAlpha { 1.0f };
    TaRelaxed<bool> m_locked { false };
    TaRelaxed<bool> m_gestureActive { false };
    TaRelaxed<bool> m_dimWhenLocked { true };
    bool m_inverted = false;
    bool m_showParameterInfo = true;
    bool m_repositionOnDrag = false;
    juce::Point<int> m_repositionOrigin;

protected:
    /** Records the sweep start (controls of a group); subclasses call it from mouseDown. */
    void recordSweepStart (const juce::MouseEvent& e);
    /** Sets the component's bounds under the surface's render lock. */
    void setBoundsLocked (juce::Rectangle<int> bounds);
    /** Takes a component (this control or a part of it) out of the drawn tree between two
        frames; for destructors. */
    void removeFromDrawnTree (juce::Component& component);
    /** Runs f under the surface's render lock (or plainly without a surface). */
    void withRenderLock (const std::function<void()>& f);

private:
    template <typename Call>
    void callListenersBackwards (juce::Array<Listener*>& list, Call call);
    void updateEnabledCache();

    TaRelaxed<bool> m_effectivelyEnabled { true };   // isEnabled(), for the render thread

    JUCE_DECLARE_NON_COPYABLE (TaJuceControl)
};
