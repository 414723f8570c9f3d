#pragma once

// A host that takes its time to answer a plug-in's report of a value: the plug-in's thread that
// reports (its message thread) is held meanwhile.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tahost
{

/** Listens to a hosted instance. Once armed, the first value the plug-in reports on a thread
    other than the host's message thread (a VST3 plug-in's own message thread on Linux, which
    calls the host's performEdit) is answered only after the armed time: that thread, with
    whatever it was doing, waits in the host meanwhile, as in a host whose answer to a report is
    slow. Values the host itself passes on (a restore's re-read, on its message thread) are not
    held. */
class ReportHold : private juce::AudioProcessorListener
{
public:
    explicit ReportHold (juce::AudioPluginInstance& instance);
    /** Waits (at most the armed time and a little) for a hold in progress to end. */
    ~ReportHold() override;

    /** The next report off the host's message thread is held for 'ms'. */
    void arm (int ms);

    /** Runs the host's messages until a hold has begun; false when none began within 'ms'. */
    bool waitUntilHolding (int ms);

    /** Runs the host's messages until the hold has ended; false when it did not within 'ms'. */
    bool waitUntilReleased (int ms);

    bool isHolding() const noexcept   { return holding.load(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioPluginInstance& instance;
    std::atomic<int> armedMs { 0 };
    std::atomic<bool> holding { false };

    JUCE_DECLARE_NON_COPYABLE (ReportHold)
};

} // namespace tahost
