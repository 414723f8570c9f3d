/*
 * Builds a readout from six child buttons: two full-size backgrounds, a label, the value and two
 * lower corner items. A variant lays a text edit over the value. The constructor adds the children
 * and setOwner hands the owner to each of them. resized places the children by the pure
 * computeLayout, and the destructor takes them out of the drawn tree in the reverse order. Pointer
 * enter and leave go to the readout's own listeners. The colour and alpha setters write straight
 * into the value or corner buttons.
 */
#include "ta_juce_helpers/controls/readouts/TaJuceReadout.h"

#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

TaJuceReadout::TaJuceReadout (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
    // The backgrounds are added first, so the label and the value lie above them. The corner items
    // are added hidden and appear only when made visible.
    for (auto* part : { (juce::Component*) &m_background1, (juce::Component*) &m_background2,
                        (juce::Component*) &m_label, (juce::Component*) &m_valueButton })
        addAndMakeVisible (part);
    addChildComponent (m_lowerLeft);
    addChildComponent (m_lowerRight);
}

TaJuceReadout::~TaJuceReadout()
{
    // Listeners are dropped first. The parts then leave the drawn tree in the reverse of their
    // adding order: corners first, backgrounds last.
    m_readoutListeners.clear();
    for (auto* part : { (juce::Component*) &m_lowerRight, (juce::Component*) &m_lowerLeft, (juce::Component*) &m_valueButton,
                        (juce::Component*) &m_label, (juce::Component*) &m_background2, (juce::Component*) &m_background1 })
        removeFromDrawnTree (*part);
}

void TaJuceReadout::setValueTextColours (const juce::Colour& on, const juce::Colour& off)
{
    // Each setTextColour is followed by its own updateAppearance, so the off colour is applied
    // before the on colour is set.
    m_valueButton.setTextColour (off, 0);
    m_valueButton.updateAppearance();
    m_valueButton.setTextColour (on, 1);
    m_valueButton.updateAppearance();
}

void TaJuceReadout::setCornerTextColours (int which, const juce::Colour& on, const juce::Colour& off)
{
    // Any which other than 0 or 1 leaves every colour as it was.
    auto* item = which == 0 ? &m_lowerLeft : (which == 1 ? &m_lowerRight : nullptr);
    if (item == nullptr)
        return;
    item->setTextColour (off, 0);
    item->updateAppearance();
    item->setTextColour (on, 1);
    item->updateAppearance();
}

void TaJuceReadout::setValueAlphas (float normal, float dimmed)
{
    m_valueButton.m_normalAlpha = normal;
    m_valueButton.m_dimmedAlpha = dimmed;
    // The alphas are plain fields with no notification of their own, so a frame is asked for to
    // draw with them.
    m_valueButton.requestFrame();
}

void TaJuceReadout::addReadoutListener (Listener* listener)
{
    // Null is ignored, and a listener added twice is stored once.
    if (listener != nullptr)
        m_readoutListeners.addIfNotAlreadyThere (listener);
}

void TaJuceReadout::removeReadoutListener (Listener* listener)
{
    m_readoutListeners.removeAllInstancesOf (listener);
}

void TaJuceReadout::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);
    for (auto* part : { (TaOglComponentUser*) &m_background1, (TaOglComponentUser*) &m_background2,
                        (TaOglComponentUser*) &m_label, (TaOglComponentUser*) &m_valueButton,
                        (TaOglComponentUser*) &m_lowerLeft, (TaOglComponentUser*) &m_lowerRight })
        part->setOwner (owner);
}

void TaJuceReadout::mouseEnter (const juce::MouseEvent&)
{
    // A copy is walked from last to first, and each entry is checked against the live list. A
    // callback may therefore remove itself or others, and a removed listener is not called.
    // Listeners added during the walk wait for the next event.
    const auto listeners = m_readoutListeners;
    for (int i = listeners.size(); --i >= 0;)
        if (m_readoutListeners.contains (listeners[i]))
            listeners[i]->readoutEntered();
}

void TaJuceReadout::mouseExit (const juce::MouseEvent&)
{
    const auto listeners = m_readoutListeners;
    for (int i = listeners.size(); --i >= 0;)
        if (m_readoutListeners.contains (listeners[i]))
            listeners[i]->readoutLeft (this);
}

TaJuceReadout::Layout TaJuceReadout::computeLayout (int w, int h, int m, int orientation, bool hasLabelOrCorners,
                                                    juce::Rectangle<int> currentLabel, juce::Rectangle<int> currentValue) noexcept
{
    Layout layout;
    layout.background = { 0, 0, w, h };
    // Three margins come off the height and the rest is split two thirds to one third, with the
    // remainder of the division going to the lower band. Example: h 60, m 2 gives upper 36 and
    // lower 18. Orientation 0 then gives label (2, 2, w-4, 18) and value (2, 22, w-4, 36).
    const int upper = (2 * h - 6 * m) / 3;
    const int lower = h - 3 * m - upper;
    layout.label = currentLabel;
    layout.value = currentValue;

    // With a label or corners but an orientation other than 0 or 1, the label and the value keep
    // their current bounds.
    if (! hasLabelOrCorners)
    {
        layout.value = juce::Rectangle<int> (0, 0, w, h).reduced (m);
    }
    else if (orientation == 0)
    {
        layout.label = { m, m, w - 2 * m, lower };
        layout.value = { m, lower + 2 * m, w - 2 * m, upper };
    }
    else if (orientation == 1)
    {
        layout.value = { m, m, w - 2 * m, upper };
        layout.label = { m, upper + 2 * m, w - 2 * m, lower };
    }

    // The corners always lie at y = upper + 2m, whatever the orientation. Example: w 100, m 2
    // gives left (2, 40, 48, 18) and right (52, 40, 48, 18).
    layout.lowerLeft = { m, upper + 2 * m, w / 2 - m, lower };
    layout.lowerRight = { m + w / 2, upper + 2 * m, w / 2 - m, lower };
    return layout;
}

void TaJuceReadout::resized()
{
    // The corners count by their visibility, not their text. An empty label with hidden corners
    // gives a value that fills the readout less the margin.
    const bool hasLabelOrCorners = m_label.getText().isNotEmpty() || m_lowerLeft.isVisible() || m_lowerRight.isVisible();
    const auto layout = computeLayout (getWidth(), getHeight(), m_margin, m_orientation, hasLabelOrCorners,
                                       m_label.getBounds(), m_valueButton.getBounds());

    // The lock is taken after the layout has been computed, so only the setBounds calls run while
    // it is held.
    const TaOglScopedRenderLock lock (*this);
    m_background1.setBounds (layout.background);
    m_background2.setBounds (layout.background);
    m_label.setBounds (layout.label);
    m_valueButton.setBounds (layout.value);
    m_lowerLeft.setBounds (layout.lowerLeft);
    m_lowerRight.setBounds (layout.lowerRight);
}

//==============================================================================
TaJuceReadoutEdit::TaJuceReadoutEdit (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceReadout (componentName)
{
    // The edit is added after the base's parts, so it lies above the value button.
    addAndMakeVisible (m_textEdit);
}

TaJuceReadoutEdit::~TaJuceReadoutEdit()
{
    // Only the edit is removed here; the base destructor removes the other parts afterwards.
    removeFromDrawnTree (m_textEdit);
}

void TaJuceReadoutEdit::setValueTextColours (const juce::Colour& on, const juce::Colour& off)
{
    TaJuceReadout::setValueTextColours (on, off);
    // The typed text shows in the value's "on" colour, in the field and while it is edited.
    m_textEdit.m_textColour = on;
    m_textEdit.m_editorTextColour = on;
}

void TaJuceReadoutEdit::setOwner (TaOglEditorInterface* owner)
{
    TaJuceReadout::setOwner (owner);
    // The edit is not one of the base's parts, so it is handed the owner here.
    m_textEdit.setOwner (owner);
}

void TaJuceReadoutEdit::resized()
{
    TaJuceReadout::resized();
    const auto v = m_valueButton.getBounds();
    const TaOglScopedRenderLock lock (*this);
    // The base lays out first, so the edit follows the value's new bounds. It starts 3 right of
    // and 2 below the value's corner and is 6 narrower and 1 shorter. Example: value (2, 22, 96,
    // 36) gives (5, 24, 90, 35).
    m_textEdit.setBounds (v.getX() + 3, v.getY() + 2, v.getWidth() - 6, v.getHeight() - 1);
}
