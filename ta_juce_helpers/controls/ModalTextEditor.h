#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ModalTextEditorUser;

/** Text entry for controls that draw themselves with OpenGL: a juce::TextEditor that runs one
    edit at a time as a temporary desktop window placed over the control, modal, with the
    keyboard focus. The edit ends on Return, on Escape (which restores the text it began with),
    on a click outside while it is modal, and when its window loses the focus; the user receives
    the final text exactly once.

    An ending request within 500 ms of the start (by the control clock) leaves the window open
    and modal and stops the focus check; the next Return, Escape or outside click ends it.
    States: idle -> started (timer runs) -> placed (first tick: on the desktop, modal, focused)
    -> finished (back to idle). Destroying the editor during an edit does not call the user.
    Message thread only.
*/
class ModalTextEditor : public juce::TextEditor,
                        public juce::TextEditor::Listener,
                        private juce::Timer
{
public:
    static constexpr int graceTimeMs = 500;

    ModalTextEditor();
    ~ModalTextEditor() override;

    /** Starts an edit for 'user' with the editor's current text. */
    void startEditing (ModalTextEditorUser* user);

    /** True between startEditing and the end of the edit. */
    bool isEditing() const noexcept             { return m_user != nullptr; }
    ModalTextEditorUser* getUser() const noexcept { return m_user; }

    //==============================================================================
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void inputAttemptWhenModal() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    //==============================================================================
    juce::int64 m_openedAt = 0;
    ModalTextEditorUser* m_user = nullptr;
    bool m_placedOnDesktop = false;
    juce::String m_originalText;

private:
    void timerCallback() override;
    void endAsForReturn();

    JUCE_DECLARE_NON_COPYABLE (ModalTextEditor)
};

/** A mix-in that owns one ModalTextEditor and receives what the user typed. */
class ModalTextEditorUser
{
public:
    ModalTextEditorUser() = default;
    virtual ~ModalTextEditorUser();

    /** Places and styles the editor before the text is put in. */
    virtual void setUpModalTextEditor() = 0;
    /** Starts an edit with 'text'. */
    virtual void showModalTextEditor (const juce::String& text);
    /** The final text, exactly once per edit. */
    virtual void modalTextEditorFinished (const juce::String& text) = 0;

    ModalTextEditor m_modalTextEditor;
    bool m_modalTextEditorShown = false;

private:
    JUCE_DECLARE_NON_COPYABLE (ModalTextEditorUser)
};
