// Host checks of the parameter table: names, IDs, defaults, steps, texts and values kept in 0..1.
#include "CheckHelpers.h"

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

namespace
{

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

} // namespace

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

namespace
{

//==============================================================================
// texts: a text typed for a value (a host's or the generic editor's text entry) gives the
// value the parameter's own texts stand for; text it cannot read leaves the value as it is.
// VST3 asks the plug-in's controller (getParamValueByString, as JUCE's hosting does in
// getValueForText); VST2 hands the text to the plug-in (effString2Parameter), which sets it.

struct TextCase
{
    int index;
    float start;
    const char* text;
    float expected;              // keepValue: the value stays at 'start'
    const char* textAfter;       // the parameter's text at the new value (nullptr: not compared)
};

constexpr float keepValue = -1.0f;

const TextCase textCases[] =
{
    { 3, 0.0f,   "On",            1.0f,                     "On" },
    { 8, 1.0f,   "off",           0.0f,                     "Off" },
    { 4, 0.0f,   "yes",           keepValue,                "Off" },
    { 6, 0.0f,   "463",           463.0f / delayParameterScale, "463" },
    { 7, 0.5f,   "1000000",       1.0f,                     "240000" },
    { 7, 0.5f,   "-5",            0.0f,                     "0" },
    { 6, 0.25f,  "soon",          keepValue,                "60000" },
    { 6, 0.25f,  "nan",           keepValue,                "60000" },
    { 0, 0.099f, "Stereo",        0.052f,                   "Stereo" },
    { 0, 0.052f, "Mono",          0.054f,                   nullptr },   // shown as the stereo layout's format
    { 0, 0.052f, "Auto",          0.099f,                   "Stereo" },
    { 0, 0.052f, "Hexaphonic",    keepValue,                "Stereo" },
    { 1, 0.006f, "25 fps",        0.002f,                   "25 fps" },
    { 1, 0.006f, "29.97 fps DF",  0.003f,                   "29.97 fps DF" },
    { 1, 0.002f, "31 fps",        keepValue,                "25 fps" },
    { 2, 0.001f, "1",             0.001f,                   "1" },
    { 2, 0.001f, "first",         keepValue,                "1" },
};

void checkTypedText (CheckContext& ctx, juce::AudioPluginInstance& instance, const TextCase& c)
{
    auto& p = *instance.getParameters()[c.index];
    p.setValue (c.start);
    deliverChanges (instance);

    const float start = p.getValue();
    const float expected = c.expected == keepValue ? start : c.expected;
    const auto what = paramLabel (c.index, p) + " at " + valueText (start) + ", text '" + c.text + "'";

    if (ctx.isVst3())
    {
        const float value = p.getValueForText (c.text);

        if (! nearlyEqual (value, expected))
        {
            ctx.fail (what + " reads as " + valueText (value) + ", expected " + valueText (expected));
            return;
        }

        p.setValue (value);
    }
    else if (vst2SetParameterFromText (getVst2Effect (instance), c.index, c.text) == 0)
    {
        ctx.fail (what + ": the plug-in did not take the text");
        return;
    }

    deliverChanges (instance);

    if (! nearlyEqual (p.getValue(), expected))
        ctx.fail (what + ": the value became " + valueText (p.getValue()) + ", expected " + valueText (expected));
    else if (c.textAfter != nullptr && p.getCurrentValueAsText() != c.textAfter)
        ctx.fail (what + ": the value shows as '" + p.getCurrentValueAsText() + "', expected '" + c.textAfter + "'");
}

/** VST3: the wrapper's "Program" parameter reads program names (here one given by a session). */
void checkProgramNameText (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    auto& params = instance.getParameters();
    auto* program = params.size() > numExpectedParameters + 1 ? params[numExpectedParameters + 1] : nullptr;

    if (program == nullptr || program->getName (1024) != "Program")
    {
        ctx.fail ("the VST3 host sees no \"Program\" parameter");
        return;
    }

    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    auto settings = parseFrameworkSettings (chunk, error);
    auto* seventh = settings != nullptr ? settings->getChildByName ("PRESET7") : nullptr;

    if (seventh == nullptr)
    {
        ctx.fail ("saved state: no PRESET7 (" + error + ")");
        return;
    }

    seventh->setAttribute ("PRESETNAME", "Seventh heaven");
    const auto text = settings->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    if (! setPluginChunk (instance, ctx.host.getKind(), makePluginChunk (text, chunkProductText (chunk)), error))
    {
        ctx.fail ("restoring the state: " + error);
        return;
    }

    deliverChanges (instance);
    const float expected = 7.0f / (float) (instance.getNumPrograms() - 1);
    const float value = program->getValueForText ("Seventh heaven");

    if (! nearlyEqual (value, expected))
        ctx.fail ("the program name 'Seventh heaven' reads as " + valueText (value) + ", expected program 7 ("
                  + valueText (expected) + ")");

    if (program->getText (expected, 1024) != "Seventh heaven")
        ctx.fail ("program 7 shows as '" + program->getText (expected, 1024) + "', expected 'Seventh heaven'");
}

} // namespace

void checkTexts (CheckContext& ctx)
{
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    prepare (*instance, defaultBlockSize);
    pumpMessages (100);

    for (auto& c : textCases)
        checkTypedText (ctx, *instance, c);

    if (ctx.isVst3())
        checkProgramNameText (ctx, *instance);
    else
        ctx.note ("VST2 has no program parameter; program names are checked by 'programs'");

    instance->releaseResources();
}

} // namespace tahost
