/*
 * Keeps a text under the paint lock, filters it to the input mode's characters and length, and
 * keeps a copy cut to the control's width for the OpenGL frame. For a bound control in a number
 * mode, text and value follow each other: setText sets the value, and valueChanged rewrites the
 * text through setText. Editing happens in a modal text editor placed over the control's screen
 * bounds. The editor's result comes back through setText inside one gesture, and its key and focus
 * events go on to the control's own listeners. The software paint draws the full text, not the cut
 * copy.
 */
#include "ta_juce_helpers/controls/TaJuceTextEdit.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include <cmath>

using namespace juce::gl;

namespace
{
const char* allowedCharacters (int mode)
{
    // Null means text mode, where no character is filtered; a minus sign is handled separately by
    // filterForMode.
    return mode == TaJuceTextEdit::wholeNumberInput ? "0123456789"
         : mode == TaJuceTextEdit::decimalInput     ? "0123456789."
                                                    : nullptr;
}

juce::String leadingRun (const juce::String& text, const char* allowed)
{
    // Keeps characters up to the first one outside the set: "12a3" in mode 1 gives "12". Decimal
    // mode keeps repeated dots, so "1.2.3" stays as it is.
    return text.initialSectionContainingOnly (allowed);
}
}

TaJuceTextEdit::TaJuceTextEdit()
    : juce::Component (juce::String()),
      TaJuceControlWithHelpers (juce::String())
{
    m_modalTextEditor.setIndents (1, 1);
    m_modalTextEditor.setSelectAllWhenFocused (false);
    m_modalTextEditor.addListener (this);
}

TaJuceTextEdit::~TaJuceTextEdit()
{
    m_modalTextEditor.removeListener (this);
}

//==============================================================================
juce::String TaJuceTextEdit::filterForMode (const juce::String& text, int mode, int maxLength)
{
    auto t = text;
    if (const char* allowed = allowedCharacters (mode))
    {
        // Only a leading minus survives: "-4x2" gives "-4", "4-2" gives "4", and a lone "-" stays.
        if (t.startsWithChar ('-'))
            t = "-" + leadingRun (t.substring (1), allowed);
        else
            t = leadingRun (t, allowed);
    }
    // The length cut comes after the character filter and counts the minus: with maxLength 3,
    // "-1234" becomes "-12".
    if (maxLength > 0)
        t = t.substring (0, maxLength);
    return t;
}

float TaJuceTextEdit::wholeNumberValue (const juce::String& text)
{
    const int n = ta::parseDecimalInt (text);
    return ta::valueOfIndex (n);
}

juce::String TaJuceTextEdit::getText() const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_text;
}

juce::String TaJuceTextEdit::getDisplayText() const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_displayText;
}

void TaJuceTextEdit::setText (const juce::String& text)
{
    waitWhileBusy();
    {
        const juce::ScopedLock lock (m_paintLock);
        m_text = text;
    }
    // If filtering changes the text, filterText calls setText once more with the filtered text,
    // which filters to itself and so stops. For a bound control the value is then set by both
    // calls from the same stored text.
    requestFrame();
    filterText();
    updateDisplayText();

    if (getParameterIndex() == PARAMETER_INDEX_NONE)
        return;

    // The stored text is read back because the filtering above may have replaced it.
    const auto current = getText();
    if (m_inputMode == wholeNumberInput)
    {
        setValue (wholeNumberValue (current), true);
    }
    else if (m_inputMode == decimalInput)
    {
        double value = 0.0;
        const auto found = ta::parseXmlNumber (current, value);
        if (found == TaXmlNumber::ok && std::isfinite ((float) value))
            setValue ((float) value, true);
        else if (found == TaXmlNumber::noNumber)
            setValue (0.0f, true);
        // a number beyond the float range leaves the value as it is
    }
}

void TaJuceTextEdit::filterText()
{
    const auto current = getText();
    const auto filtered = filterForMode (current, m_inputMode, m_maxLength);
    // Comparing first is what ends the recursion between setText and filterText.
    if (filtered != current)
        setText (filtered);
}

void TaJuceTextEdit::setInputMode (int mode, int maxLength)
{
    // Unchanged settings return early, so the text is not rewritten or refiltered.
    if (mode == m_inputMode && maxLength == m_maxLength)
        return;

    m_inputMode = mode;
    m_maxLength = maxLength;

    // A bound control rewrites its text from the current value in the new mode; in text mode
    // valueChanged does nothing.
    if (getParameterIndex() != PARAMETER_INDEX_NONE)
        valueChanged();

    // The editor lets a minus through anywhere, and filterText later drops any that is not
    // leading. In JUCE's restrictions a length of 0 or less means no limit and an empty set allows
    // every character.
    if (mode == textInput)
        m_modalTextEditor.setInputRestrictions (maxLength, {});
    else if (mode == wholeNumberInput)
        m_modalTextEditor.setInputRestrictions (maxLength, "-1234567890");
    else if (mode == decimalInput)
        m_modalTextEditor.setInputRestrictions (maxLength, "-1234567890.");

    // The existing text is filtered to the new mode: "abc" switched from mode 0 to mode 1 becomes
    // empty.
    filterText();
}

void TaJuceTextEdit::valueChanged()
{
    // Mode 1 writes the index that valueIndex gives for the value, and mode 2 writes the float as
    // juce::String prints it. setText then parses that text back into the value.
    if (m_inputMode == wholeNumberInput)
        setText (juce::String (ta::valueIndex (getValue())));
    else if (m_inputMode == decimalInput)
        setText (juce::String (getValue()));
}

void TaJuceTextEdit::updateDisplayText()
{
    auto* font = m_font;
    // Before a font is assigned the display text stays as it was; fontAssigned and resized call
    // this again.
    if (font == nullptr)
        return;

    {
        const juce::ScopedLock lock (m_paintLock);
        m_displayText = font->truncateToWidth (m_text, getWidth());
    }
    requestFrame();
}

//==============================================================================
void TaJuceTextEdit::mouseDown (const juce::MouseEvent& e)
{
    recordSweepStart (e);
    if (interceptMouseDown (e))
        return;
    showModalTextEditor (getText());   // a locked control opens read-only
}

void TaJuceTextEdit::setUpModalTextEditor()
{
    // The editor covers the control exactly, in screen coordinates.
    m_modalTextEditor.setBounds (getScreenBounds());
    m_modalTextEditor.setColour (juce::TextEditor::textColourId, m_editorTextColour);
    m_modalTextEditor.setColour (juce::TextEditor::backgroundColourId, m_editorBackgroundColour);

    // Before the first frame has given the control its font the surface's default size is used.
    const float height = m_font != nullptr ? (float) m_font->getHeight() : 14.0f;
    const juce::Font font ("DejaVu Sans", height, juce::Font::plain);
    m_modalTextEditor.setFont (font);
    m_modalTextEditor.applyFontToAllText (font);
    m_modalTextEditor.setCaretVisible (true);
    // A locked control still opens the editor, but the text cannot be changed.
    m_modalTextEditor.setReadOnly (isLocked());
}

void TaJuceTextEdit::modalTextEditorFinished (const juce::String& text)
{
    // Gesture calls, setText and notifications can reach code that deletes this control. After
    // each step the safe pointer is checked, and nothing touches members once it is null.
    juce::Component::SafePointer<juce::Component> self (this);

    // A bound control's change is one gesture, so that the host's gesture that the change
    // begins is also ended.
    const bool bound = getParameterIndex() != PARAMETER_INDEX_NONE;
    if (bound)
        beginGesture();
    if (self == nullptr)
        return;

    setText (text);
    if (self == nullptr)
        return;
    notifyValueChanged();   // also in text mode and when nothing changed
    if (self == nullptr)
        return;

    // Ends only the gesture begun above, so an unbound control starts and ends none.
    if (bound)
        endGestureIfActive();
    if (self == nullptr)
        return;
    focusGained (focusChangedDirectly);
}

//==============================================================================
void TaJuceTextEdit::addTextEditListener (Listener* listener)
{
    // Null is ignored, and a listener already present is not added twice.
    if (listener != nullptr)
        m_textEditListeners.addIfNotAlreadyThere (listener);
}

void TaJuceTextEdit::removeTextEditListener (Listener* listener)
{
    m_textEditListeners.removeAllInstancesOf (listener);
}

template <typename Call>
void TaJuceTextEdit::forwardToListeners (Call call)
{
    // From the last to the first, each at most once; a listener may remove itself or others.
    const auto text = m_modalTextEditor.getText();
    // The loop walks a copy, so removals cannot shift its indices, and contains() skips a listener
    // removed by an earlier call in the same pass. The text is read once, so every listener gets
    // the same text.
    const auto snapshot = m_textEditListeners;
    for (int i = snapshot.size(); --i >= 0;)
        if (auto* l = snapshot.getUnchecked (i); l != nullptr && m_textEditListeners.contains (l))
            call (*l, text);
}

void TaJuceTextEdit::textEditorTextChanged (juce::TextEditor&)
{
    forwardToListeners ([this] (Listener& l, const juce::String& t) { l.textEditTextChanged (this, t); });
}

void TaJuceTextEdit::textEditorReturnKeyPressed (juce::TextEditor&)
{
    forwardToListeners ([this] (Listener& l, const juce::String& t) { l.textEditReturnKeyPressed (this, t); });
}

void TaJuceTextEdit::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    forwardToListeners ([this] (Listener& l, const juce::String& t) { l.textEditEscapeKeyPressed (this, t); });
}

void TaJuceTextEdit::textEditorFocusLost (juce::TextEditor&)
{
    forwardToListeners ([this] (Listener& l, const juce::String& t) { l.textEditFocusLost (this, t); });
}

//==============================================================================
void TaJuceTextEdit::paintOgl (juce::uint32)
{
    // A control with no area draws nothing and takes no lock.
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const juce::ScopedLock lock (m_paintLock);
    setCapability (GL_TEXTURE_2D, false);
    fillRectColour (getLocalBoundsAtOrigin(), m_fieldColour);
    // The text colour is faded by the control's current alpha, while the field fill stays opaque.
    const auto colour = m_textColour.load().withAlpha (getCurrentAlpha());
    renderText (m_displayText, &colour);
    renderBorder();
}

void TaJuceTextEdit::paint (juce::Graphics& g)
{
    g.setColour (m_fieldColour.load());
    g.fillRect (getLocalBounds());
    // The software path draws the full text, not the width-cut display text.
    paintText (g, getText(), m_textColour.load());
    paintBorder (g);
}
