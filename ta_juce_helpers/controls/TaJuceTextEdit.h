#pragma once

#include "ta_juce_helpers/controls/ModalTextEditor.h"
#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** A control that shows a text, cut to its width with "...", and edits it through a modal
    text editor placed over it. In input mode 1 (whole number) or 2 (decimal number) a bound
    control also mirrors its value: the text sets the value, and a new value rewrites the text.

    Threads: message thread, except paintOgl (render thread), which reads the display text under
    m_paintLock.
*/
class TaJuceTextEdit : public TaJuceControlWithHelpers,
                       public ModalTextEditorUser,
                       public juce::TextEditor::Listener
{
public:
    enum InputMode { textInput = 0, wholeNumberInput = 1, decimalInput = 2 };

    /** The control's own listeners, told what the modal editor reports (its current text). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void textEditTextChanged (TaJuceTextEdit*, const juce::String&) {}
        virtual void textEditReturnKeyPressed (TaJuceTextEdit*, const juce::String&) {}
        virtual void textEditEscapeKeyPressed (TaJuceTextEdit*, const juce::String&) {}
        virtual void textEditFocusLost (TaJuceTextEdit*, const juce::String&) {}
    };

    TaJuceTextEdit();
    ~TaJuceTextEdit() override;

    //==============================================================================
    /** Stores and filters the text, recomputes the display text and, for a bound control in a
        number mode, sets the value with notification: mode 1 the leading whole number
        (saturating) / 1000, mode 2 the decimal number (a non-finite number changes nothing). */
    virtual void setText (const juce::String& text);
    /** Cuts the text to the characters of the input mode and to the maximum length. */
    virtual void filterText();

    juce::String getText() const;
    juce::String getDisplayText() const;
    /** Mode 0 text, 1 whole number, 2 decimal number; maxLength 0 or less: no limit. */
    void setInputMode (int mode, int maxLength);
    int getInputMode() const noexcept          { return m_inputMode; }
    int getMaxLength() const noexcept          { return m_maxLength; }
    void updateDisplayText();

    void addTextEditListener (Listener* listener);
    void removeTextEditListener (Listener* listener);

    /** The text that filterText leaves of 'text' in a mode (pure). */
    static juce::String filterForMode (const juce::String& text, int mode, int maxLength);
    /** The value that a bound control in mode 1 takes for a text: the leading whole number
        (optional white space and sign, digits, saturating), min (n, 1000) / 1000. */
    static float wholeNumberValue (const juce::String& text);

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override         { return "TaJuceTextEdit"; }
    void valueChanged() override;
    void fontAssigned() override                { updateDisplayText(); }
    void setUpModalTextEditor() override;
    void modalTextEditorFinished (const juce::String& text) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override                     { updateDisplayText(); }

    //==============================================================================
    TaJuceAtomicColour m_fieldColour { juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 50) };
    juce::Colour m_editorBackgroundColour { (juce::uint8) 80, (juce::uint8) 80, (juce::uint8) 80 };
    /** The colour of the shown text (the font user's own text colour is not used here). */
    TaJuceAtomicColour m_textColour { juce::Colours::white };
    juce::Colour m_editorTextColour { juce::Colours::white };

private:
    template <typename Call>
    void forwardToListeners (Call call);

    juce::String m_text;            // under m_paintLock
    juce::String m_displayText;     // under m_paintLock
    int m_inputMode = textInput;
    int m_maxLength = 0;
    juce::Array<Listener*> m_textEditListeners;

    JUCE_DECLARE_NON_COPYABLE (TaJuceTextEdit)
};
