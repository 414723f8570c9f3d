// Host checks of the values a host sees: after a program change or a state restore the host's
// parameter values follow the plug-in's without any audio block being processed.
#include "CheckHelpers.h"

#include "ExpectedParameters.h"
#include "PluginState.h"

namespace tahost
{

namespace
{

//==============================================================================
// hostvalues: a host (and a validator) reads its own copy of the values (VST3: what the
// plug-in's controller reported with performEdit; VST2: the plug-in's getParameter). After a
// program change or a state restore that copy must equal what the plug-in saves, before any
// audio block: a session saved in between would otherwise differ from what the host shows.

constexpr int firstSentToHost = 3;   // Routing, the frame rate and the map version are not reported

/** The host parameters whose host value differs from the plug-in's saved value; empty when
    they agree. */
juce::String differences (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, ctx.host.getKind(), chunk, error))
        return "saved state: " + error;

    auto settings = parseFrameworkSettings (chunk, error);

    if (settings == nullptr)
        return "saved state: " + error;

    juce::String result;

    for (int i = firstSentToHost; i < numExpectedParameters; ++i)
    {
        double saved = 0.0;

        if (! readCurrentProgramValue (*settings, expectedParameters[i].id, saved, error))
            return error;

        auto& p = *instance.getParameters()[i];

        if (! nearlyEqual (p.getValue(), saved))
            result << paramLabel (i, p) << ": the host shows " << valueText (p.getValue()) << ", the plug-in holds "
                   << valueText (saved) << "; ";
    }

    return result;
}

/** Waits (the host's messages run, no audio block is processed) until the host's values equal
    the plug-in's, at most a few seconds; records a failure otherwise. */
void expectHostValuesFollow (CheckContext& ctx, juce::AudioPluginInstance& instance, const juce::String& what)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    juce::String diff;

    for (;;)
    {
        diff = differences (ctx, instance);

        if (diff.isEmpty() || juce::Time::getMillisecondCounter() > deadline)
            break;

        pumpMessages (10);
    }

    if (diff.isNotEmpty())
        ctx.fail (what + ", no block processed: " + diff);
}

/** Host values of the parameters from 'first' on, set through the host. */
void setHostValues (juce::AudioPluginInstance& instance, std::initializer_list<std::pair<int, float>> values)
{
    for (auto& v : values)
        instance.getParameters()[v.first]->setValue (v.second);
}

} // namespace

void checkHostValues (CheckContext& ctx)
{
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    prepare (*instance, defaultBlockSize);
    pumpMessages (100);

    // Two programs with values of their own, set while each is the current one.
    instance->setCurrentProgram (5);
    setHostValues (*instance, { { 3, 1.0f }, { 7, 37.0f / delayParameterScale }, { 8, 1.0f } });
    expectHostValuesFollow (ctx, *instance, "values set in program 5");

    instance->setCurrentProgram (9);
    setHostValues (*instance, { { 4, 1.0f }, { 6, 250.0f / delayParameterScale }, { 9, 1.0f } });
    expectHostValuesFollow (ctx, *instance, "values set in program 9");

    // Program changes: the program's own values reach the host.
    for (int program : { 5, 0, 9, 5 })
    {
        instance->setCurrentProgram (program);
        expectHostValuesFollow (ctx, *instance, "after a change to program " + juce::String (program));
    }

    // A state restore, after the host's values were changed.
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (*instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    setHostValues (*instance, { { 3, 0.0f }, { 5, 1.0f }, { 6, 0.5f }, { 7, 0.25f }, { 8, 0.0f } });
    expectHostValuesFollow (ctx, *instance, "values set before the restore");

    if (! setPluginChunk (*instance, ctx.host.getKind(), chunk, error))
        ctx.fail ("restoring the state: " + error);
    else
        expectHostValuesFollow (ctx, *instance, "after a state restore");

    // As a validator restores state: every value at random, the program last (VST3 shows the
    // wrapper's program parameter to the host), state saved, new random values, state
    // restored; the host must show the saved values each time.
    juce::Random random (4711);
    auto& params = instance->getParameters();

    auto setRandomValues = [&]
    {
        for (auto* p : params)
            if (p->isAutomatable() && p != instance->getBypassParameter())
                p->setValue (random.nextFloat());
    };

    setRandomValues();
    expectHostValuesFollow (ctx, *instance, "random values and program");

    if (! getPluginChunk (*instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    std::vector<float> savedHostValues;
    for (auto* p : params)
        savedHostValues.push_back (p->getValue());

    setRandomValues();

    if (! setPluginChunk (*instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail ("restoring the state: " + error);
        return;
    }

    expectHostValuesFollow (ctx, *instance, "the randomised state restored");

    for (int i = firstSentToHost; i < numExpectedParameters; ++i)
        if (! nearlyEqual (params[i]->getValue(), savedHostValues[(size_t) i]))
            ctx.fail (paramLabel (i, *params[i]) + ": the host showed " + valueText (savedHostValues[(size_t) i])
                      + " when the state was saved, and " + valueText (params[i]->getValue()) + " after it was restored");

    instance->releaseResources();
}

} // namespace tahost
