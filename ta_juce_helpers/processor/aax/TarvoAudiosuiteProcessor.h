#pragma once

#include "ta_juce_helpers/processor/aax/TaAaxHostProcessorServices.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class TaJuceProcessorBase;

namespace AAXClasses
{
/** The AudioSuite host processor: runs the host's offline analysis and render passes
    through the framework processor's AudioSuite hooks.

    Each pass starts (PreAnalyze / PreRender) by switching the processor into its AudioSuite
    mode; the first window of the pass first runs the plug-in's latency worth of source audio
    from the pass's start through the processor without keeping the result (the pre-roll),
    and every window is then read that many samples ahead of the host's location, so that
    the processed audio lines up with the source. The main window runs under the processor's
    callback lock, the pre-roll outside it.

    A window's output samples that the pass does not compute (those past the source the host
    delivers, as the last latency samples of a selection, or all of them when the host's read
    fails) are silence.

    The host object it runs in is reached through TaAaxHostProcessorServices; the operations
    return 0, the host's error when its read of a window fails, or -20004 when there is no
    framework processor behind the host's effect-parameters object. All operations run on the
    host's offline-processing thread.
*/
class TarvoAudiosuiteProcessor
{
public:
    /** The host-processor factory registered in the descriptor: a new processor with the
        pre-roll armed; the caller owns it. */
    static TarvoAudiosuiteProcessor* Create();

    ~TarvoAudiosuiteProcessor();

    /** Attaches the host object (not owned; it outlives this processor). */
    std::int32_t Initialize (TaAaxHostProcessorServices* host);

    /** Starts a render pass: AudioSuite active, render mode, pre-roll armed. */
    std::int32_t PreRender (std::int32_t inCount, std::int32_t outCount, std::int32_t windowSize);
    /** One render window: 'outs' receive the processed audio, and silence after the samples
        processed. 'ioWindowSize' gives the window size and returns the number of samples
        processed (0 when the host's read failed, whose error is returned). */
    std::int32_t RenderAudio (float* const* ins, std::int32_t inCount, float* const* outs,
                              std::int32_t outCount, std::int32_t* ioWindowSize);
    std::int32_t PostRender();

    /** Starts an analysis pass; returns 0 even when there is no processor. */
    std::int32_t PreAnalyze (std::int32_t inCount, std::int32_t windowSize);
    /** One analysis window, processed in place in 'ins'. */
    std::int32_t AnalyzeAudio (float* const* ins, std::int32_t inCount, std::int32_t* ioWindowSize);
    std::int32_t PostAnalyze();

    /** The block step shared by both passes: each of max (inCount, outCount) channels runs
        in output i where there is one (holding a copy of input i, or silence where input i
        does not exist), else in input i (silence where neither exists); the channels are
        handed to the processor's processBlock without a copy. */
    void processAudioSuiteBlock (TaJuceProcessorBase& processor, float* const* ins, int inCount,
                                 float* const* outs, int outCount, int numSamples);

    /** True while the next window of the pass still has to pre-roll. */
    bool isFirstBlock() const noexcept { return firstBlock; }

private:
    TarvoAudiosuiteProcessor() = default;

    /** The framework processor behind the host's effect-parameters object, or null. */
    TaJuceProcessorBase* findProcessor();
    static std::int32_t reportMissingProcessor();

    std::int32_t processWindow (TaJuceProcessorBase& processor, float* const* ins, int inCount,
                                float* const* outs, int outCount, std::int32_t* ioWindowSize);
    void preRoll (TaJuceProcessorBase& processor, float* const* ins, int inCount,
                  float* const* outs, int outCount, int windowSize, int latency);

    TaAaxHostProcessorServices* m_host = nullptr;
    bool firstBlock = true;

    std::vector<float*> m_channels;
    juce::AudioBuffer<float> m_silence;
    juce::MidiBuffer m_midi;

    JUCE_DECLARE_NON_COPYABLE (TarvoAudiosuiteProcessor)
};
} // namespace AAXClasses
