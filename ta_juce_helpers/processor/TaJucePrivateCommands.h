#pragma once

#include <juce_core/juce_core.h>

class TaJuceProcessorBase;

namespace ta
{
/** Commands of the framework's private command channel (TaJuceProcessorBase::handlePrivateCommand). */
enum PrivateCommand : int
{
    commandAudioSuiteAnalysisStarting = 101,   // processing mode 101, then the hook
    commandAudioSuiteRenderStarting   = 102,   // processing mode 102, then the hook
    commandAudioSuiteAnalysisFinished = 103,   // processing mode 103, then the hook
    commandAudioSuiteRenderFinished   = 104,   // processing mode 104, then the hook
    commandQueryFrameworkFlag         = 105,   // a juce::String at 'data' becomes "False"
    commandReceivePrivateData         = 201,
    commandIsBaseMenuShown            = 202,
    commandShowBaseMenu               = 203,
    commandRestoreFileDetails         = 204,   // a juce::XmlElement at 'data'
    commandUpdateRouting              = 206,
    commandSetEditorSize              = 211,   // two ints (width, height) at 'data'
    commandGetEditorWidth             = 212,
    commandGetEditorHeight            = 213,
    commandSetPrivateFlag             = 214,
    commandGetSecondPrivateFlag       = 215,
    commandSetThirdPrivateFlag        = 216,
    commandDisableUi                  = 217,
    commandEnableUi                   = 218,
    commandTokens                     = 219    // a juce::String of comma-separated tokens at 'data'
};
} // namespace ta

/** The framework's private command channel of one processor (not used by this product's
    hosts): commands that carry the framework's key reach the processor's hooks and
    members; without the key nothing happens. */
class TaJucePrivateCommands
{
public:
    /** The key that private commands must carry ("TAJB"). */
    static constexpr juce::uint32 key = 0x54414a42;

    explicit TaJucePrivateCommands (TaJuceProcessorBase& owner);

    /** Carries out one command; 0 without the key. */
    int handle (juce::uint32 key, int command, void* data, float value);

private:
    TaJuceProcessorBase& m_owner;
    bool m_privateFlag = false;   // command 214 sets it and returns it

    JUCE_DECLARE_NON_COPYABLE (TaJucePrivateCommands)
};
