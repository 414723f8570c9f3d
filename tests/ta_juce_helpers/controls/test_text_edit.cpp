// The text edit without a window: filtering by input mode, values of bound controls, the
// display text and what finishing an edit tells the listeners.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceTextEdit.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

using namespace ctltest;

TEST (TextEditFilter, ModesAndMaximumLengthTable)
{
    struct Case { const char* text; int mode; int maxLength; const char* filtered; };
    const Case cases[] = {
        { "12a34",   1, 0,  "12" },
        { "-12x5",   1, 0,  "-12" },
        { "+5",      1, 0,  "" },
        { "0.5abc",  2, 0,  "0.5" },
        { "1.2.3",   2, 0,  "1.2.3" },
        { "-.5-",    2, 0,  "-.5" },
        { "--3",     1, 0,  "-" },
        { "Guitar left mic", 0, 10, "Guitar lef" },
        { "abc",     0, 0,  "abc" },
        { "123456",  1, 4,  "1234" },
        { "abc",     7, 0,  "abc" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceTextEdit::filterForMode (c.text, c.mode, c.maxLength), juce::String (c.filtered))
            << c.text << " mode " << c.mode;
}

TEST (TextEditValue, BoundNumberModesSetTheValueTable)
{
    struct Case { int mode; const char* text; float stored; const char* shown; };
    const Case cases[] = {
        { 1, "250",     0.25f,  "250" },
        { 1, "5000",    1.0f,   "1000" },
        { 1, "-12x5",   0.0f,   "0" },      // the new value rewrites the text
        { 1, "",        0.0f,   "0" },
        { 1, "99999999999999999999", 1.0f, "1000" },   // saturates instead of wrapping negative
        { 1, "-99999999999999999999", 0.0f, "0" },
        { 2, "0.5abc",  0.5f,   "0.5" },
        { 2, "-",       0.0f,   "0" },
        { 2, "1.2.3",   1.0f,   "1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + c.text);
        TaJuceTextEdit edit;
        edit.m_parameterIndex = TestParam::Choice;   // bound (the value is the control's own here)
        edit.setInputMode (c.mode, 0);
        edit.setValue (0.3f, false);
        RecordingListener listener;
        edit.addListener (&listener);

        edit.setText (c.text);
        EXPECT_NEAR (edit.getValue(), c.stored, 1.0e-6f);
        EXPECT_EQ (edit.getText(), juce::String (c.shown));
        EXPECT_FALSE (listener.events.empty());   // the value changed from 0.3 in every case
    }
}

TEST (TextEditValue, ATextWhoseValueIsAlreadySetStaysAsTyped)
{
    TaJuceTextEdit edit;
    edit.m_parameterIndex = TestParam::Choice;
    edit.setInputMode (1, 0);
    edit.setText ("-12x5");
    EXPECT_EQ (edit.getText(), "-12");
    EXPECT_FLOAT_EQ (edit.getValue(), 0.0f);
}

TEST (TextEditValue, ANumberBeyondTheFloatRangeLeavesTheValue)
{
    TaJuceTextEdit edit;
    edit.m_parameterIndex = TestParam::Choice;
    edit.setInputMode (2, 0);
    edit.setValue (0.3f, false);
    edit.setText (juce::String::repeatedString ("9", 60));
    EXPECT_FLOAT_EQ (edit.getValue(), 0.3f);
}

TEST (TextEditValue, UnboundOrTextModeSetsNoValueAndANewValueRewritesTheText)
{
    TaJuceTextEdit edit;
    edit.setInputMode (1, 0);
    edit.setText ("250");
    EXPECT_FLOAT_EQ (edit.getValue(), 0.0f);   // unbound

    edit.setValue (0.0014f, false);
    EXPECT_EQ (edit.getText(), "1");           // the grid index of the value
    edit.setInputMode (2, 0);
    edit.setValue (0.5f, false);
    EXPECT_EQ (edit.getText(), "0.5");
}

TEST (TextEditMode, SetInputModeCutsTheTextToTheNewLength)
{
    TaJuceTextEdit edit;
    edit.setText ("Fourteen chars");
    edit.setInputMode (0, 10);
    EXPECT_EQ (edit.getText(), "Fourteen c");
    edit.setText ("Another long name");
    EXPECT_EQ (edit.getText(), "Another lo");
}

TEST (TextEditDisplay, TextWiderThanTheControlShowsItsFittingPrefixWithDots)
{
    TaJuceOglFont font;
    font.load ("FONT_FontText14_png", &fontMetrics14, nullptr);
    TaJuceTextEdit edit;
    edit.setSize (60, 20);
    edit.setFont (&font);
    edit.setText ("A rather long track name");
    EXPECT_EQ (edit.getDisplayText(), font.truncateToWidth ("A rather long track name", 60));
    EXPECT_TRUE (edit.getDisplayText().endsWith ("..."));
    EXPECT_LE (font.getStringWidth (edit.getDisplayText()), 60);

    edit.setSize (400, 20);
    EXPECT_EQ (edit.getDisplayText(), "A rather long track name");
    edit.setFont (nullptr);
}

TEST (TextEditFinish, FinishingTellsTheListenersEvenWithoutAChange)
{
    TaJuceTextEdit edit;
    edit.setText ("Kick");
    RecordingListener listener;
    edit.addListener (&listener);
    edit.modalTextEditorFinished ("Kick");
    EXPECT_EQ (listener.events.size(), 1u);
    edit.modalTextEditorFinished ("Snare");
    EXPECT_EQ (edit.getText(), "Snare");
    EXPECT_EQ (listener.events.size(), 2u);
}
