// Host checks of programs, the host frame rate and the routing parameter.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "ExpectedParameters.h"
#include "PluginState.h"
#include "Vst2Direct.h"
#include "support/TestPlayHead.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>

namespace tahost
{

namespace
{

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

} // namespace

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
        changeProgram (ctx, *instance, v.program);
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
        changeProgram (ctx, *instance, v.program);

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

namespace
{

//==============================================================================
// framerate: a host frame rate is followed only while the transport plays and only when it
// is one the plug-in knows; the frame-rate parameter's value and text follow it.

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

} // namespace

void checkFrameRate (CheckContext& ctx)
{
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    constexpr int blockSize = 512;
    prepare (*instance, blockSize);
    // The transport of a host that reports the edit origin, as JUCE's VST3 hosting needs to
    // pass a frame rate on.
    tatest::TestPlayHead head;
    head.playing = false;
    head.giveEditOrigin = true;
    head.sampleRate = defaultSampleRate;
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
        head.hasFrameRate = step.rate.hasValue();
        if (step.rate.hasValue())
            head.frameRate = *step.rate;

        for (int i = 0; i < 4; ++i)
        {
            stream.process (blockSize);
            head.advance (blockSize);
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

namespace
{

//==============================================================================
// routing: the routing parameter's text is the speaker format it resolves to on the
// instance's layout; a host's value is kept as it is (no write-back from reading a text).

} // namespace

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


} // namespace tahost
