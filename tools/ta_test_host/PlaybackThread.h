#pragma once

// Audio for instances whose editors are open: a thread of its own feeds every instance one
// block after the other at the pace of a sound card, with a play head that advances while
// playing, as a DAW's audio thread does.

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/TestPlayHead.h"

#include <atomic>
#include <functional>
#include <vector>

namespace tahost
{

/** Plays prepared instances on a high-priority thread, block by block, at the pace of real
    time (or faster or slower by a factor), all on one timeline. Keeps the last seconds of
    every instance's input and output for checks to read.

    Add the instances and set the input before start(); stop() before the instances go. The
    other calls may come from any thread.
*/
class PlaybackThread : private juce::Thread
{
public:
    /** Fills one block of an instance's input (every channel of `block`), for the timeline
        position of the block's first sample. Runs on the audio thread: no locks, no
        allocation. */
    using InputSource = std::function<void (int instanceIndex, juce::int64 position, juce::AudioBuffer<float>& block)>;

    PlaybackThread (double sampleRate, int blockSize, double recordSeconds = 4.0);
    ~PlaybackThread() override;

    /** An instance prepared at this thread's rate and block size; it gets the play head. */
    void addInstance (juce::AudioPluginInstance& instance);

    /** The input of every instance; without one, each instance gets a soft noise of its own. */
    void setInputSource (InputSource source);

    /** 1 plays in real time, 2 twice as fast; 0 as fast as the machine goes. */
    void setSpeed (double factor) noexcept   { speed = factor; }

    void start();
    /** Stops the audio; the instances may be destroyed afterwards. Also run by the destructor. */
    void stop();

    /** The transport: while not playing, blocks are still processed (silence or not, as the
        input gives) but the play head stands still and says "stopped". Playing at start. */
    void setPlaying (bool shouldPlay) noexcept  { playHead.playing = shouldPlay; }
    bool isPlaying() const noexcept             { return playHead.playing; }

    /** The play head's position: the timeline sample of the next block. */
    juce::int64 getPosition() const noexcept    { return playHead.samplePosition; }

    /** Blocks processed since start (each block goes through every instance). */
    juce::int64 getBlockCount() const noexcept  { return blocks; }

    /** Pumps the message loop until `count` more blocks were processed; false on a timeout. */
    bool waitForBlocks (int count, int timeoutMs = 10000) const;

    /** The most recent numSamples (at most the recorded length) of one channel of an
        instance's input or output, oldest first. streamStart (optional) gets the index of
        the first, counted in samples processed since start. */
    std::vector<float> getRecent (int instanceIndex, bool output, int channel, int numSamples,
                                  juce::int64* streamStart = nullptr) const;

    /** True while every output sample so far was a finite number. */
    bool isOutputFinite() const noexcept        { return nonFiniteBlocks == 0; }

    int getNumInstances() const noexcept        { return (int) players.size(); }
    double getSampleRate() const noexcept       { return sampleRate; }
    int getBlockSize() const noexcept           { return blockSize; }

private:
    struct Player
    {
        juce::AudioPluginInstance* instance = nullptr;
        juce::AudioBuffer<float> block;
        int numInputs = 0, numOutputs = 0;
        std::vector<std::vector<float>> inputs, outputs;   // rings of ringSize samples
    };

    void run() override;
    void processBlock();

    const double sampleRate;
    const int blockSize;
    const int ringSize;
    std::vector<Player> players;
    InputSource input;
    juce::MidiBuffer midi;
    tatest::TestPlayHead playHead;
    std::atomic<double> speed { 1.0 };
    std::atomic<juce::int64> blocks { 0 }, nonFiniteBlocks { 0 };
    juce::int64 streamLength = 0;            // written under ringLock
    bool started = false;
    mutable juce::SpinLock ringLock;
};

} // namespace tahost
