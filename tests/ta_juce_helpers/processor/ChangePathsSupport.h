#pragma once

// Pieces shared by the tests of parameter change paths, undo, programs, A/B, routing and
// frame rate: the test product with its hooks, a host listener, and a capture of the debugger
// output.

#include "support/ProcessorTestSupport.h"
#include "support/ScratchSettings.h"
#include "support/TestProcessor.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"

#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace tatest
{
/** The test product, as the change-path tests use it. */
using ProbeProcessor = TestProcessor;
using ProbePtr = TestProcessorPtr;

/** A prepared test product made for the given wrapper like a factory makes one, without a
    running timer (the tests run its ticks themselves) and with an empty undo history. */
inline ProbePtr makeProbe (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 256,
                           juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    auto p = makeTestProcessor (numChannels, sampleRate, blockSize, type, false);
    p->clearUndoHistory();
    return p;
}

/** What a host hears from the processor: value reports and gesture brackets, in order. */
struct HostListener : juce::AudioProcessorListener
{
    struct Event
    {
        char kind;   // 'v' value, 'b' gesture begins, 'e' gesture ends
        int index;
        float value;
        bool operator== (const Event& o) const { return kind == o.kind && index == o.index && (kind != 'v' || value == o.value); }
    };

    explicit HostListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { add ({ 'v', index, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ({ 'b', index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ({ 'e', index, 0.0f }); }

    std::vector<Event> take()
    {
        const std::lock_guard<std::mutex> l (lock);
        return std::exchange (events, {});
    }

private:
    void add (Event e)
    {
        const std::lock_guard<std::mutex> l (lock);
        events.push_back (e);
    }

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<Event> events;
};

inline std::ostream& operator<< (std::ostream& os, const HostListener::Event& e)
{
    return os << e.kind << e.index << (e.kind == 'v' ? "=" + std::to_string (e.value) : std::string());
}

/** Collects what is written to the debugger output (std::cerr on Linux) while it lives. */
class DebugOutputCapture
{
public:
    DebugOutputCapture() : previous (std::cerr.rdbuf (buffer.rdbuf())) {}
    ~DebugOutputCapture() { std::cerr.rdbuf (previous); }

    juce::String text() const { return juce::String (buffer.str()); }
    int count (const juce::String& part) const
    {
        const auto t = text();
        int n = 0;
        for (int pos = t.indexOf (part); pos >= 0; pos = t.indexOf (pos + part.length(), part))
            ++n;
        return n;
    }

private:
    std::stringstream buffer;
    std::streambuf* previous;
};

/** Runs f on another thread (standing for an audio or host thread) and waits for it. */
inline void onOtherThread (std::function<void()> f)
{
    std::thread t (std::move (f));
    t.join();
}

/** Sets a host parameter as the host's automation does. */
inline void hostSets (juce::AudioProcessor& p, int index, float value)
{
    p.getParameters()[index]->setValue (value);
}
} // namespace tatest
