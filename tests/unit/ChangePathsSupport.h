#pragma once

// Pieces shared by the tests of parameter change paths, undo, programs, A/B, routing and
// frame rate: a product processor with a few hooks opened up, a host listener, and a
// capture of the debugger output.

#include "velidor/support/VelidorTestSupport.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"

#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace tatest
{
/** The product processor with test hooks: a callback after every change handler, counts
    of the handler per host index, parameters left out of A/B, a forced channel count, and
    access to the blocks the base keeps to itself. */
class ProbeProcessor : public VelidorProcessor
{
public:
    void parameterChanged (int index) override
    {
        VelidorProcessor::parameterChanged (index);

        if (index >= 0 && index < VelidorParam::numHost)
        {
            handlerCalls[index].fetch_add (1);
            if (getParamRecord (index).hostSetting)
                hostHandlerCalls[index].fetch_add (1);
        }

        if (onChanged)
            onChanged (index);
    }

    bool isParamIncludedInAB (int index) override    { return notInAB.count (index) == 0; }
    void navigatePresetFiles (TaJucePresetNavUndoableAction& step, bool undoing) override
    {
        if (onNavigate)
            onNavigate (step, undoing);
    }
    int getNumChannels() override                     { return forcedChannels > 0 ? forcedChannels : VelidorProcessor::getNumChannels(); }

    int handlerCallsOf (int index) const              { return handlerCalls[index].load(); }
    void resetHandlerCalls()                          { for (auto& c : handlerCalls) c = 0; for (auto& c : hostHandlerCalls) c = 0; }

    TaJuceParamBlock& bSide()                         { return *abOtherBlock; }
    TaJuceParamBlock& program (int i)                 { return programBlock (i); }
    TaJuceParamBlock& restoreBlock()                  { return *presetRestoreBlock; }
    float value (int index) const                     { return getParamRecord (index).value; }

    std::function<void (int)> onChanged;
    std::function<void (TaJucePresetNavUndoableAction&, bool)> onNavigate;
    std::set<int> notInAB;
    int forcedChannels = 0;
    std::atomic<int> handlerCalls[VelidorParam::numHost] {};
    std::atomic<int> hostHandlerCalls[VelidorParam::numHost] {};
};

using ProbePtr = std::unique_ptr<ProbeProcessor, ProcessorDeleter>;

/** A prepared probe processor, made for the given wrapper like the factory makes one. */
inline ProbePtr makeProbe (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 256,
                           juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    ensureMessageManager();
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    ProbePtr p (new ProbeProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    prepareWithLayout (*p, numChannels, sampleRate, blockSize);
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

/** Collects the lines written to the current JUCE logger while it lives. */
class LogCapture : public juce::Logger
{
public:
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray lines() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return logged;
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> l (lock);
        logged.add (message);
    }

private:
    juce::Logger* previous;
    mutable std::mutex lock;
    juce::StringArray logged;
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
