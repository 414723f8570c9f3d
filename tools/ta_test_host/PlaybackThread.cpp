/*
 * Runs each added instance through processBlock on a high-priority JUCE thread and records every
 * input and output channel into rings that other threads read through getRecent. addInstance and
 * setInputSource come before start, which supplies a default noise input and launches run. run
 * paces processBlock against the millisecond clock, scaled by the speed factor. ringLock guards
 * the rings and streamLength, while the block counters are atomics read by waitForBlocks and the
 * checks. stop detaches the play head from each instance so the instances may be destroyed.
 */
#include "PlaybackThread.h"
#include "PluginHost.h"

#include <cmath>
#include <utility>

namespace tahost
{

// The ring holds recordSeconds of audio but never less than one block: at 48000 Hz and 4 s it is
// 192000 samples.
PlaybackThread::PlaybackThread (double rate, int size, double recordSeconds)
    : juce::Thread ("ta_test_host audio"),
      sampleRate (rate),
      blockSize (size),
      ringSize (juce::jmax (size, (int) std::ceil (rate * recordSeconds)))
{
    playHead.sampleRate = rate;
    playHead.playing = true;
}

PlaybackThread::~PlaybackThread()
{
    stop();
}

void PlaybackThread::addInstance (juce::AudioPluginInstance& instance)
{
    jassert (! isThreadRunning());

    Player p;
    p.instance = &instance;
    p.numInputs = instance.getTotalNumInputChannels();
    p.numOutputs = instance.getTotalNumOutputChannels();
    // The plug-in processes in place, so the scratch buffer gets as many channels as the larger of
    // its inputs and outputs, and at least one.
    p.block.setSize (juce::jmax (1, p.numInputs, p.numOutputs), blockSize);
    // Every ring is allocated here, before the thread runs, so the audio thread only overwrites
    // samples and never allocates.
    p.inputs.assign ((size_t) p.numInputs, std::vector<float> ((size_t) ringSize, 0.0f));
    p.outputs.assign ((size_t) p.numOutputs, std::vector<float> ((size_t) ringSize, 0.0f));
    instance.setPlayHead (&playHead);
    players.push_back (std::move (p));
}

void PlaybackThread::setInputSource (InputSource source)
{
    jassert (! isThreadRunning());
    input = std::move (source);
}

void PlaybackThread::start()
{
    if (! input)
    {
        // A soft noise, different for each instance, the same in every run.
        input = [] (int index, juce::int64 position, juce::AudioBuffer<float>& block)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                auto* data = block.getWritePointer (ch);

                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    // The sample depends only on the timeline position, the instance index and the
                    // channel, so each channel of each instance differs and a rerun gives the same
                    // noise.
                    auto seed = (juce::uint64) (position + i) * 0x9E3779B97F4A7C15ull + (juce::uint64) (index * 131 + ch) * 0xBF58476D1CE4E5B9ull;
                    seed ^= seed >> 31;
                    // The low 24 bits divided by 0x800000 span 0 to just under 2. Subtracting 1
                    // and scaling by 0.25 gives a sample from -0.25 to just under 0.25.
                    data[i] = 0.25f * ((float) (seed & 0xffffff) / (float) 0x800000 - 1.0f);
                }
            }
        };
    }

    // Reserves room in the MIDI buffer before the audio thread starts.
    midi.ensureSize (256);
    started = true;
    startThread (juce::Thread::Priority::highest);
}

void PlaybackThread::stop()
{
    // std::exchange lets stop run only once: a stop without start, or the destructor's call after
    // an explicit stop, returns here.
    if (! std::exchange (started, false))
        return;

    stopThread (5000);

    // The instances may go now; what was recorded stays readable.
    for (auto& p : players)
        p.instance->setPlayHead (nullptr);
}

void PlaybackThread::processBlock()
{
    for (size_t index = 0; index < players.size(); ++index)
    {
        auto& p = players[index];
        // Cleared every block, because otherwise the channels past the inputs would feed the
        // previous block's output back into the plug-in.
        p.block.clear();

        // Channels past the inputs carry nothing in: a view of just the input channels.
        juce::AudioBuffer<float> inputView (p.block.getArrayOfWritePointers(), juce::jmax (0, p.numInputs), blockSize);

        if (p.numInputs > 0)
            input ((int) index, playHead.samplePosition, inputView);

        {
            const juce::SpinLock::ScopedLockType lock (ringLock);
            // Each sample wraps on its own. With ringSize 192000 and streamLength 191744, a
            // 512-sample block fills 191744 to 191999 and then 0 to 255.
            const auto at = (size_t) (streamLength % ringSize);

            for (int ch = 0; ch < p.numInputs; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    p.inputs[(size_t) ch][(at + (size_t) i) % (size_t) ringSize] = p.block.getSample (ch, i);
        }

        midi.clear();
        p.instance->processBlock (p.block, midi);

        // A block counts once in nonFiniteBlocks if any output sample of this instance is NaN or
        // infinite.
        bool finite = true;

        {
            const juce::SpinLock::ScopedLockType lock (ringLock);
            const auto at = (size_t) (streamLength % ringSize);

            for (int ch = 0; ch < p.numOutputs; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto v = p.block.getSample (ch, i);
                    finite = finite && std::isfinite (v);
                    p.outputs[(size_t) ch][(at + (size_t) i) % (size_t) ringSize] = v;
                }
            }
        }

        if (! finite)
            ++nonFiniteBlocks;
    }

    {
        const juce::SpinLock::ScopedLockType lock (ringLock);
        // Advanced only after every instance has run, so all instances write at the same ring
        // position and getRecent's indexes line up across instances.
        streamLength += blockSize;
    }

    if (playHead.playing)
        playHead.advance (blockSize);

    ++blocks;
}

void PlaybackThread::run()
{
    auto clockStart = juce::Time::getMillisecondCounterHiRes();
    juce::int64 blocksSinceClockStart = 0;

    while (! threadShouldExit())
    {
        processBlock();
        ++blocksSinceClockStart;

        // Read once per block. A factor of zero or less runs unpaced and restarts the count, so a
        // later positive speed is paced from that moment.
        const double factor = speed;

        if (factor <= 0.0)
        {
            clockStart = juce::Time::getMillisecondCounterHiRes();
            blocksSinceClockStart = 0;
            continue;
        }

        // The pace of a sound card: block n is due n block lengths after the start. A thread
        // that fell far behind (a loaded machine) starts a new count instead of racing.
        const double blockMs = 1000.0 * blockSize / (sampleRate * factor);
        // At 48000 Hz, 512 samples and speed 1, a block lasts about 10.67 ms, so block 3 is due
        // about 32 ms after clockStart.
        const double due = clockStart + (double) blocksSinceClockStart * blockMs;
        const double now = juce::Time::getMillisecondCounterHiRes();

        // More than 20 block lengths late (about 213 ms at those numbers) starts a new count. A
        // smaller lag is caught up by skipping the waits.
        if (now > due + 20.0 * blockMs)
        {
            clockStart = now;
            blocksSinceClockStart = 0;
        }
        else if (due > now)
        {
            // Rounded up to whole milliseconds so a block never starts before it is due.
            wait ((int) std::ceil (due - now));
        }
    }
}

bool PlaybackThread::waitForBlocks (int count, int timeoutMs) const
{
    // The target is counted from the blocks done at the call. waitUntil pumps the message loop in
    // between checks.
    const auto target = blocks.load() + count;
    return waitUntil ([&] { return blocks.load() >= target; }, timeoutMs);
}

std::vector<float> PlaybackThread::getRecent (int instanceIndex, bool output, int channel, int numSamples,
                                              juce::int64* streamStart) const
{
    // An instance or channel out of range returns an empty vector and leaves streamStart
    // untouched.
    if (! juce::isPositiveAndBelow (instanceIndex, (int) players.size()))
        return {};

    const auto& p = players[(size_t) instanceIndex];
    const auto& rings = output ? p.outputs : p.inputs;

    if (! juce::isPositiveAndBelow (channel, (int) rings.size()))
        return {};

    const juce::SpinLock::ScopedLockType lock (ringLock);
    // Before the ring has filled, only what was processed is available: after 1000 samples, asking
    // for 5000 returns 1000, with first at 0.
    const auto available = (int) juce::jmin ((juce::int64) ringSize, streamLength);
    numSamples = juce::jlimit (0, available, numSamples);
    const auto first = streamLength - numSamples;
    std::vector<float> result ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        result[(size_t) i] = rings[(size_t) channel][(size_t) ((first + i) % ringSize)];

    if (streamStart != nullptr)
        *streamStart = first;

    return result;
}

} // namespace tahost
