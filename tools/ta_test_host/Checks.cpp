#include "Checks.h"

#include "AudioStream.h"
#include "ExpectedParameters.h"
#include "PluginState.h"
#include "Vst2Direct.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>

namespace tahost
{

//==============================================================================
void CheckContext::note (const juce::String& text) const
{
    std::cout << "  " << name << ": " << text << std::endl;
}

std::unique_ptr<juce::AudioPluginInstance> CheckContext::createInstance()
{
    juce::String error;
    auto instance = host.createInstance (error);

    if (instance == nullptr)
        fail ("could not create an instance: " + error);

    return instance;
}

//==============================================================================
namespace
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
std::unique_ptr<juce::AudioPluginInstance> createStereoInstance (CheckContext& ctx, bool needParameters = true)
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

//==============================================================================
// params: the parameter table as the host sees it, the texts at the defaults,
// and that values from the host are kept within 0..1 (NaN as 0).

void checkParameterList (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    const auto& params = instance.getParameters();
    const int count = params.size();

    if (ctx.isVst3())
    {
        // The wrapper's own bypass comes right after the host parameters, then
        // "Program" when the plug-in has more than one program.
        auto* bypass = instance.getBypassParameter();

        if (count < numExpectedParameters + 1 || params[numExpectedParameters]->getName (1024) != "Bypass")
            ctx.fail ("parameter " + juce::String (numExpectedParameters) + " is not the VST3 wrapper's \"Bypass\"");
        else if (bypass != params[numExpectedParameters])
            ctx.fail ("the host's bypass parameter is not parameter " + juce::String (numExpectedParameters));

        const int maxCount = numExpectedParameters + 2;

        if (count == maxCount && params[maxCount - 1]->getName (1024) != "Program")
            ctx.fail ("parameter " + juce::String (maxCount - 1) + " is '" + params[maxCount - 1]->getName (1024)
                      + "', expected the wrapper's \"Program\"");

        if (count > maxCount)
            ctx.fail ("the host sees " + juce::String (count) + " parameters, expected at most " + juce::String (maxCount));
    }
    else if (count != numExpectedParameters)
    {
        ctx.fail ("the host sees " + juce::String (count) + " parameters, expected " + juce::String (numExpectedParameters));
    }

    for (auto& e : expectedParameters)
    {
        auto& p = *params[e.index];
        const auto label = paramLabel (e.index, p);

        if (p.getName (1024) != e.name)
            ctx.fail (label + ": name, expected '" + e.name + "'");

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
            if (hosted->getParameterID() != juce::String (e.index))
                ctx.fail (label + ": ID '" + hosted->getParameterID() + "', expected '" + juce::String (e.index) + "'");

        const int expectedSteps = ctx.isVst3() ? e.steps : continuousSteps;

        if (p.getNumSteps() != expectedSteps)
            ctx.fail (label + ": " + juce::String (p.getNumSteps()) + " steps, expected " + juce::String (expectedSteps));

        if (ctx.isVst3() && ! nearlyEqual (p.getDefaultValue(), e.defaultValue))
            ctx.fail (label + ": default " + valueText (p.getDefaultValue()) + ", expected " + valueText (e.defaultValue));

        // VST2 reads the plug-in's value; VST3 reads the value the host took
        // from the plug-in's controller when it created the instance.
        if (! nearlyEqual (p.getValue(), e.defaultValue))
            ctx.fail (label + ": value of a new instance " + valueText (p.getValue())
                      + ", expected the default " + valueText (e.defaultValue));

        const auto text = p.getCurrentValueAsText();
        ctx.note (juce::String (e.index) + " " + p.getName (1024) + " = " + valueText (p.getValue())
                  + " '" + text + "'");

        if (text != e.textAtDefault)
            ctx.fail (label + ": text at the default '" + text + "', expected '" + e.textAtDefault + "'");
    }
}

void checkMonoTexts (CheckContext& ctx)
{
    auto instance = ctx.createInstance();

    if (instance == nullptr || ! hasHostParameters (ctx, *instance))
        return;

    if (! setMainLayout (*instance, 1, 1))
    {
        ctx.fail ("mono layout refused");
        return;
    }

    prepare (*instance, defaultBlockSize);
    deliverChanges (*instance);

    for (auto& e : expectedParameters)
    {
        if (e.textAtDefaultMono == nullptr)
            continue;

        auto& p = *instance->getParameters()[e.index];
        const auto text = p.getCurrentValueAsText();

        if (text != e.textAtDefaultMono)
            ctx.fail (paramLabel (e.index, p) + ": text at the default on a mono instance '" + text
                      + "', expected '" + e.textAtDefaultMono + "'");
    }
}

// Values from the host go through the plug-in's parameter store, which keeps
// them within 0..1 (NaN reads as 0). Each out-of-range value follows an
// in-range one, so that a value that is merely ignored cannot pass as clamped.
struct ClampStep { float sent; float expected; };

const std::vector<ClampStep>& getClampSteps()
{
    static const float nan = std::numeric_limits<float>::quiet_NaN();
    static const std::vector<ClampStep> steps = { { 0.5f, 0.5f }, { 1.7f, 1.0f }, { 0.5f, 0.5f }, { -0.2f, 0.0f },
                                                  { 0.5f, 0.5f }, { nan, 0.0f } };
    return steps;
}

void checkClampingVst2 (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    // VST2 reads the value back from the plug-in (JUCE's VST3 hosting answers
    // from its own cache, so VST3 is covered by the audio and the saved state).
    for (int index : { delayAmountLIndex, polarityLIndex })
    {
        auto& p = *instance.getParameters()[index];

        for (auto& step : getClampSteps())
        {
            p.setValue (step.sent);
            deliverChanges (instance);

            if (! nearlyEqual (p.getValue(), step.expected))
                ctx.fail (paramLabel (index, p) + " set to " + valueText (step.sent) + ": the host reads "
                          + valueText (p.getValue()) + ", expected " + valueText (step.expected));
        }

        p.setValue (expectedParameters[index].defaultValue);
        deliverChanges (instance);
    }
}

void checkClampingByAudio (CheckContext& ctx)
{
    // A polarity parameter inverts its channel when its value is not 0, so an
    // unclamped -0.2 or NaN would invert channel 0 where a clamped 0 does not.
    // Each out-of-range value follows a value that inverts.
    struct Step { float sent; float gain; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = { { 1.0f, -1.0f }, { -0.2f, 1.0f }, { 1.0f, -1.0f }, { nan, 1.0f },
                           { 0.0f, 1.0f }, { 1.7f, -1.0f }, { 0.0f, 1.0f } };

    // A new instance: nothing else changing (a delay still fading) disturbs the comparison.
    auto newInstance = createStereoInstance (ctx, false);

    if (newInstance == nullptr)
        return;

    auto& instance = *newInstance;

    constexpr int blockSize = 1024;
    prepare (instance, blockSize);
    auto& p = *instance.getParameters()[polarityLIndex];
    AudioStream stream (instance, 4242);

    for (auto& step : steps)
    {
        p.setValue (step.sent);

        // Let the polarity ramp finish, then compare one whole block.
        for (int i = 0; i < 3; ++i)
            stream.process (blockSize);

        const auto start = stream.getLength();
        stream.process (blockSize);

        const auto diff = compareDelayed (stream.getInput (0), stream.getOutput (0), instance.getLatencySamples(),
                                          start, stream.getLength(), step.gain);

        if (diff.isNotEmpty())
            ctx.fail (paramLabel (polarityLIndex, p) + " set to " + valueText (step.sent) + ": channel 0 should be "
                      + (step.gain < 0 ? "inverted" : "not inverted") + ", but " + diff);
    }

    p.setValue (expectedParameters[polarityLIndex].defaultValue);
    instance.releaseResources();
}

void checkParams (CheckContext& ctx)
{
    auto instance = ctx.createInstance();

    if (instance == nullptr)
        return;

    pumpMessages (100);

    if (! hasHostParameters (ctx, *instance))
        return;

    checkParameterList (ctx, *instance);
    checkMonoTexts (ctx);

    if (! ctx.isVst3())
    {
        prepare (*instance, defaultBlockSize);
        checkClampingVst2 (ctx, *instance);
    }

    checkClampingByAudio (ctx);
}

//==============================================================================
// state: what the host saves for a session carries the host parameters by ID,
// at their defaults on a new instance and within 0..1 after any host value.

void checkState (CheckContext& ctx)
{
    auto instance = ctx.createInstance();

    if (instance == nullptr)
        return;

    pumpMessages (100);

    auto settings = readFrameworkSettings (ctx, *instance);

    if (settings == nullptr)
        return;

    for (auto& e : expectedParameters)
    {
        double saved = 0;
        juce::String error;

        if (! readCurrentProgramValue (*settings, e.id, saved, error))
            ctx.fail (error);
        else if (! nearlyEqual (saved, e.defaultValue))
            ctx.fail (juce::String (e.id) + " saved as " + valueText (saved) + " on a new instance, expected the default "
                      + valueText (e.defaultValue));
    }

    if (! hasHostParameters (ctx, *instance))
        return;

    prepare (*instance, defaultBlockSize);

    for (int index : { delayAmountLIndex, polarityLIndex })
    {
        auto& p = *instance->getParameters()[index];
        const auto& e = expectedParameters[index];

        for (auto& step : getClampSteps())
        {
            p.setValue (step.sent);
            deliverChanges (*instance);

            const auto what = paramLabel (index, p) + " set to " + valueText (step.sent);
            settings = readFrameworkSettings (ctx, *instance);

            if (settings == nullptr)
                return;

            double saved = 0;
            juce::String error;

            if (! readCurrentProgramValue (*settings, e.id, saved, error))
                ctx.fail (what + ": " + error);
            else if (! nearlyEqual (saved, step.expected))
                ctx.fail (what + ": saved as " + valueText (saved) + ", expected " + valueText (step.expected));
        }

        p.setValue (e.defaultValue);
        deliverChanges (*instance);
    }

    instance->releaseResources();
}

//==============================================================================
// passthrough: with default parameters the audio comes out as it went in
// (delayed by the reported latency, if any), bit for bit.

void compareStream (CheckContext& ctx, const AudioStream& stream, int latency, juce::int64 from,
                    juce::int64 to, const juce::String& what)
{
    if (stream.getNumOutputs() != stream.getNumInputs())
    {
        ctx.fail (what + ": " + juce::String (stream.getNumInputs()) + " inputs but "
                  + juce::String (stream.getNumOutputs()) + " outputs");
        return;
    }

    for (int ch = 0; ch < stream.getNumOutputs(); ++ch)
    {
        const auto diff = compareDelayed (stream.getInput (ch), stream.getOutput (ch), latency, from, to);

        if (diff.isNotEmpty())
            ctx.fail (what + ", channel " + juce::String (ch) + ": " + diff);
    }
}

void checkPassthrough (CheckContext& ctx)
{
    const int blockSizes[] = { 1, 64, 512, 4096 };
    constexpr int minSamples = 8192, minBlocks = 8;

    for (int numChannels : { 1, 2 })
    {
        const juce::String layoutName = numChannels == 1 ? "mono" : "stereo";
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail (layoutName + " layout refused");
            continue;
        }

        juce::int64 seed = 1000 * numChannels;

        for (int blockSize : blockSizes)
        {
            prepare (*instance, blockSize);
            const int latency = instance->getLatencySamples();

            if (latency != 0)
                ctx.note (layoutName + ": the plug-in reports a latency of " + juce::String (latency)
                          + " samples; comparing with the input delayed by it");

            AudioStream stream (*instance, ++seed);
            const int numBlocks = juce::jmax (minBlocks, minSamples / blockSize);

            for (int i = 0; i < numBlocks; ++i)
                stream.process (blockSize);

            compareStream (ctx, stream, latency, latency, stream.getLength(),
                           layoutName + ", blocks of " + juce::String (blockSize));
            instance->releaseResources();
        }

        // Hosts vary the block size up to the prepared maximum.
        prepare (*instance, 4096);
        const int latency = instance->getLatencySamples();
        AudioStream stream (*instance, ++seed);

        for (int size : { 1, 4096, 17, 512, 3, 1000, 64, 4095, 2, 333 })
            stream.process (size);

        compareStream (ctx, stream, latency, latency, stream.getLength(), layoutName + ", varying block sizes");
        instance->releaseResources();
    }
}

//==============================================================================
// bypass: the host's bypass outputs the input delayed by the reported latency,
// bit for bit, also while the plug-in's own settings change the audio.

void checkBypass (CheckContext& ctx)
{
    for (int numChannels : { 1, 2 })
    {
        const juce::String layoutName = numChannels == 1 ? "mono" : "stereo";
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail (layoutName + " layout refused");
            continue;
        }

        if (instance->getBypassParameter() == nullptr)
            ctx.note (layoutName + ": the host sees no bypass parameter; JUCE's hosting falls back to its own pass-through");

        prepare (*instance, 1024);

        // Make processing audible, so that a bypass that still processes shows.
        if (instance->getParameters().size() >= numExpectedParameters)
        {
            auto& params = instance->getParameters();
            params[polarityLIndex]->setValue (1.0f);
            params[delayAmountLIndex]->setValue (100.0f / delayParameterScale);
            params[polarityRIndex]->setValue (1.0f);
            params[delayAmountRIndex]->setValue (37.0f / delayParameterScale);
        }

        AudioStream stream (*instance, 77 + numChannels);
        struct Segment { juce::int64 start, end; };
        juce::Array<Segment> bypassed;

        auto run = [&] (std::initializer_list<int> sizes, bool bypass)
        {
            const auto start = stream.getLength();

            for (int size : sizes)
                stream.process (size, bypass);

            if (bypass)
                bypassed.add ({ start, stream.getLength() });
        };

        run ({ 1024, 1024, 1024, 1024 }, false);
        run ({ 512, 1, 64, 1024, 300, 1024 }, true);
        run ({ 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024 }, false);
        run ({ 1024, 1024, 7, 1024 }, true);

        const int latency = instance->getLatencySamples();
        ctx.note (layoutName + ": reported latency " + juce::String (latency) + " samples");

        for (int i = 0; i < bypassed.size(); ++i)
            compareStream (ctx, stream, latency, bypassed[i].start, bypassed[i].end,
                           layoutName + ", bypassed stretch " + juce::String (i + 1));

        instance->releaseResources();
    }
}

//==============================================================================
// layouts: mono/mono and stereo/stereo are accepted, mixed layouts refused.

struct LayoutCase
{
    int numInputs, numOutputs;
    bool accepted;
};

const LayoutCase layoutCases[] =
{
    { 2, 2, true },
    { 1, 2, false },
    { 1, 1, true },
    { 2, 1, false },
    { 2, 2, true },
};

juce::String layoutText (int ins, int outs)
{
    auto name = [] (int n) { return n == 1 ? juce::String ("mono") : n == 2 ? juce::String ("stereo") : juce::String (n); };
    return name (ins) + " in / " + name (outs) + " out";
}

void checkLayoutsVst3 (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    // JUCE's VST3 hosting asks the plug-in (setBusArrangements) while the
    // instance is not processing.
    for (auto& c : layoutCases)
    {
        instance.releaseResources();
        auto layout = instance.getBusesLayout();
        layout.getChannelSet (true, 0) = c.numInputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.getChannelSet (false, 0) = c.numOutputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        const bool supported = instance.checkBusesLayoutSupported (layout);
        const auto before = describeLayout (instance);
        const bool applied = instance.setBusesLayout (layout);

        if (supported != c.accepted)
            ctx.fail (layoutText (c.numInputs, c.numOutputs) + (c.accepted ? " refused" : " accepted"));

        if (applied != c.accepted)
            ctx.fail ("setting " + layoutText (c.numInputs, c.numOutputs) + (c.accepted ? " failed" : " succeeded"));
        else if (! applied && describeLayout (instance) != before)
            ctx.fail ("a refused " + layoutText (c.numInputs, c.numOutputs) + " changed the layout to " + describeLayout (instance));
    }
}

void checkLayoutsVst2 (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    // JUCE's VST2 hosting only compares channel counts with the module's pin
    // counts and ignores the plug-in's answer to effSetSpeakerArrangement, so
    // ask the plug-in directly, as VST2 hosts do.
    ctx.note ("JUCE's VST2 hosting accepts any layout within the pin counts; asking the plug-in with effSetSpeakerArrangement");

    struct EffectFinder : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = (void*) client.getAEffectPtr(); }
        void* effect = nullptr;
    } finder;

    instance.getExtensions (finder);
    auto* effect = finder.effect;

    if (effect == nullptr)
    {
        ctx.fail ("the VST2 instance gives no AEffect");
        return;
    }
    int currentIns = -1, currentOuts = -1;
    vst2GetSpeakerArrangement (effect, currentIns, currentOuts);

    for (auto& c : layoutCases)
    {
        const bool accepted = vst2SetSpeakerArrangement (effect, c.numInputs, c.numOutputs) != 0;
        int ins = -1, outs = -1;
        const bool known = vst2GetSpeakerArrangement (effect, ins, outs);

        if (accepted != c.accepted)
            ctx.fail (layoutText (c.numInputs, c.numOutputs) + (c.accepted ? " refused" : " accepted"));

        if (accepted)
        {
            currentIns = c.numInputs;
            currentOuts = c.numOutputs;
        }

        if (! known)
            ctx.fail ("the plug-in reports no speaker arrangement after " + layoutText (c.numInputs, c.numOutputs));
        else if (ins != currentIns || outs != currentOuts)
            ctx.fail ("after asking for " + layoutText (c.numInputs, c.numOutputs) + " the plug-in reports "
                      + layoutText (ins, outs) + ", expected " + layoutText (currentIns, currentOuts));
    }
}

void checkLayouts (CheckContext& ctx)
{
    {
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        ctx.note ("new instance: " + describeLayout (*instance));

        if (ctx.isVst3())
            checkLayoutsVst3 (ctx, *instance);
        else
            checkLayoutsVst2 (ctx, *instance);
    }

    // The accepted layouts must also process.
    for (int numChannels : { 1, 2 })
    {
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail ("could not set " + layoutText (numChannels, numChannels) + " for processing");
            continue;
        }

        prepare (*instance, defaultBlockSize);
        AudioStream stream (*instance, 5);

        for (int i = 0; i < 4; ++i)
            stream.process (defaultBlockSize);

        if (stream.getNumInputs() != numChannels || stream.getNumOutputs() != numChannels)
            ctx.fail (layoutText (numChannels, numChannels) + " processes as " + describeLayout (*instance));
        else if (! stream.isOutputFinite())
            ctx.fail (layoutText (numChannels, numChannels) + " produced non-finite samples");

        instance->releaseResources();
    }
}

//==============================================================================
// instances: several instances live in one process, run their timers, and are
// destroyed in different orders.

void checkInstances (CheckContext& ctx)
{
    constexpr int numInstances = 5;
    const std::vector<std::vector<int>> destructionOrders =
    {
        { 0, 1, 2, 3, 4 },   // first created first
        { 4, 3, 2, 1, 0 },   // last created first
        { 2, 0, 4, 1, 3 },   // middle first
    };

    for (auto& order : destructionOrders)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<std::unique_ptr<AudioStream>> streams;

        for (int i = 0; i < numInstances; ++i)
        {
            auto instance = ctx.createInstance();

            if (instance == nullptr)
                return;

            const int numChannels = (i % 2 == 0) ? 2 : 1;

            if (! setMainLayout (*instance, numChannels, numChannels))
                ctx.fail ("instance " + juce::String (i) + ": " + layoutText (numChannels, numChannels) + " refused");

            prepare (*instance, defaultBlockSize);
            streams.push_back (std::make_unique<AudioStream> (*instance, 300 + i));
            instances.push_back (std::move (instance));
        }

        for (int round = 0; round < 2; ++round)
        {
            for (auto& s : streams)
                for (int b = 0; b < 4; ++b)
                    s->process (defaultBlockSize);

            pumpMessages (300 / 2);
        }

        for (size_t i = 0; i < streams.size(); ++i)
            if (! streams[i]->isOutputFinite())
                ctx.fail ("instance " + juce::String ((int) i) + " produced non-finite samples");

        for (int index : order)
        {
            streams[(size_t) index].reset();
            instances[(size_t) index]->releaseResources();
            instances[(size_t) index].reset();
            pumpMessages (20);
        }

        pumpMessages (100);
    }
}

//==============================================================================
// log: the process-wide log gets its banner once in a run of the host, however
// often instances come and go (the host's scan already made one).

juce::File getLogFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("TARVO Audio")
               .getChildFile ("TaLog.log");
}

juce::int64 logSizeAtStart = 0;

int countOccurrences (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int pos = text.indexOf (part); pos >= 0; pos = text.indexOf (pos + part.length(), part))
        ++count;

    return count;
}

void createAndProcess (CheckContext& ctx, std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances, int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        prepare (*instance, defaultBlockSize);
        AudioStream stream (*instance, 900 + i);
        stream.process (defaultBlockSize);
        instances.push_back (std::move (instance));
    }

    pumpMessages (100);
}

void destroyAll (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances)
{
    for (auto& instance : instances)
    {
        instance->releaseResources();
        instance.reset();
    }

    instances.clear();
    pumpMessages (50);
}

void checkLog (CheckContext& ctx)
{
    const auto logFile = getLogFile();

    // Instances that overlap, then new ones after all were gone (the log is
    // closed with the last instance and opened again with the next).
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        createAndProcess (ctx, instances, 3);
        destroyAll (instances);
        createAndProcess (ctx, instances, 2);
        destroyAll (instances);
        createAndProcess (ctx, instances, 1);
        destroyAll (instances);
    }

    if (! logFile.existsAsFile())
    {
        ctx.fail ("no log file at " + logFile.getFullPathName());
        return;
    }

    juce::MemoryBlock data;

    if (! logFile.loadFileAsData (data))
    {
        ctx.fail ("cannot read " + logFile.getFullPathName());
        return;
    }

    // Only what this run wrote counts (the log may hold earlier runs).
    auto from = (size_t) logSizeAtStart;

    if (from > data.getSize())
    {
        ctx.note ("the log is shorter than when the run started (trimmed?); reading all of it");
        from = 0;
    }

    const auto thisRun = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + from,
                                                 (int) (data.getSize() - from));

    const juce::String anyBanner = "Velidor v1.0.0.5 ";
    const juce::String banner = anyBanner + ctx.host.getFormatName() + " Windows RELEASE intel 64bit, host = '"
                              + juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension()
                              + "'";

    const int banners = countOccurrences (thisRun, banner);
    const int anyBanners = countOccurrences (thisRun, anyBanner);

    if (banners != 1 || anyBanners != 1)
    {
        ctx.fail (juce::String (banners) + " banners \"" + banner + "\" (and " + juce::String (anyBanners)
                  + " of any kind) in this run's part of the log, expected exactly 1");
        return;
    }

    const auto line = thisRun.fromFirstOccurrenceOf (banner, true, false).upToFirstOccurrenceOf ("\n", false, false).trimEnd();
    ctx.note ("banner: " + line);

    const auto rest = line.substring (banner.length());
    const auto userPart = ", user = '" + juce::SystemStats::getComputerName() + "', built ";

    if (! rest.startsWith (userPart) || ! rest.contains (" @ "))
        ctx.fail ("banner line \"" + line + "\" does not continue with \"" + userPart + "<date> @ <time>\"");
}


//==============================================================================
// session: a session saved by one instance after changing host values and the
// program through the host, and program name, track, group, reference and group
// names through a loaded chunk, comes back in a fresh instance byte for byte.
// chunks: malformed chunks loaded through the host do no harm.

juce::String chunkSettingsText (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};

    auto* b = static_cast<const juce::uint8*> (chunk.getData());
    const auto length = (size_t) b[4] | ((size_t) b[5] << 8) | ((size_t) b[6] << 16) | ((size_t) b[7] << 24);

    if (length + 9 > chunk.getSize())
        return {};

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (b + 8), (int) length);
}

juce::String chunkProductText (const juce::MemoryBlock& chunk)
{
    const size_t start = chunkSettingsText (chunk).getNumBytesAsUTF8() + 9;

    if (start > chunk.getSize())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + start, (int) (chunk.getSize() - start));
}

juce::MemoryBlock makePluginChunk (const juce::String& settings, const juce::String& product, juce::int64 lengthField = -1)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.write ("VC2!", 4);
    out.writeInt (lengthField >= 0 ? (int) (juce::uint32) lengthField : (int) settings.getNumBytesAsUTF8());
    out.write (settings.toRawUTF8(), settings.getNumBytesAsUTF8());
    out.writeByte (0);
    out.write (product.toRawUTF8(), product.getNumBytesAsUTF8());
    out.flush();
    return chunk;
}

/** Where two chunks first differ, for a failure message. */
juce::String describeDifference (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    const auto minSize = juce::jmin (expected.getSize(), actual.getSize());
    size_t at = 0;

    while (at < minSize && expected[at] == actual[at])
        ++at;

    auto excerpt = [at] (const juce::MemoryBlock& m)
    {
        const auto from = at > 40 ? at - 40 : (size_t) 0;
        const auto to = juce::jmin (m.getSize(), at + 60);
        return juce::String::fromUTF8 (static_cast<const char*> (m.getData()) + from, (int) (to - from)).replace ("\r\n", "\\r\\n");
    };

    return "sizes " + juce::String ((int) expected.getSize()) + " and " + juce::String ((int) actual.getSize())
         + ", first difference at byte " + juce::String ((int) at) + ": expected ..." + excerpt (expected)
         + "... got ..." + excerpt (actual) + "...";
}

juce::String productAttribute (const juce::MemoryBlock& chunk, const juce::String& name)
{
    auto xml = juce::parseXML (chunkProductText (chunk));
    return xml != nullptr ? xml->getStringAttribute (name, "<absent>") : juce::String ("<no product block>");
}

bool checkSavedProgramValue (CheckContext& ctx, const juce::MemoryBlock& chunk, const juce::String& id,
                             double expected, const juce::String& what)
{
    juce::String error;
    auto settings = parseFrameworkSettings (chunk, error);
    double value = 0;

    if (settings == nullptr || ! readCurrentProgramValue (*settings, id, value, error))
    {
        ctx.fail (what + ": " + error);
        return false;
    }

    if (! nearlyEqual (value, expected))
    {
        ctx.fail (what + ": " + id + " saved as " + valueText (value) + ", expected " + valueText (expected));
        return false;
    }

    return true;
}

void checkSession (CheckContext& ctx)
{
    const auto kind = ctx.host.getKind();
    const int bypassLIndex = expectedParameters[4].index;
    const float delayR = 1.0f / 3.0f;
    juce::MemoryBlock savedHostState, savedChunk;
    juce::String error;

    {
        auto a = ctx.createInstance();

        if (a == nullptr || ! hasHostParameters (ctx, *a))
            return;

        prepare (*a, defaultBlockSize);

        // Through the host: the program, then values in it.
        a->setCurrentProgram (7);
        deliverChanges (*a);

        auto& params = a->getParameters();
        params[delayAmountLIndex]->setValue (0.125f);
        params[delayAmountRIndex]->setValue (delayR);
        params[bypassLIndex]->setValue (1.0f);
        params[polarityRIndex]->setValue (1.0f);
        deliverChanges (*a);

        juce::MemoryBlock original;

        if (! getPluginChunk (*a, kind, original, error))
        {
            ctx.fail ("saved state: " + error);
            return;
        }

        auto settings = juce::parseXML (chunkSettingsText (original));

        if (settings == nullptr || settings->getStringAttribute ("CURRENTPRESET") != "7")
        {
            ctx.fail ("program 7 chosen through the host is not the saved current program");
            return;
        }

        // What no host parameter reaches: a program name and the product block (track,
        // group, reference, group names), as in a session saved elsewhere.
        if (auto* program = settings->getChildByName ("PRESET7"))
            program->setAttribute ("PRESETNAME", "Chorus & <Bridge>");

        juce::String product = "<StateInfo Version=\"2\" TrackName=\"Kick In\" GroupID=\"3\" GroupReference=\"2\" StoredGroupNames=\"1\"";
        for (int g = 0; g < 16; ++g)
            product << " GroupNames" << g << "=\"" << (g == 3 ? juce::String ("Drums") : "Group " + juce::String::charToString ('A' + g)) << "\"";
        product << "/>";

        const auto edited = makePluginChunk (settings->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), product);

        if (! setPluginChunk (*a, kind, edited, error))
        {
            ctx.fail ("loading a chunk: " + error);
            return;
        }

        deliverChanges (*a);
        a->getStateInformation (savedHostState);

        if (! getPluginChunk (*a, kind, savedChunk, error))
        {
            ctx.fail ("saved state after loading a chunk: " + error);
            return;
        }

        const std::pair<const char*, const char*> productExpected[] =
        {
            { "TrackName", "Kick In" }, { "GroupID", "3" }, { "GroupReference", "2" }, { "StoredGroupNames", "1" }, { "GroupNames3", "Drums" }
        };

        for (auto& e : productExpected)
            if (productAttribute (savedChunk, e.first) != e.second)
                ctx.fail ("after loading a chunk the instance saves " + juce::String (e.first) + "=\""
                          + productAttribute (savedChunk, e.first) + "\", expected \"" + e.second + "\"");

        if (auto saved = juce::parseXML (chunkSettingsText (savedChunk)))
        {
            auto* program = saved->getChildByName ("PRESET7");
            if (program == nullptr || program->getStringAttribute ("PRESETNAME") != "Chorus & <Bridge>")
                ctx.fail ("the program name loaded with a chunk is not saved again");
        }

        checkSavedProgramValue (ctx, savedChunk, "DelayAmountR", delayR, "saved session");
        checkSavedProgramValue (ctx, savedChunk, "BypassL", 1.0, "saved session");

        // The group names are shared by the process: put them back to the defaults, so that
        // only the session can bring "Drums" back.
        setPluginChunk (*a, kind, original, error);
        deliverChanges (*a);
        juce::MemoryBlock reset;
        getPluginChunk (*a, kind, reset, error);

        if (productAttribute (reset, "GroupNames3") != "Group D")
            ctx.fail ("the group names could not be put back before the fresh instance: GroupNames3=\""
                      + productAttribute (reset, "GroupNames3") + "\"");

        a->releaseResources();
    }

    pumpMessages (50);

    // A fresh instance gets the host's saved state, as a DAW reopening the session.
    auto b = ctx.createInstance();

    if (b == nullptr)
        return;

    prepare (*b, defaultBlockSize);
    b->setStateInformation (savedHostState.getData(), (int) savedHostState.getSize());
    deliverChanges (*b);

    juce::MemoryBlock restored;

    if (! getPluginChunk (*b, kind, restored, error))
    {
        ctx.fail ("fresh instance: " + error);
        return;
    }

    if (restored != savedChunk)
        ctx.fail ("the fresh instance saves another state than the one restored: " + describeDifference (savedChunk, restored));

    const auto& params = b->getParameters();

    if (! nearlyEqual (params[delayAmountRIndex]->getValue(), delayR) || ! nearlyEqual (params[polarityRIndex]->getValue(), 1.0)
        || ! nearlyEqual (params[delayAmountLIndex]->getValue(), 0.125))
        ctx.fail ("the host reads the fresh instance's values as " + valueText (params[delayAmountLIndex]->getValue()) + ", "
                  + valueText (params[delayAmountRIndex]->getValue()) + ", " + valueText (params[polarityRIndex]->getValue())
                  + "; expected 0.125, 1/3 and 1");

    if (b->getCurrentProgram() != 7)
        ctx.fail ("the host reads the fresh instance's program as " + juce::String (b->getCurrentProgram()) + ", expected 7");

    ctx.note ("restored " + juce::String ((int) restored.getSize()) + " bytes: program " + juce::String (b->getCurrentProgram())
              + ", track \"" + productAttribute (restored, "TrackName") + "\", group " + productAttribute (restored, "GroupID")
              + ", reference " + productAttribute (restored, "GroupReference") + ", group 3 \"" + productAttribute (restored, "GroupNames3") + "\"");

    b->releaseResources();
}

void checkMalformedChunks (CheckContext& ctx)
{
    const auto kind = ctx.host.getKind();
    auto instance = ctx.createInstance();

    if (instance == nullptr || ! hasHostParameters (ctx, *instance))
        return;

    prepare (*instance, defaultBlockSize);
    instance->getParameters()[delayAmountLIndex]->setValue (0.25f);
    deliverChanges (*instance);

    juce::MemoryBlock good;
    juce::String error;

    if (! getPluginChunk (*instance, kind, good, error))
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    const auto settings = chunkSettingsText (good);
    const auto product = chunkProductText (good);
    juce::String deep = "<MYPLUGINSETTINGS>";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    auto truncated = good;
    truncated.setSize (good.getSize() - product.getNumBytesAsUTF8() - 1);

    juce::Random random (42);
    juce::MemoryBlock noise ((size_t) 2000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const std::pair<const char*, juce::MemoryBlock> cases[] =
    {
        { "magic only",                { "VC2!", 4 } },
        { "magic and half a length",   { "VC2!\x10\x00", 6 } },
        { "length past the end",       makePluginChunk (settings, {}, (juce::int64) settings.getNumBytesAsUTF8() + 1) },
        { "length 2^32 - 1",           makePluginChunk (settings, product, 0xffffffffLL) },
        { "length 2^32 - 9",           makePluginChunk (settings, product, 0xfffffff7LL) },
        { "settings cut short",        truncated },
        { "text cut in half",          makePluginChunk (settings.substring (0, settings.length() / 2), product) },
        { "external entity",           makePluginChunk ("<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY e SYSTEM \"/etc/passwd\">]><MYPLUGINSETTINGS CURRENTPRESET=\"0\"><PRESET0 PRESETNAME=\"&e;\"/></MYPLUGINSETTINGS>", product) },
        { "100000 nested elements",    makePluginChunk (deep, product) },
        { "values nan, inf, 1e999",    makePluginChunk (settings.replace ("DelayAmountL=\"0.25\"", "DelayAmountL=\"nan\"").replace ("DelayAmountR=\"0\"", "DelayAmountR=\"inf\"")
                                                                .replace ("PolarityL=\"0\"", "PolarityL=\"1e999\"").replace ("Bypass=\"0\"", "Bypass=\"-7\""), product) },
        { "current program 99",        makePluginChunk (settings.replace ("CURRENTPRESET=\"0\"", "CURRENTPRESET=\"99\""), product) },
        { "oversized LOADEDFROMPREV",  makePluginChunk (settings.replace ("CURRENTPRESET=\"0\"", "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"4000000000.AAAA\""), product) },
        { "preset folder ..",          makePluginChunk (settings.replace ("FOLDERNAME=\"\" FILENAME=\"\"", "FOLDERNAME=\"..\" FILENAME=\"../../x\""), product) },
        { "product block noise",       [&] { auto c = makePluginChunk (settings, {}); c.append (noise.getData(), noise.getSize()); return c; }() },
        { "group 999",                 makePluginChunk (settings, "<StateInfo Version=\"2\" GroupID=\"999\" GroupReference=\"7\"/>") },
        { "noise only",                noise },
    };

    for (auto& c : cases)
    {
        const juce::String what = juce::String ("chunk \"") + c.first + "\"";

        if (! setPluginChunk (*instance, kind, c.second, error))
        {
            ctx.fail (what + ": " + error);
            continue;
        }

        deliverChanges (*instance);

        AudioStream stream (*instance, 11);
        for (int b = 0; b < 4; ++b)
            stream.process (defaultBlockSize);

        if (! stream.isOutputFinite())
            ctx.fail (what + ": non-finite audio afterwards");

        for (int i = 0; i < numExpectedParameters; ++i)
        {
            const float v = instance->getParameters()[i]->getValue();
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                ctx.fail (what + ": the host reads parameter " + juce::String (i) + " as " + valueText (v));
        }

        juce::MemoryBlock after;
        auto savedSettings = getPluginChunk (*instance, kind, after, error) ? parseFrameworkSettings (after, error) : nullptr;

        if (savedSettings == nullptr)
        {
            ctx.fail (what + ": the instance saves no readable state afterwards: " + error);
            continue;
        }

        for (auto& e : expectedParameters)
        {
            double value = 0;
            if (! readCurrentProgramValue (*savedSettings, e.id, value, error) || ! (value >= 0.0 && value <= 1.0))
                ctx.fail (what + ": saved afterwards: " + (error.isNotEmpty() ? error : juce::String (e.id) + " = " + valueText (value)));
        }

        // Back to the good state for the next case.
        setPluginChunk (*instance, kind, good, error);
        deliverChanges (*instance);
    }

    ctx.note (juce::String ((int) (sizeof (cases) / sizeof (cases[0]))) + " malformed chunks loaded; the instance kept processing");
    instance->releaseResources();
}

//==============================================================================
// settings: persistent parameters come from the settings store when an instance is
// made. The stored default frame rate shows through the frame-rate parameter: a value
// beyond the frame-rate table reads as the stored default (30 fps without one), and a
// damaged settings file gives the declared defaults and a warning in the log.

void checkSettings (CheckContext& ctx)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TA_SETTINGS_HKCU", {});
    if (root.isEmpty())
    {
        ctx.fail ("TA_SETTINGS_HKCU is not set: this check never writes a user's real settings");
        return;
    }

    const auto hive = juce::File (root).getChildFile ("settings.hive");
    hive.getParentDirectory().createDirectory();

    struct Case { const char* name; const char* content; const char* expectedText; bool expectWarning; };
    const Case cases[] =
    {
        { "stored 25 fps",
          "TaSettingsHive 1\n[SOFTWARE\\TARVO Audio\\Velidor_1]\n\"TimecodeFramerateDefault\"=hex:6f,12,03,3b\nend\n",
          "25 fps", false },
        { "garbage file",
          "\x01\x02 this is not a settings file \xff\xfe\n",
          "30 fps", true },
        { "file cut short",
          "TaSettingsHive 1\n[SOFTWARE\\TARVO Audio\\Velidor_1]\n\"TimecodeFramerateDefault\"=hex:6f,12",
          "30 fps", true },
        { "no file", nullptr, "30 fps", false },
    };

    constexpr int frameRateIndex = 1;

    for (const auto& c : cases)
    {
        if (c.content != nullptr)
            hive.replaceWithData (c.content, std::strlen (c.content));
        else
            hive.deleteFile();

        const auto logBefore = getLogFile().existsAsFile() ? getLogFile().loadFileAsString().length() : 0;

        auto instance = ctx.createInstance();
        if (instance == nullptr)
            return;
        if (! hasHostParameters (ctx, *instance))
            return;

        prepare (*instance, defaultBlockSize);
        auto* p = instance->getParameters()[frameRateIndex];
        p->setValue (1.0f);
        deliverChanges (*instance);

        // VST3 asks the plug-in for the text of a value, VST2 for the current text.
        const auto text = ctx.isVst3() ? p->getText (1.0f, 64) : p->getCurrentValueAsText();
        if (text != c.expectedText)
            ctx.fail (juce::String (c.name) + ": frame rate at 1.0 reads \"" + text + "\", expected \"" + c.expectedText + "\"");

        instance->releaseResources();
        instance.reset();

        const auto logText = getLogFile().existsAsFile() ? getLogFile().loadFileAsString().substring (logBefore) : juce::String();
        const bool warned = logText.contains ("WARNING:") || logText.contains ("ERROR:");
        if (c.expectWarning && ! warned)
            ctx.fail (juce::String (c.name) + ": no warning in the log");
    }

    hive.deleteFile();
}

//==============================================================================
// programs: the host sees 46 programs; a program change applies that program's own
// values (seen as the host's values and in the audio); program names round-trip.

constexpr int numPrograms = 46;

/** Processes blocks until a change has settled (a delay crossfades over 9999 samples once a
    crossfade under way has ended; the polarity ramps over 500), then one more block, and
    compares channel 0 with the input times gain and channel 1 with the input delayed by
    delay1 samples. */
juce::String settledOutput (juce::AudioPluginInstance& instance, AudioStream& stream, int blockSize, float gain0, int delay1)
{
    for (int settled = 0; settled < 24000; settled += blockSize)
        stream.process (blockSize);

    const auto start = stream.getLength();
    stream.process (blockSize);
    const int latency = instance.getLatencySamples();
    juce::String result;

    const auto diff0 = compareDelayed (stream.getInput (0), stream.getOutput (0), latency, start, stream.getLength(), gain0);
    if (diff0.isNotEmpty())
        result << "channel 0 should be " << (gain0 < 0 ? "inverted" : "not inverted") << ", but " << diff0 << "; ";

    const auto diff1 = compareDelayed (stream.getInput (1), stream.getOutput (1), latency + delay1, start, stream.getLength());
    if (diff1.isNotEmpty())
        result << "channel 1 should be delayed by " << delay1 << " samples, but " << diff1;

    return result;
}

void checkPrograms (CheckContext& ctx)
{
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    constexpr int blockSize = 1024;
    prepare (*instance, blockSize);
    pumpMessages (100);

    if (instance->getNumPrograms() != numPrograms)
        ctx.fail ("the host sees " + juce::String (instance->getNumPrograms()) + " programs, expected "
                  + juce::String (numPrograms));

    auto& params = instance->getParameters();
    auto& delayR = *params[delayAmountRIndex];
    auto& polarityL = *params[polarityLIndex];
    AudioStream stream (*instance, 4646);

    // Each of three programs gets values of its own.
    struct ProgramValues { int program; int delayR; float polarityL; };
    const ProgramValues programs[] = { { 0, 100, 1.0f }, { 5, 37, 0.0f }, { 45, 250, 1.0f } };

    for (auto& v : programs)
    {
        instance->setCurrentProgram (v.program);
        deliverChanges (*instance);
        delayR.setValue ((float) v.delayR / delayParameterScale);
        polarityL.setValue (v.polarityL);
        deliverChanges (*instance);
    }

    // Switching back and forth brings each program's values back, as the audio shows and, for
    // VST2, as the host reads them. (JUCE's VST3 hosting keeps its own copy of the values and
    // does not take in the changes a plug-in reports while processing.)
    if (ctx.isVst3())
        ctx.note ("VST3: program values checked through the audio only");

    for (int index : { 1, 0, 2, 1, 0 })
    {
        const auto& v = programs[index];
        const auto what = "program " + juce::String (v.program);
        instance->setCurrentProgram (v.program);
        deliverChanges (*instance);

        if (instance->getCurrentProgram() != v.program)
            ctx.fail ("asked for " + what + ", the host reports program " + juce::String (instance->getCurrentProgram()));

        if (! ctx.isVst3())
        {
            const float delayValue = (float) v.delayR / delayParameterScale;

            if (! nearlyEqual (delayR.getValue(), delayValue))
                ctx.fail (what + ": " + paramLabel (delayAmountRIndex, delayR) + " reads " + valueText (delayR.getValue())
                          + ", expected " + valueText (delayValue));

            if (! nearlyEqual (polarityL.getValue(), v.polarityL))
                ctx.fail (what + ": " + paramLabel (polarityLIndex, polarityL) + " reads " + valueText (polarityL.getValue())
                          + ", expected " + valueText (v.polarityL));
        }

        const auto diff = settledOutput (*instance, stream, blockSize, v.polarityL != 0.0f ? -1.0f : 1.0f, v.delayR);

        if (diff.isNotEmpty())
            ctx.fail (what + ": " + diff);
    }

    // Names. VST2 renames the current program (effSetProgramName) and reads any program's
    // name (effGetProgramNameIndexed); VST3 has no renaming, its host lists what the
    // plug-in's program list gives.
    if (ctx.isVst3())
    {
        ctx.note ("VST3 offers no program renaming; checking the names the host lists");

        for (int k = 0; k < instance->getNumPrograms(); ++k)
            if (instance->getProgramName (k).isNotEmpty())
                ctx.fail ("program " + juce::String (k) + " is listed as '" + instance->getProgramName (k)
                          + "', expected no name (programs other than presets carry none)");
    }
    else
    {
        const std::pair<int, const char*> names[] = { { 0, "First" }, { 7, "Seventh program" }, { 45, "Last of 46 (x) #1" }, { 7, "Seventh, renamed" } };

        for (auto& n : names)
        {
            instance->setCurrentProgram (n.first);
            deliverChanges (*instance);
            instance->changeProgramName (n.first, n.second);
            deliverChanges (*instance);
        }

        instance->setCurrentProgram (5);
        deliverChanges (*instance);

        for (int k = 0; k < numPrograms; ++k)
        {
            const juce::String expected = k == 0 ? "First" : k == 7 ? "Seventh, renamed" : k == 45 ? "Last of 46 (x) #1" : "";

            if (instance->getProgramName (k) != expected)
                ctx.fail ("program " + juce::String (k) + " is named '" + instance->getProgramName (k) + "', expected '"
                          + expected + "'");
        }
    }

    instance->releaseResources();
}

//==============================================================================
// framerate: a host frame rate is followed only while the transport plays and only when it
// is one the plug-in knows; the frame-rate parameter's value and text follow it.

class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / defaultSampleRate);
        info.setEditOriginTime (0.0);   // JUCE's VST3 hosting passes a frame rate only with an origin

        if (rate.hasValue())
            info.setFrameRate (*rate);

        return info;
    }

    std::atomic<bool> playing { false };
    std::atomic<juce::int64> position { 0 };
    juce::Optional<FrameRate> rate;
};

const char* const frameRateNames[] =
{
    "23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps", "30 fps DF", "30 fps",
    "48 fps", "50 fps", "59.94 fps DF", "59.94 fps", "60 fps DF", "60 fps",
};

/** The value of the frame-rate parameter in the plug-in. VST2 reads it from the plug-in;
    the plug-in does not report this parameter to hosts, so a VST3 host reads it from the
    plug-in's saved state. */
bool readFrameRateValue (CheckContext& ctx, juce::AudioPluginInstance& instance, double& value)
{
    if (! ctx.isVst3())
    {
        value = instance.getParameters()[timecodeFramerateIndex]->getValue();
        return true;
    }

    auto settings = readFrameworkSettings (ctx, instance);

    if (settings == nullptr)
        return false;

    juce::String error;

    if (readCurrentProgramValue (*settings, "TimecodeFramerate", value, error))
        return true;

    ctx.fail (error);
    return false;
}

void checkFrameRate (CheckContext& ctx)
{
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    constexpr int blockSize = 512;
    prepare (*instance, blockSize);
    HostPlayHead head;
    instance->setPlayHead (&head);
    auto& frameRate = *instance->getParameters()[timecodeFramerateIndex];
    AudioStream stream (*instance, 2500);

    using FR = juce::AudioPlayHead::FrameRate;
    struct Step { const char* what; bool playing; juce::Optional<FR> rate; int index; };
    const Step steps[] =
    {
        { "a new instance",                  false, {},                                              6 },
        { "stopped, host at 25 fps",         false, FR().withBaseRate (25),                          6 },
        { "playing at 25 fps",               true,  FR().withBaseRate (25),                          2 },
        { "playing, no rate from the host",  true,  {},                                              2 },
        { "playing at 60 fps (not followed)", true, FR().withBaseRate (60),                          2 },
        { "playing at 29.97 fps drop-frame", true,  FR().withBaseRate (30).withDrop().withPullDown(), 3 },
        { "stopped at 24 fps",               false, FR().withBaseRate (24),                          3 },
        { "playing at 24 fps",               true,  FR().withBaseRate (24),                          1 },
    };

    for (auto& step : steps)
    {
        head.playing = step.playing;
        head.rate = step.rate;

        for (int i = 0; i < 4; ++i)
        {
            stream.process (blockSize);
            head.position += blockSize;
        }

        deliverChanges (*instance);

        double value = -1.0;

        if (! readFrameRateValue (ctx, *instance, value))
            break;

        const auto expectedValue = (double) step.index / 1000.0;
        const auto text = ctx.isVst3() ? frameRate.getText ((float) value, 1024) : frameRate.getCurrentValueAsText();
        ctx.note (juce::String (step.what) + ": " + valueText (value) + " '" + text + "'");

        if (! nearlyEqual (value, expectedValue))
            ctx.fail (juce::String (step.what) + ": the frame-rate parameter holds " + valueText (value) + ", expected "
                      + valueText (expectedValue));

        if (text != frameRateNames[step.index])
            ctx.fail (juce::String (step.what) + ": the frame-rate text is '" + text + "', expected '"
                      + frameRateNames[step.index] + "'");
    }

    if (! stream.isOutputFinite())
        ctx.fail ("non-finite output samples");

    // The text of every rate, and of an index outside the table (read as the stored
    // default, 30 fps on a new machine); the transport stands still, so nothing follows it.
    head.playing = false;
    for (int index = 0; index <= 13; ++index)
    {
        const float value = index == 13 ? 0.02f : (float) index / 1000.0f;
        const juce::String expected = index == 13 ? "30 fps" : frameRateNames[index];
        frameRate.setValue (value);
        deliverChanges (*instance);
        const auto text = frameRate.getCurrentValueAsText();

        if (text != expected)
            ctx.fail ("frame-rate value " + valueText (value) + " reads '" + text + "', expected '" + expected + "'");
    }

    instance->releaseResources();
    instance->setPlayHead (nullptr);
}

//==============================================================================
// routing: the routing parameter's text is the speaker format it resolves to on the
// instance's layout; a host's value is kept as it is (no write-back from reading a text).

void checkRouting (CheckContext& ctx)
{
    struct Case { float value; const char* stereo; const char* mono; };
    const Case cases[] =
    {
        { 0.099f, "Stereo", "Mono" },   // Auto follows the layout
        { 0.052f, "Stereo", "Mono" },
        { 0.054f, "Stereo", "Mono" },
        { 0.000f, "Stereo", "Mono" },   // a 6-channel format: the preferred one for the layout
        { 0.077f, "Stereo", "Mono" },   // no such format
        { 1.000f, "Stereo", "Mono" },
    };

    for (int numChannels : { 2, 1 })
    {
        auto instance = ctx.createInstance();

        if (instance == nullptr || ! hasHostParameters (ctx, *instance))
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail ("layout of " + juce::String (numChannels) + " channels refused");
            continue;
        }

        prepare (*instance, defaultBlockSize);
        auto& routing = *instance->getParameters()[routingIndex];

        for (auto& c : cases)
        {
            routing.setValue (c.value);
            deliverChanges (*instance);
            const auto text = routing.getCurrentValueAsText();
            const juce::String expected = numChannels == 2 ? c.stereo : c.mono;
            const auto what = "Channel Routing " + valueText (c.value) + " on " + (numChannels == 2 ? "stereo" : "mono");

            if (text != expected)
                ctx.fail (what + " reads '" + text + "', expected '" + expected + "'");

            if (! nearlyEqual (routing.getValue(), c.value))
                ctx.fail (what + ": the value became " + valueText (routing.getValue()));
        }

        instance->releaseResources();
    }
}

} // namespace

//==============================================================================
const std::vector<CheckInfo>& getAllChecks()
{
    static const std::vector<CheckInfo> checks =
    {
        { "params",      "the ten host parameters: names, IDs, defaults, steps, texts, values kept in 0..1", checkParams },
        { "state",       "the saved state carries the host parameters by ID, defaults and clamped values",     checkState },
        { "session",     "values, program, names, group and reference saved by one instance come back in a fresh one",        checkSession },
        { "chunks",      "malformed state chunks loaded through the host are refused or read safely",                        checkMalformedChunks },
        { "passthrough", "default settings pass audio bit for bit, mono and stereo, any block size",           checkPassthrough },
        { "bypass",      "the host's bypass outputs the input delayed by the reported latency",                checkBypass },
        { "layouts",     "mono/mono and stereo/stereo accepted and processed, mixed layouts refused",          checkLayouts },
        { "instances",   "five instances with running timers, destroyed in three different orders",            checkInstances },
        { "log",         "TaLog.log gets its banner exactly once in a run, however instances come and go",                        checkLog },
        { "settings",    "persistent values come from the settings store; a damaged store gives defaults and a warning", checkSettings },
        { "programs",    "46 programs; a program change applies that program's own values; program names round-trip", checkPrograms },
        { "framerate",   "the host's frame rate is followed while playing when known: the frame-rate value and text follow", checkFrameRate },
        { "routing",     "the routing text is the speaker format the value resolves to on the layout; host values are kept", checkRouting },
    };

    return checks;
}

void recordLogSizeAtStart()
{
    const auto logFile = getLogFile();
    logSizeAtStart = logFile.existsAsFile() ? logFile.getSize() : 0;
}

const CheckInfo* findCheck (const juce::String& name)
{
    for (auto& c : getAllChecks())
        if (name == c.name)
            return &c;

    return nullptr;
}

} // namespace tahost
