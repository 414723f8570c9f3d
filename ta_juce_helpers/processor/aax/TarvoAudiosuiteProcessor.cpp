/*
 * Drives the host's offline AudioSuite passes through the framework processor. Each Pre call
 * re-arms a one-time pre-roll through firstBlock, and each window call goes through processWindow,
 * which reads source audio shifted by the processor's latency. processAudioSuiteBlock then maps
 * the host's input and output pointers onto one channel array for processBlock. The processor is
 * looked up through the host object on every call rather than cached, so a missing one is reported
 * by each call on its own.
 */
#include "ta_juce_helpers/processor/aax/TarvoAudiosuiteProcessor.h"
#include "ta_juce_helpers/processor/aax/TaAaxConstants.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <algorithm>

namespace AAXClasses
{
TarvoAudiosuiteProcessor* TarvoAudiosuiteProcessor::Create()
{
    return new TarvoAudiosuiteProcessor();
}

TarvoAudiosuiteProcessor::~TarvoAudiosuiteProcessor() = default;

std::int32_t TarvoAudiosuiteProcessor::Initialize (TaAaxHostProcessorServices* host)
{
    // Only the pointer is stored; findProcessor returns null until this has run with a non-null
    // host.
    m_host = host;
    return TaAax::resultOk;
}

TaJuceProcessorBase* TarvoAudiosuiteProcessor::findProcessor()
{
    if (m_host == nullptr)
        return nullptr;

    // The cast gives null when the host's plug-in instance is not a TaJuceProcessorBase, which
    // callers treat as a missing processor.
    return dynamic_cast<TaJuceProcessorBase*> (m_host->getPluginInstance());
}

std::int32_t TarvoAudiosuiteProcessor::reportMissingProcessor()
{
    juce::Logger::writeToLog ("Warning: Could not instantiate AudioSuite processor.");
    return TaAax::resultMissingProcessor;
}

//==============================================================================
std::int32_t TarvoAudiosuiteProcessor::PreAnalyze (std::int32_t, std::int32_t)
{
    // Without a processor nothing is switched and firstBlock keeps its value, yet the call still
    // reports success.
    if (auto* processor = findProcessor())
    {
        processor->setAudioSuiteActive (true);
        processor->audioSuiteAnalysisStarting();
        firstBlock = true;
    }

    return TaAax::resultOk;
}

std::int32_t TarvoAudiosuiteProcessor::AnalyzeAudio (float* const* ins, std::int32_t inCount, std::int32_t* ioWindowSize)
{
    auto* processor = findProcessor();
    if (processor == nullptr)
        return reportMissingProcessor();

    // With no outputs, processAudioSuiteBlock runs the processor inside the host's input buffers.
    return processWindow (*processor, ins, inCount, nullptr, 0, ioWindowSize);
}

std::int32_t TarvoAudiosuiteProcessor::PostAnalyze()
{
    auto* processor = findProcessor();
    if (processor == nullptr)
        return reportMissingProcessor();

    processor->audioSuiteAnalysisFinished();
    return TaAax::resultOk;
}

std::int32_t TarvoAudiosuiteProcessor::PreRender (std::int32_t, std::int32_t, std::int32_t)
{
    auto* processor = findProcessor();
    if (processor == nullptr)
        return reportMissingProcessor();

    processor->setAudioSuiteActive (true);
    processor->audioSuiteRenderStarting();
    // Re-arming here makes the next RenderAudio pre-roll again, even after an earlier pass used up
    // the flag.
    firstBlock = true;
    return TaAax::resultOk;
}

std::int32_t TarvoAudiosuiteProcessor::RenderAudio (float* const* ins, std::int32_t inCount, float* const* outs,
                                                    std::int32_t outCount, std::int32_t* ioWindowSize)
{
    auto* processor = findProcessor();
    if (processor == nullptr)
        return reportMissingProcessor();

    return processWindow (*processor, ins, inCount, outs, outCount, ioWindowSize);
}

std::int32_t TarvoAudiosuiteProcessor::PostRender()
{
    auto* processor = findProcessor();
    if (processor == nullptr)
        return reportMissingProcessor();

    processor->audioSuiteRenderFinished();
    return TaAax::resultOk;
}

//==============================================================================
std::int32_t TarvoAudiosuiteProcessor::processWindow (TaJuceProcessorBase& processor, float* const* ins, int inCount,
                                                      float* const* outs, int outCount, std::int32_t* ioWindowSize)
{
    // A negative latency counts as zero: no pre-roll, and reads start at the host's location. A
    // null ioWindowSize gives a zero window, so nothing is processed.
    const int latency = std::max (0, processor.getLatencySamples());
    const std::int32_t windowSize = ioWindowSize != nullptr ? std::max<std::int32_t> (0, *ioWindowSize) : 0;

    if (firstBlock)
    {
        // The pre-roll uses the window's own buffers; the window's processing or clearing below
        // then replaces every output sample.
        preRoll (processor, ins, inCount, outs, outCount, windowSize, latency);
        firstBlock = false;
    }

    // The window itself, read 'latency' samples ahead of the host's location. The host may
    // deliver fewer samples than the window holds; never more than it has room for.
    std::int32_t numSamples = windowSize;
    const auto result = m_host->getAudio (ins, inCount, m_host->getLocation() + latency, &numSamples);
    // Example: with a window of 1024, a read of 600 processes 600 and clears the last 424. A
    // claimed 2000 is limited to 1024, and a host error gives 0, so the whole window is cleared.
    numSamples = result == TaAax::resultOk ? juce::jlimit<std::int32_t> (0, windowSize, numSamples) : 0;

    if (ioWindowSize != nullptr)
        *ioWindowSize = numSamples;

    if (numSamples > 0)
    {
        const juce::ScopedLock callbackGuard (processor.getCallbackLock());
        processAudioSuiteBlock (processor, ins, inCount, outs, outCount, numSamples);
    }

    // What was not computed (all of it after a host error; past the end of the source, the
    // last 'latency' samples of a selection) is silence, never what the buffers held.
    if (numSamples < windowSize)
        for (int i = 0; outs != nullptr && i < outCount; ++i)
            if (outs[i] != nullptr)
                juce::FloatVectorOperations::clear (outs[i] + numSamples, windowSize - numSamples);

    // The host's read result is passed on as it is.
    return result;
}

void TarvoAudiosuiteProcessor::preRoll (TaJuceProcessorBase& processor, float* const* ins, int inCount,
                                        float* const* outs, int outCount, int windowSize, int latency)
{
    // The pre-roll starts at the location the window then offsets by latency, so the processor
    // sees the source without a gap. With latency 2500 and window 1024 it reads 1024, 1024, then
    // 452 samples.
    std::int64_t position = m_host->getLocation();
    int remaining = latency;

    while (remaining > 0)
    {
        const int wanted = std::min (windowSize, remaining);
        // A zero window makes wanted zero, so no pre-roll runs at all.
        if (wanted <= 0)
            break;

        // A host that delivers fewer samples moves the pre-roll on by what it delivered; one
        // that fails or delivers nothing ends the pre-roll rather than asking forever.
        std::int32_t got = wanted;
        if (m_host->getAudio (ins, inCount, position, &got) != TaAax::resultOk || got <= 0)
            break;
        got = std::min<std::int32_t> (got, wanted);

        // Unlike the main window, this runs without the callback lock.
        processAudioSuiteBlock (processor, ins, inCount, outs, outCount, got);
        remaining -= got;
        position += got;
    }
}

void TarvoAudiosuiteProcessor::processAudioSuiteBlock (TaJuceProcessorBase& processor, float* const* ins, int inCount,
                                                       float* const* outs, int outCount, int numSamples)
{
    // A null pointer array counts as zero channels, and negative counts are clamped.
    inCount = ins != nullptr ? std::max (0, inCount) : 0;
    outCount = outs != nullptr ? std::max (0, outCount) : 0;
    numSamples = std::max (0, numSamples);
    const int numChannels = std::max (inCount, outCount);

    // The vector only grows and keeps at least one entry, so data() is usable even for zero
    // channels.
    if ((int) m_channels.size() < std::max (1, numChannels))
        m_channels.resize ((size_t) std::max (1, numChannels));

    // Channels that neither side has get silence of the processor's own, sized before any
    // pointer into it is taken.
    for (int i = 0; i < numChannels; ++i)
    {
        if ((i >= inCount || ins[i] == nullptr) && (i >= outCount || outs[i] == nullptr))
        {
            if (m_silence.getNumChannels() < numChannels || m_silence.getNumSamples() < numSamples)
                m_silence.setSize (std::max (numChannels, m_silence.getNumChannels()),
                                   std::max (numSamples, m_silence.getNumSamples()), false, false, true);
            // One resize covers every missing channel, so the scan stops at the first one.
            break;
        }
    }

    for (int i = 0; i < numChannels; ++i)
    {
        float* input = i < inCount ? ins[i] : nullptr;
        float* output = i < outCount ? outs[i] : nullptr;

        if (output != nullptr)
        {
            // Copying into the output lets processBlock work in place there while the host's input
            // stays untouched; a shared pointer needs no copy.
            if (input == nullptr)
                juce::FloatVectorOperations::clear (output, numSamples);
            else if (input != output)
                juce::FloatVectorOperations::copy (output, input, numSamples);

            m_channels[(size_t) i] = output;
        }
        else if (input != nullptr)
        {
            // Without an output, processing writes into the host's input buffer.
            m_channels[(size_t) i] = input;
        }
        else
        {
            // The silence is cleared on every block because the previous processBlock may have
            // written into it.
            m_silence.clear (i, 0, numSamples);
            m_channels[(size_t) i] = m_silence.getWritePointer (i);
        }
    }

    juce::AudioBuffer<float> buffer (m_channels.data(), numChannels, numSamples);
    // Clearing drops any events processBlock left in the buffer, so each block starts with no
    // MIDI.
    m_midi.clear();
    processor.processBlock (buffer, m_midi);
}
} // namespace AAXClasses
