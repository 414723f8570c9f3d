#pragma once

#include "ta_juce_helpers/controls/TaJuceTextEdit.h"

/** A name entry (a track name or a group name) that remembers the text its last edit began
    with, so that an edit that changed nothing renames nothing: the entry shows a name cut to
    its length limit, and storing the cut text back would shorten the name. */
class VelidorNameEdit : public TaJuceTextEdit
{
public:
    VelidorNameEdit();
    ~VelidorNameEdit() override;

    void modalTextEditorFinished (const juce::String& text) override;

    /** True when the last finished edit left a text other than the one it began with. */
    bool lastEditChangedText() const;

private:
    juce::String m_textAtEditStart;
    bool m_editFinished = false;

    JUCE_DECLARE_NON_COPYABLE (VelidorNameEdit)
};
