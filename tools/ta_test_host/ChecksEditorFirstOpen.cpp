// What a plug-in costs before its first editor opens, and where that open starts child
// processes: the host's scan of the plug-in and instances that play without an editor (a host
// that never opens one) start none; the first editor's open starts JUCE's (the desktop's theme
// asked of gsettings on a bare X server) on a thread of the plug-in's own, never on the host's
// thread that opens it.
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "ForkWatch.h"

#include <thread>

namespace tahost
{

void checkEditorFirstOpen (CheckContext& ctx)
{
    juce::String error;
    auto display = XDisplay::open (error);

    if (display == nullptr)
        return ctx.fail (error);

    // From the host's scan of the plug-in on (the host's own start is behind the watch).
    auto& forks = ForkWatch::get();

    // Two instances play for a while, their timers ticking, and no editor opens.
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (int i = 0; i < 2; ++i)
        {
            auto instance = createStereoInstance (ctx);
            if (instance == nullptr)
                return;
            prepare (*instance, defaultBlockSize);
            instances.push_back (std::move (instance));
        }

        std::thread ([&instances]
        {
            juce::AudioBuffer<float> block (2, defaultBlockSize);
            juce::MidiBuffer midi;
            for (int n = 0; n < 50; ++n)
                for (auto& instance : instances)
                {
                    block.clear();
                    instance->processBlock (block, midi);
                }
        }).join();

        pumpMessages (1000);

        if (forks.getForks() != 0)
            ctx.fail ("the host's scan and two instances without an editor started " + juce::String (forks.getForks())
                      + " child process(es): " + forks.describe());

        for (auto& instance : instances)
            instance->releaseResources();
    }

    // The first editors; then, every instance gone (JUCE's objects of the plug-in with them),
    // new instances and their editors.
    for (const char* round : { "the first editors", "editors of new instances after every instance had gone" })
    {
        forks.reset();
        EditorRack rack (ctx, *display);
        RackOptions options;
        options.numInstances = 2;

        if (! rack.open (options))
            return;

        ctx.note (juce::String ("child processes as ") + round + " opened: " + forks.describe());

        if (forks.getForksOnMainThread() != 0)
            ctx.fail (juce::String ("as ") + round + " opened, the host's thread started "
                      + juce::String (forks.getForksOnMainThread()) + " child process(es): " + forks.describe());

        rack.close();
    }
}

} // namespace tahost
