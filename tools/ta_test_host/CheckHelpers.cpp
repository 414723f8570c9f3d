#include "CheckHelpers.h"

#include "AudioStream.h"
#include "ExpectedParameters.h"
#include "ParameterWatch.h"
#include "PluginState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tahost
{

bool nearlyEqual (double a, double b)
{
    return std::abs (a - b) <= 1.0e-6;
}

juce::String valueText (double v)
{
    return std::isnan (v) ? juce::String ("NaN") : juce::String (v, 6);
}

juce::String paramLabel (int index, const juce::AudioProcessorParameter& p)
{
    return "param " + juce::String (index) + " '" + p.getName (1024) + "'";
}

/** Processes one short block of silence, so that parameter changes queued by
    the host (VST3 sends them with the next process call) reach the plug-in,
    and lets the message loop run for the host's and plug-in's timers. */
void deliverChanges (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (juce::jmax (1, instance.getTotalNumInputChannels(),
                                                 instance.getTotalNumOutputChannels()), 64);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    pumpMessages (30);
}

void settleHostValues (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;

    for (int save = 0; save < 2; ++save)
        instance.getStateInformation (state);
}

void changeProgram (CheckContext& ctx, juce::AudioPluginInstance& instance, int program)
{
    if (instance.getCurrentProgram() == program)
    {
        // The same program: nothing changes.
        instance.setCurrentProgram (program);
        deliverChanges (instance);
        return;
    }

    // Values the host set before reach the plug-in in a block of their own (JUCE's VST3 hosting
    // keeps them for the next block), and reports of earlier changes are out of the way, before
    // the program change's reports are counted.
    const bool vst3 = ctx.isVst3();
    if (vst3)
    {
        deliverChanges (instance);
        settleHostValues (instance);
    }

    // The change reaches the plug-in on this thread, which also processes (VST2 directly, VST3
    // through the plug-in's controller): the plug-in loads the program at its message thread's
    // next tick and reports the values as it loads them. A VST3 host hears every host parameter, a
    // VST2 host those the plug-in sends one by one (not Channel Routing, the frame rate and the
    // map version).
    std::vector<std::unique_ptr<ParameterWatch>> watches;
    const auto& params = instance.getParameters();

    for (int i = vst3 ? 0 : bypassIndex; i < juce::jmin (numExpectedParameters, params.size()); ++i)
        watches.push_back (std::make_unique<ParameterWatch> (*params[i]));

    instance.setCurrentProgram (program);
    deliverChanges (instance);

    const bool reported = waitUntil ([&]
    {
        return std::all_of (watches.begin(), watches.end(), [] (auto& w) { return w->getChanges() > 0; });
    }, 10000);

    if (! reported)
    {
        juce::StringArray missing;

        for (auto& w : watches)
            if (w->getChanges() == 0)
                missing.add (w->getParameter().getName (1024));

        ctx.fail ("program " + juce::String (program) + " chosen through the host: within 10 s the plug-in did not report "
                  + missing.joinIntoString (", ") + " to the host");
    }

    if (vst3)
        settleHostValues (instance);
}

/** True when the host sees at least the ten host parameters; records a single
    failure otherwise, so that a plug-in without them does not flood the report. */
bool hasHostParameters (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    const auto count = instance.getParameters().size();

    if (count >= numExpectedParameters)
        return true;

    ctx.fail ("the host sees " + juce::String (count) + " parameters, expected at least "
              + juce::String (numExpectedParameters));
    return false;
}

/** A new instance with a stereo layout on both sides (and, unless told otherwise, at least
    the ten host parameters), or nullptr after recording the failure. */
std::unique_ptr<juce::AudioPluginInstance> createStereoInstance (CheckContext& ctx, bool needParameters)
{
    auto instance = ctx.createInstance();

    if (instance == nullptr || (needParameters && ! hasHostParameters (ctx, *instance)))
        return {};

    if (! setMainLayout (*instance, 2, 2))
    {
        ctx.fail ("stereo layout refused");
        return {};
    }

    return instance;
}

void prepare (juce::AudioPluginInstance& instance, int blockSize)
{
    instance.prepareToPlay (defaultSampleRate, blockSize);
}

void* getVst2Effect (juce::AudioPluginInstance& instance)
{
    struct EffectFinder : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = (void*) client.getAEffectPtr(); }
        void* effect = nullptr;
    } finder;

    instance.getExtensions (finder);
    return finder.effect;
}

std::unique_ptr<juce::XmlElement> readFrameworkSettings (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail ("saved state: " + error);
        return nullptr;
    }

    auto settings = parseFrameworkSettings (chunk, error);

    if (settings == nullptr)
        ctx.fail ("saved state: " + error);

    return settings;
}

std::unique_ptr<XDisplay> openDisplay (CheckContext& ctx)
{
    juce::String error;
    auto display = XDisplay::open (error);

    if (display == nullptr)
        ctx.fail (error);

    return display;
}

juce::File getLogFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("TARVO Audio")
               .getChildFile ("TaLog.log");
}

juce::String layoutText (int ins, int outs)
{
    auto name = [] (int n) { return n == 1 ? juce::String ("mono") : n == 2 ? juce::String ("stereo") : juce::String (n); };
    return name (ins) + " in / " + name (outs) + " out";
}

const std::vector<ClampStep>& getClampSteps()
{
    static const float nan = std::numeric_limits<float>::quiet_NaN();
    static const std::vector<ClampStep> steps = { { 0.5f, 0.5f }, { 1.7f, 1.0f }, { 0.5f, 0.5f }, { -0.2f, 0.0f },
                                                  { 0.5f, 0.5f }, { nan, 0.0f } };
    return steps;
}

} // namespace tahost
