/*
 * The base of the plug-in editors: it owns the OpenGL surface, places controls on it and links
 * bound controls with the processor in both directions. A timer polls the processor. When the
 * processor asks for a refresh, updateGui copies parameter values into the bound controls between
 * two frames. Control edits, gesture starts and gesture ends travel the other way through
 * controlValueChanged and the gesture callbacks. Two locks order the work: the surface's render
 * lock keeps child and bounds changes out of a frame in progress, and m_editorLock lets
 * closeEditor and detachFromProcessor wait out a tick. The timer's try-lock skips a tick while
 * that lock is held, and each method that reads m_processor checks it for null.
 */
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"

#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"

#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <cmath>

namespace
{
/** Phase of the F9 window scaling, shared by every editor of the loaded plug-in file. */
float f9ScaleAngle = 0.0f;

constexpr float twoPi = 6.2831855f;
}

TaJuceEditorBase::TaJuceEditorBase (TaJuceProcessorBase& processor)
    : juce::AudioProcessorEditor (processor)
{
    m_oglComponent.setName ("Base OpenGL Component");
    addAndMakeVisible (m_oglComponent);
    m_oglComponent.setOwner (this);   // builds the surface's fonts
    m_menu.setEditor (this);

    m_btnScreenDisablePlugin.setOwner (this);
    m_btnScreenDisablePlugin.setStateColour (juce::Colours::transparentBlack, 4);
    addAndShowOglChild (&m_btnScreenDisablePlugin);
    // The cover is added to the surface hidden, and showDisabledScreen shows it when the processor
    // disables the UI.
    m_btnScreenDisablePlugin.setVisible (false);

    m_overlayImageShown = false;
    m_processor = &processor;
}

TaJuceEditorBase::~TaJuceEditorBase()
{
    // Teardown runs in order: the editor leaves the window tracker, rendering and the timer stop,
    // and a frame in progress is waited out. Only then are the menu slots and bound controls
    // dropped and the cover removed.
    m_windowOrder->forget (*this);
    closeEditor();
    {
        const juce::ScopedLock lock (m_oglComponent.m_renderLock);   // a frame in progress ends first
    }
    m_menu.detachFromEditor();   // its slots leave the surface and the list of bound controls
    m_parameterControls.clear();
    removeOglChild (&m_btnScreenDisablePlugin);
}

//==============================================================================
void TaJuceEditorBase::startRendering()
{
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    // The flag is set under the render lock, so a frame reads a consistent value. Nothing draws
    // until this has been called.
    m_oglComponent.m_renderingEnabled = true;
}

void TaJuceEditorBase::closeEditor()
{
    {
        // No frame after this one draws, and none restarts the timer.
        const juce::ScopedLock lock (m_oglComponent.m_renderLock);
        m_oglComponent.m_renderingEnabled = false;
        m_timerStartsAllowed = false;
    }
    // The timer is stopped only after the flag is cleared, so a tick running meanwhile cannot
    // restart it, since startEditorTimer checks m_timerStartsAllowed.
    stopEditorTimer();
    m_oglComponent.detachOpenGLContext();
    const juce::ScopedLock lock (m_editorLock);   // waits for a tick in progress
}

void TaJuceEditorBase::startEditorTimer()
{
    // Any start is refused once closeEditor has run.
    if (! m_timerStartsAllowed.load())
        return;
    m_timerRunning = true;
    juce::Timer::startTimer (timerIntervalMs);
}

void TaJuceEditorBase::stopEditorTimer()
{
    m_timerRunning = false;
    juce::Timer::stopTimer();
}

void TaJuceEditorBase::detachFromProcessor()
{
    // Taking the lock waits for a running tick and keeps the next tick out until the pointer is
    // cleared.
    const juce::ScopedLock lock (m_editorLock);
    m_processor = nullptr;
}

//==============================================================================
void TaJuceEditorBase::addOglChild (TaOglChildComponent* component)
{
    // A null pointer is ignored. Children change under the render lock, so a frame never walks a
    // child list while it is being edited.
    if (component == nullptr)
        return;
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    m_oglComponent.addChildComponent (component, -1);
    component->setOwner (this);
}

void TaJuceEditorBase::addAndShowOglChild (TaOglChildComponent* component)
{
    if (component == nullptr)
        return;
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    // An existing child is removed and added again with index -1, which moves it to the front of
    // the surface's child order.
    if (component->getParentComponent() == &m_oglComponent)
        m_oglComponent.removeChildComponent (component);
    component->setVisible (true);
    m_oglComponent.addChildComponent (component, -1);
    component->setOwner (this);
}

void TaJuceEditorBase::removeOglChild (TaOglChildComponent* component)
{
    if (component == nullptr)
        return;
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    if (component->getParentComponent() == &m_oglComponent)
        m_oglComponent.removeChildComponent (component);
}

void TaJuceEditorBase::updateParameterControlList (TaJuceControl* control)
{
    if (control == nullptr)
        return;

    // m_parameterControls is kept equal to the set of controls that have a parameter index. Bound
    // controls are added once and unbound ones removed, so repeating the call changes nothing.
    const bool bound = control->m_parameterIndex.load() != TaJuceControl::PARAMETER_INDEX_NONE;
    if (m_parameterControls.contains (control))
    {
        if (! bound)
            m_parameterControls.removeFirstMatchingValue (control);   // shrinks its storage itself
    }
    else if (bound)
    {
        m_parameterControls.add (control);
    }
}

//==============================================================================
void TaJuceEditorBase::timerCallback()
{
    // (Needs nothing of the editor's state: also while the lock is taken elsewhere.)
    m_windowOrder->update (*this);

    const juce::ScopedTryLock lock (m_editorLock);
    if (! lock.isLocked())
        return;   // the product editor is being built, or the processor is detaching

    // The pointer is loaded once. detachFromProcessor can clear it only under the lock held here,
    // so it stays valid for the whole tick.
    auto* processor = m_processor.load();
    if (processor == nullptr)
        return;

    // This runs on every tick, so the cover follows uiDisabled and the editor's bounds within one
    // timer interval.
    showDisabledScreen (processor->uiDisabled);

    if (processor->needsGuiRefresh)
        updateGui();

    updateAlignState();
    m_debugOverlay.tick();

    // Displays fed by the audio thread are asked here whether they have something new.
    m_contentPoller->poll();

    auto& settings = m_oglComponent.getFrameSettings();
    // F9 scaling needs the debug features, the F9 setting and the key held down. The phase moves
    // one step on each tick while the key is held.
    if (settings.isShowDebugFeaturesEnabled() && settings.isF9ScalesWindowEnabled() && isF9KeyDown())
        applyF9Scaling();
}

bool TaJuceEditorBase::isF9KeyDown()
{
    return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::F9Key);
}

// The size is the initial size x (3 + cos angle) / 2, which ranges from the initial size (cos =
// -1) to twice it (cos = 1), capped by the display's user area. Example: 400 x 300 at angle 0
// gives 800 x 600, and at pi it gives 400 x 300. The results are truncated to int.
juce::Point<int> TaJuceEditorBase::computeF9ScaledSize (int initialWidth, int initialHeight, float angle,
                                                        juce::Rectangle<int> userArea) noexcept
{
    const float c = std::cos (angle);
    const float w0 = (float) initialWidth, h0 = (float) initialHeight;
    float w = (w0 * c + 3.0f * w0) * 0.5f;
    float h = (h0 * c + 3.0f * h0) * 0.5f;
    w = juce::jmin (w, (float) userArea.getWidth());
    h = juce::jmin (h, (float) userArea.getHeight());
    return { (int) w, (int) h };
}

float TaJuceEditorBase::advanceF9ScaleAngle (float angle) noexcept
{
    angle += 0.034906585f;
    // Subtracting 2 pi instead of resetting to 0 keeps the overshoot past 2 pi, so the steps stay
    // even.
    if (angle > twoPi)
        angle -= twoPi;
    return angle;
}

float TaJuceEditorBase::getF9ScaleAngle() noexcept          { return f9ScaleAngle; }
void TaJuceEditorBase::setF9ScaleAngle (float angle) noexcept { f9ScaleAngle = angle; }

void TaJuceEditorBase::applyF9Scaling()
{
    const auto topLeft = localPointToGlobal (juce::Point<int>());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (topLeft);
    // The cap is the user area of the display under the editor's top-left corner. With no display
    // found, the cap is 2^20 px per side.
    const auto userArea = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 20, 1 << 20);

    // The size comes from m_initialBounds, not the current size, so the scaling does not compound
    // from tick to tick. The position is kept.
    const auto size = computeF9ScaledSize (m_initialBounds.getWidth(), m_initialBounds.getHeight(), f9ScaleAngle, userArea);
    f9ScaleAngle = advanceF9ScaleAngle (f9ScaleAngle);
    setBounds (getX(), getY(), size.x, size.y);
}

//==============================================================================
void TaJuceEditorBase::updateGui()
{
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);   // between two frames

    auto* processor = m_processor.load();
    if (processor == nullptr)
        return;

    // Cleared before anything is read: a change that asks for a refresh meanwhile gets one.
    processor->needsGuiRefresh = false;

    // The profiler item times the rest of updateGui, until this scope ends.
    const TaJuceProfilerScope profile (processor->profiler.getItem (TaJuceProfiler::editorUpdateGuiItem));

    updateControlsFromParameters();
    updateMenuVisibility();
    refreshFromProcessor();

    // The changed flags are cleared only after updateMenuVisibility has read the show-menu
    // record's flag.
    processor->clearParameterChangedFlags();

    // exchange takes the last reported parameter and clears it in one step, so each report is
    // shown once even while the processor writes it concurrently.
    const int last = processor->lastReportedParam.exchange (TaJuceControl::PARAMETER_INDEX_NONE);
    if (last != TaJuceControl::PARAMETER_INDEX_NONE)
        showParameterValue (last);

    // Frames also show what they read of the processor itself (parameter texts): a full
    // refresh is drawn.
    m_oglComponent.requestFrame();
}

void TaJuceEditorBase::updateControlsFromParameters()
{
    auto* processor = m_processor.load();
    if (processor == nullptr)
        return;

    for (int i = 0; i < m_parameterControls.size(); ++i)
    {
        auto* control = m_parameterControls.getUnchecked (i);
        const int index = control->m_parameterIndex.load();
        if (index == TaJuceControl::PARAMETER_INDEX_NONE)
            continue;
        const float x = processor->getParamRecord (index).value;
        // Inverted controls show 1 - value. notify is false, and in TaJuceDragControl that also
        // skips the user range clamp.
        control->setValue (control->m_inverted ? 1.0f - x : x, false);
    }
}

void TaJuceEditorBase::updateMenuVisibility()
{
    auto* processor = m_processor.load();
    if (processor == nullptr)
        return;

    const auto& record = processor->getParamRecord (processor->getShowBaseMenuParamIndex());
    // Only a record flagged as changed moves the menu's visibility.
    if (record.changed)
    {
        const float value = record.value;
        m_menu.setMenuVisible (value != 0.0f);   // a NaN counts as non-zero
    }
}

//==============================================================================
void TaJuceEditorBase::controlValueChanged (TaJuceControl* control)
{
    auto* processor = m_processor.load();
    if (processor == nullptr || control == nullptr)
        return;

    const int index = control->m_parameterIndex.load();
    if (index != TaJuceControl::PARAMETER_INDEX_NONE)
    {
        const float value = control->getValue();
        // This is the inverse of updateControlsFromParameters: the inverted value is mapped back
        // before the comparison. The processor is written only when the value differs, and the
        // change is marked as the user's.
        const float v = control->m_inverted ? 1.0f - value : value;
        auto& record = processor->getParamRecord (index);
        const float current = record.value;
        if (! (v == current))   // an unordered comparison counts as different
        {
            record.userGesture = true;
            processor->setParameterValue (index, v, false);
        }
    }

    // A change to the profiling parameter switches the profiler on or off and sets the show-menu
    // parameter to 0.
    if (index != TaJuceControl::PARAMETER_INDEX_NONE && index == processor->getShowProfilingParamIndex())
    {
        const bool on = processor->getParamRecord (index).value != 0.0f;
        processor->profiler.setEnabled (on ? 1 : 0);
        processor->setParameterValue (processor->getShowBaseMenuParamIndex(), 0.0f, false);
    }
}

void TaJuceEditorBase::controlGestureStarted (TaJuceControl* control)
{
    auto* processor = m_processor.load();
    if (processor == nullptr || control == nullptr)
        return;

    const int index = control->m_parameterIndex.load();
    if (index != TaJuceControl::PARAMETER_INDEX_NONE)
    {
        // The parameter gesture is marked and opened first. The transaction below starts even for
        // an unbound control.
        processor->getParamRecord (index).userGesture = true;
        processor->ensureParameterGestureBegun (index);
    }

    // The undo steps of one gesture form one transaction named after the control.
    processor->beginNewTransaction (control->getName());
}

void TaJuceEditorBase::controlGestureEnded (TaJuceControl* control)
{
    auto* processor = m_processor.load();
    if (processor == nullptr || control == nullptr)
        return;

    const int index = control->m_parameterIndex.load();
    if (index != TaJuceControl::PARAMETER_INDEX_NONE)
    {
        // This clears the user-gesture mark and closes the parameter gesture. No transaction is
        // touched here.
        processor->getParamRecord (index).userGesture = false;
        processor->endParameterGesture (index);
    }
}

//==============================================================================
void TaJuceEditorBase::displayParameterText (juce::String, int) {}

void TaJuceEditorBase::showParameterValue (int parameterIndex)
{
    auto* processor = m_processor.load();
    if (parameterIndex == TaJuceControl::PARAMETER_INDEX_NONE || processor == nullptr
        || ! processor->isParamReportedOnChange (parameterIndex))
        return;

    auto text = processor->getParameterName (parameterIndex);
    // Undo, redo and the preset next and previous parameters show only their name, while other
    // parameters add their text after a colon.
    if (parameterIndex != processor->getUndoParamIndex() && parameterIndex != processor->getRedoParamIndex()
        && parameterIndex != processor->getPresetNextParamIndex() && parameterIndex != processor->getPresetPrevParamIndex())
        text += ": " + processor->getParameterText (parameterIndex);

    displayParameterText (text, parameterIndex);
}

void TaJuceEditorBase::showDisabledScreen (bool disabled)
{
    auto& cover = m_btnScreenDisablePlugin;
    const auto bounds = getLocalBounds();
    // The cover follows the editor's bounds under the render lock, but only when they differ, so
    // most ticks take no lock.
    if (cover.getBounds() != bounds)
    {
        const juce::ScopedLock lock (m_oglComponent.m_renderLock);
        cover.setBounds (bounds);
    }
    cover.setStateColour (juce::Colours::transparentBlack, 4);

    // When disabling, a hidden cover is added again, which brings it to the front of the surface's
    // children. Otherwise only its visibility changes.
    if (disabled && ! cover.isVisible())
        addAndShowOglChild (&cover);
    else
        cover.setVisible (disabled);
}

void TaJuceEditorBase::renderDebugOverlay()
{
    m_debugOverlay.render();
    drawProductDebugInfo();
}

void TaJuceEditorBase::showOpenGLWarning()
{
    // The warning runs on the message thread. From any other thread it is posted there
    // asynchronously.
    if (juce::MessageManager::existsAndIsCurrentThread())
        TaOglDriverCheck::showOpenGLWarning();
    else
        juce::MessageManager::callAsync ([] { TaOglDriverCheck::showOpenGLWarning(); });
}

TaJuceSelectorControl* TaJuceEditorBase::createTimecodeSupportSelector (TaJuceMenu* menu)
{
    auto* processor = m_processor.load();
    if (menu == nullptr || processor == nullptr)
        return nullptr;
    // The result is null when there is no menu or no processor.
    return menu->addSelector ("Host Supports Timecode", processor->getTimecodeSupportParamIndex(), g_timecodeSupportChoices);
}

//==============================================================================
void TaJuceEditorBase::resized()
{
    {
        const juce::ScopedLock lock (m_oglComponent.m_renderLock);
        m_oglComponent.setBounds (getLocalBounds());   // the editor sits at (0, 0) of its window
    }
    // The viewport reset is flagged for the render thread after the lock has been released.
    m_oglComponent.m_needsViewportReset = true;
    m_menu.refresh();
}

void TaJuceEditorBase::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::grey);
}

void TaJuceEditorBase::parentHierarchyChanged()
{
    // Put on the desktop, or into another window: watched from now on.
    m_windowOrder->update (*this);

    // Steinberg hosts on Windows bring the plug-in window to the front on every click.
    static const bool steinberg = juce::PluginHostType().isSteinberg();
    // The host check runs once per process, and the change applies only on Windows.
    if (steinberg && (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0)
        if (auto* top = getTopLevelComponent())
            top->setBroughtToFrontOnMouseClick (false);
}
