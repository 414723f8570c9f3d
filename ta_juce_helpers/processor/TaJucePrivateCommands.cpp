/*
 * Routes the framework's private commands, but only those that carry the right key, into one
 * processor's members and hooks. handle() checks the key first and then switches on the command
 * number. Most cases act on the owning TaJuceProcessorBase and return 0. A few return a value: a
 * flag, an editor dimension or a routing result. The only state kept here is the flag that command
 * 214 sets.
 */
#include "ta_juce_helpers/processor/TaJucePrivateCommands.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

TaJucePrivateCommands::TaJucePrivateCommands (TaJuceProcessorBase& owner)
    : m_owner (owner)
{
}

int TaJucePrivateCommands::handle (juce::uint32 commandKey, int command, void* data, float value)
{
    using namespace ta;

    // Any other key is answered with 0 before the processor or editor is touched.
    if (commandKey != key)
        return 0;

    auto& p = m_owner;
    // May be null when no editor is open; only the editor-size cases read it, and each checks for
    // null.
    auto* editor = p.getActiveEditor();

    switch (command)
    {
        case commandAudioSuiteAnalysisStarting: p.processingMode = audioSuiteAnalysis; p.audioSuiteAnalysisStarting(); return 0;
        case commandAudioSuiteRenderStarting:   p.processingMode = audioSuiteRender;   p.audioSuiteRenderStarting(); return 0;
        case commandAudioSuiteAnalysisFinished: p.processingMode = audioSuiteAnalysisFinished; p.audioSuiteAnalysisFinished(); return 0;
        case commandAudioSuiteRenderFinished:   p.processingMode = audioSuiteRenderFinished;   p.audioSuiteRenderFinished(); return 0;

        case commandQueryFrameworkFlag:
            // A framework flag that is set from construction on.
            if (auto* text = static_cast<juce::String*> (data))
                *text = "False";
            return 0;

        case commandReceivePrivateData: p.receivePrivateData (data); return 0;
        // Answers 1 when the stored value of the base-menu parameter is anything other than
        // exactly 0.
        case commandIsBaseMenuShown:    return p.getParamRecord (p.getShowBaseMenuParamIndex()).value != 0.0f ? 1 : 0;
        case commandShowBaseMenu:       p.setParameterValue (p.getShowBaseMenuParamIndex(), 1.0f, false); return 0;

        case commandRestoreFileDetails:
            // restoreFileDetails takes ownership of what it is given and deletes it, so it gets a
            // heap copy of the caller's element.
            if (auto* xml = static_cast<const juce::XmlElement*> (data))
                p.restoreFileDetails (new juce::XmlElement (*xml));
            return 0;

        case commandUpdateRouting: return p.updateRouting (-1);

        case commandSetEditorSize:
            if (editor != nullptr && data != nullptr)
            {
                const auto* size = static_cast<const int*> (data);
                // The second argument is true only when value is above 1; a value of exactly 1.0
                // gives false.
                p.setEditorWindowSize ({ size[0], size[1] }, value > 1.0f);
            }
            return 0;

        case commandGetEditorWidth:       return editor != nullptr ? editor->getWidth() : 0;
        case commandGetEditorHeight:      return editor != nullptr ? editor->getHeight() : 0;
        // Returns the new state: a value of 0.5 sets the flag and answers 1, while 0 or anything
        // negative clears it and answers 0.
        case commandSetPrivateFlag:       m_privateFlag = (value > 0.0f); return m_privateFlag ? 1 : 0;
        case commandGetSecondPrivateFlag: return 0;   // nothing in the framework sets it
        case commandSetThirdPrivateFlag:  return 0;   // nothing in the framework reads it
        case commandDisableUi:            p.uiDisabled = true; return 0;
        case commandEnableUi:             p.uiDisabled = false; return 0;

        case commandTokens:
        {
            const auto* text = static_cast<const juce::String*> (data);
            // A null data pointer is treated as an empty string, so handleCommandTokens still
            // runs, with the tokens of "".
            return p.handleCommandTokens (TaJuceProcessorBase::splitCommandTokens (text != nullptr ? *text : juce::String()));
        }

        default: return 0;
    }
}
