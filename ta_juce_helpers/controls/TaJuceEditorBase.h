#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/controls/TaJuceEditorWindowOrder.h"
#include "ta_juce_helpers/controls/TaJuceEditorFrameSizer.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenu.h"
#include "ta_juce_helpers/controls/overlay/TaJuceDebugOverlay.h"
#include "ta_juce_helpers/core/TaJuceChannelUser.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/TaOglContentPoller.h"
#include "ta_juce_helpers/opengl/TaOglEditorInterface.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TaJuceProcessorBase;
class TaJuceSelectorControl;

/** The framework's plug-in editor, from which every product editor derives.

    It owns the one OpenGL surface on which everything is drawn, keeps the controls bound to
    processor parameters in step with the processor (a full refresh, updateGui, whenever the
    processor asks for one), polls the processor every 30 ms, and turns what the user does with
    a bound control into parameter changes through the processor's central setter, with a host
    gesture and one undo transaction per control gesture. Products build and refresh their
    interface through the hooks below.

    A product editor may change its own size at any time (setSize on the message thread): the
    window a plug-in wrapper holds it in follows, narrower as well as wider (m_frameSizer).

    A product editor's constructor takes m_editorLock first, sizes the editor, builds its
    controls (buildLayout), calls startRendering, runs updateGui, stores m_initialBounds and
    releases the lock last; its creator then calls startEditorTimer. Its destructor calls
    closeEditor before anything else is taken apart.

    Threads and locks: the message thread does everything except the render hooks
    (renderUnderlay, renderDebugOverlay, drawProductDebugInfo, startEditorTimer), which the
    surface calls on the render thread inside a frame, under its render lock. Lock order:
    m_editorLock (ticks try-lock it) before the surface's m_renderLock (updateGui, changes to the
    drawn tree) before a control's m_paintLock; the render thread never takes m_editorLock.
*/
class TaJuceEditorBase : public juce::AudioProcessorEditor,
                         public TaJuceControl::Listener,
                         public juce::Timer,
                         public TaOglEditorInterface,
                         public TaJuceChannelUser
{
public:
    static constexpr int timerIntervalMs = 30;

    explicit TaJuceEditorBase (TaJuceProcessorBase& processor);
    ~TaJuceEditorBase() override;

    //==============================================================================
    // Hooks, in slot order.

    /** Shows a parameter's name and value (hover read-out); nothing in the base. */
    virtual void displayParameterText (juce::String text, int parameterIndex);
    /** Starts the 30 ms timer; the render thread calls it when the timer has stopped. */
    void startEditorTimer() override;
    /** The transparent cover that swallows the mouse while the processor's interface is
        disabled; run on every tick. */
    virtual void showDisabledScreen (bool disabled);
    void renderUnderlay() override {}
    /** The diagnostics overlay's place (render thread); ends with drawProductDebugInfo. */
    void renderDebugOverlay() override;
    virtual void drawProductDebugInfo() {}
    virtual void addProductDebugLines (juce::StringArray&) {}
    /** Reserved; nothing calls it. */
    virtual bool wantsProductDebugPage()                    { return false; }
    /** The full refresh (message thread, under the render lock). */
    virtual void updateGui();
    /** Every bound control takes its parameter's value (inverted when so bound), without
        notification. */
    virtual void updateControlsFromParameters();
    /** The menu follows ShowBaseMenu, only after ShowBaseMenu changed. */
    virtual void updateMenuVisibility();
    virtual void applyDefaultSize() = 0;
    virtual void buildLayout() {}
    /** The last hook of every full refresh. */
    virtual void refreshFromProcessor() {}
    /** Called on every timer tick. */
    virtual void updateAlignState() {}
    /** Reserved; nothing calls it. */
    virtual void updateProductExtraState() {}
    virtual bool useCompactOptionsLayout()                  { return false; }
    virtual void addProductOptions (TaJuceMenu*) {}
    virtual juce::StringArray getProductCredits()           { return {}; }
    virtual void addCreditsScreenExtras (TaJuceMenu*) {}
    virtual void addCreditsTechnologyExtras (TaJuceMenu*) {}
    /** The menu's "Host Supports Timecode" selector ("Detect", "Off", "On") bound to the
        processor's TimecodeSupport parameter. */
    virtual TaJuceSelectorControl* createTimecodeSupportSelector (TaJuceMenu* menu);

    //==============================================================================
    // TaJuceControl::Listener
    void controlValueChanged (TaJuceControl* control) override;
    void controlGestureStarted (TaJuceControl* control) override;
    void controlGestureEnded (TaJuceControl* control) override;

    //==============================================================================
    // TaOglEditorInterface
    TaOglComponent* getOglComponent() noexcept override      { return &m_oglComponent; }
    TaJuceProcessorBase* getProcessor() noexcept override    { return m_processor.load(); }
    juce::Component& getEditorComponent() noexcept override  { return *this; }
    bool isEditorTimerRunning() const noexcept override      { return m_timerRunning.load(); }

    //==============================================================================
    /** Under m_editorLock: the processor is gone; every later tick does nothing. */
    void detachFromProcessor();
    /** Adds a drawn component on top of the surface's children (visibility unchanged) and
        makes this editor its owner; under the render lock. */
    void addOglChild (TaOglChildComponent* component);
    /** Shows a drawn component on top of the surface's children (a shown one comes to the
        front) and makes this editor its owner; under the render lock. */
    void addAndShowOglChild (TaOglChildComponent* component);
    /** Takes a drawn component out of the surface's children; under the render lock. */
    void removeOglChild (TaOglChildComponent* component);
    /** Keeps the control listed once while it is bound (index not 9999), unlisted otherwise. */
    void updateParameterControlList (TaJuceControl* control);
    /** The parameter's name and (except for undo, redo and preset steps) ": " and its text,
        to displayParameterText; nothing for 9999 or parameters not reported on change. */
    void showParameterValue (int parameterIndex);
    /** The OpenGL warning box, shown without waiting on the message thread (posted there from
        any other thread), and the log line "OpenGL incompatibility detected". */
    void showOpenGLWarning();

    /** Rendering on under the render lock (end of a product editor's construction). */
    void startRendering();
    /** Teardown: rendering off and no timer restarts (under the render lock), timer stopped,
        context detached, then a tick in progress is waited for. Repeatable. */
    void closeEditor();
    void stopEditorTimer();

    const juce::Array<TaJuceControl*>& getParameterControls() const noexcept { return m_parameterControls; }

    //==============================================================================
    /** The F9 window size for an initial size at a phase angle: each side
        (s x cos (angle) + 3 s) / 2, limited to the display's user area, truncated. */
    static juce::Point<int> computeF9ScaledSize (int initialWidth, int initialHeight, float angle,
                                                 juce::Rectangle<int> userArea) noexcept;
    /** The phase after one scaled tick: + 2 degrees, reduced by 2 pi past 2 pi. */
    static float advanceF9ScaleAngle (float angle) noexcept;
    /** The process-wide phase (message thread). */
    static float getF9ScaleAngle() noexcept;
    static void setF9ScaleAngle (float angle) noexcept;

    //==============================================================================
    // juce::Component, juce::AudioProcessorEditor, juce::Timer
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override    { return -1; }
    void timerCallback() override;

    //==============================================================================
    juce::CriticalSection m_editorLock;
    TaOglComponent m_oglComponent;
    TaJuceButton m_btnScreenDisablePlugin { "m_btnScreenDisablePlugin" };
    juce::Image m_backgroundImage;
    TaOglComponentTexture m_backgroundTexture;
    TaJuceMenu m_menu;
    juce::Rectangle<int> m_initialBounds;
    std::atomic<TaJuceProcessorBase*> m_processor { nullptr };
    juce::Array<TaJuceControl*> m_parameterControls;
    bool m_overlayImageShown = false;
    juce::Image m_overlayImage;
    juce::File m_overlayImageFile;
    TaOglComponentTexture m_overlayImageTexture;
    /** The diagnostics overlay (ticks on the message thread, draws in renderDebugOverlay). */
    TaJuceDebugOverlay m_debugOverlay { *this };

protected:
    /** Whether the F9 key is down now (a hook for tests). */
    virtual bool isF9KeyDown();
    /** One step of the F9 window scaling. */
    void applyF9Scaling();

private:
    std::atomic<bool> m_timerRunning { false };
    std::atomic<bool> m_timerStartsAllowed { true };
    juce::SharedResourcePointer<TaOglContentPoller> m_contentPoller;   // polled on every tick
    /** Brings the editor under the pointer to JUCE's front (several editors open). */
    juce::SharedResourcePointer<TaJuceEditorWindowOrder> m_windowOrder;
    /** The window a plug-in wrapper holds the editor in takes each size the editor takes. */
    TaJuceEditorFrameSizer m_frameSizer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaJuceEditorBase)
};
