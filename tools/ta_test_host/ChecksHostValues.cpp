// Host checks of the values a host sees: after a program change, a state restore or a
// validator's rounds of random values, the host's copy of every host parameter (the ones the
// plug-in never reports one by one included) equals the plug-in's value without any audio
// block being processed: at once after a restore, by the time the host saves a state, and
// soon anyway.
#include "CheckHelpers.h"

#include "ExpectedParameters.h"
#include "PluginState.h"
#include "ReportHold.h"

#include <thread>

namespace tahost
{

namespace
{

//==============================================================================
// hostvalues: a host (and a validator) reads its own copy of the values (VST3: what the
// plug-in's controller reported with performEdit, or gave when the host re-read them; VST2:
// the plug-in's getParameter). After a program change or a state restore that copy must equal
// what the plug-in saves: a session saved in between would otherwise differ from what the
// host shows, and a validator that compares the two fails.

/** The host's copy of the values of the host parameters, as it is now. */
std::vector<float> hostCopy (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (int i = 0; i < numExpectedParameters; ++i)
        values.push_back (instance.getParameters()[i]->getValue());

    return values;
}

/** The host parameters whose value in 'copy' differs from the value saved in 'chunk'; empty
    when they agree. */
juce::String differences (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk, const std::vector<float>& copy)
{
    juce::String error;
    auto settings = parseFrameworkSettings (chunk, error);

    if (settings == nullptr)
        return "saved state: " + error;

    juce::String result;

    for (int i = 0; i < numExpectedParameters; ++i)
    {
        double saved = 0.0;

        if (! readCurrentProgramValue (*settings, expectedParameters[i].id, saved, error))
            return error;

        if (! nearlyEqual (copy[(size_t) i], saved))
            result << paramLabel (i, *instance.getParameters()[i]) << ": the host shows " << valueText (copy[(size_t) i])
                   << ", the plug-in holds " << valueText (saved) << "; ";
    }

    return result;
}

/** The host's copy taken first, then the state saved: the differences between the two. */
juce::String copyThenSave (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    const auto copy = hostCopy (instance);
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, ctx.host.getKind(), chunk, error))
        return "saved state: " + error;

    return differences (instance, chunk, copy);
}

/** Right after a call made on the host's message thread: the host's copy, taken before
    anything else runs, equals the plug-in's values. */
void expectHostValuesAtOnce (CheckContext& ctx, juce::AudioPluginInstance& instance, const juce::String& what)
{
    const auto diff = copyThenSave (ctx, instance);

    if (diff.isNotEmpty())
        ctx.fail (what + ", at once on the host's message thread: " + diff);
}

/** The host saves the state right away: what it shows then is what it saved. */
void expectHostValuesWhenSaving (CheckContext& ctx, juce::AudioPluginInstance& instance, const juce::String& what)
{
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail (what + ": saved state: " + error);
        return;
    }

    const auto diff = differences (instance, chunk, hostCopy (instance));

    if (diff.isNotEmpty())
        ctx.fail (what + ", the state saved at once: " + diff);
}

/** Waits (the host's messages run, no audio block is processed, nothing is saved before the
    host's copy is taken) until the host's values equal the plug-in's, at most a few seconds;
    records a failure otherwise. */
void expectHostValuesFollow (CheckContext& ctx, juce::AudioPluginInstance& instance, const juce::String& what)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    juce::String diff;

    for (;;)
    {
        pumpMessages (10);
        diff = copyThenSave (ctx, instance);

        if (diff.isEmpty() || juce::Time::getMillisecondCounter() > deadline)
            break;
    }

    if (diff.isNotEmpty())
        ctx.fail (what + ", no block processed: " + diff);

    // Reports the last save waited for are still on their way to the plug-in's controller:
    // values the host sets next must not be undone by them.
    settleHostValues (instance);
}

/** Host values of the parameters from 'first' on, set through the host. */
void setHostValues (juce::AudioPluginInstance& instance, std::initializer_list<std::pair<int, float>> values)
{
    for (auto& v : values)
        instance.getParameters()[v.first]->setValue (v.second);
}

/** The program parameter that a VST3 host shows beside the plug-in's own ones (JUCE's wrapper
    adds it), or nullptr (VST2 has none). */
juce::AudioProcessorParameter* findProgramParameter (juce::AudioPluginInstance& instance)
{
    auto& params = instance.getParameters();

    for (int i = numExpectedParameters; i < params.size(); ++i)
        if (params[i]->getName (1024) == "Program")
            return params[i];

    return nullptr;
}

/** The parameters a validator sets at random: the automatable ones but the host's bypass. */
juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* p : instance.getParameters())
        if (p->isAutomatable() && p != instance.getBypassParameter())
            result.add (p);

    return result;
}

/** A validator's automation round: on a thread of its own that stands for the host's audio
    thread, random values for some automatable parameters (the program among them, when the
    host shows one), each followed by a short block, so that the plug-in takes them, program
    changes included, on that thread. */
void automateOnAudioThread (juce::AudioPluginInstance& instance, juce::Random& random)
{
    const auto params = automatableParameters (instance);
    auto* program = findProgramParameter (instance);
    const auto seed = random.nextInt64();

    std::thread audio ([&instance, &params, program, seed]
    {
        juce::Random r (seed);
        juce::AudioBuffer<float> block (juce::jmax (1, instance.getTotalNumInputChannels(),
                                                    instance.getTotalNumOutputChannels()), 32);
        juce::MidiBuffer midi;

        for (int n = 0; n < 8; ++n)
        {
            for (int k = 0; k < 4; ++k)
                params[r.nextInt (params.size())]->setValue (r.nextFloat());

            if (program != nullptr && n % 2 == 1)
                program->setValue (r.nextFloat());   // the last block of the round changes it too

            block.clear();
            instance.processBlock (block, midi);
        }
    });

    audio.join();
}

/** A validator's state restoration round, at once after whatever ran before it: the state is
    saved; then each automatable parameter in turn gets a random value and the saved state is
    restored, after which the host must show the value it showed before. Returns the failures
    of this round. */
juce::StringArray restorationRound (CheckContext& ctx, juce::AudioPluginInstance& instance, juce::Random& random)
{
    juce::StringArray failures;
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, ctx.host.getKind(), chunk, error))
        return { "saved state: " + error };

    for (auto* p : automatableParameters (instance))
    {
        const float before = p->getValue();
        p->setValue (random.nextFloat());

        if (! setPluginChunk (instance, ctx.host.getKind(), chunk, error))
            return { "restoring the state: " + error };

        if (std::abs (p->getValue() - before) > 0.1f)
            failures.add ("'" + p->getName (1024) + "' showed " + valueText (before) + " when the state was saved, "
                          + valueText (p->getValue()) + " after it was restored");
    }

    return failures;
}

/** How long the host holds the plug-in's message thread in its answer to a report. */
constexpr int holdMs = 3000;

} // namespace

void checkHostValues (CheckContext& ctx)
{
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    prepare (*instance, defaultBlockSize);
    pumpMessages (100);

    // Two programs with values of their own, set while each is the current one. (The programs
    // other than the first start from empty records: Channel Routing, the frame rate and the
    // map version differ between them too.)
    changeProgram (ctx, *instance, 5);
    setHostValues (*instance, { { 3, 1.0f }, { 7, 37.0f / delayParameterScale }, { 8, 1.0f } });
    expectHostValuesFollow (ctx, *instance, "values set in program 5");

    changeProgram (ctx, *instance, 9);
    setHostValues (*instance, { { 4, 1.0f }, { 6, 250.0f / delayParameterScale }, { 9, 1.0f } });
    expectHostValuesFollow (ctx, *instance, "values set in program 9");

    // Program changes on the host's message thread: the program's own values are in the host's
    // copy when the host saves the state right after, and follow soon without a save.
    for (int program : { 5, 0, 9, 5 })
    {
        instance->setCurrentProgram (program);
        expectHostValuesWhenSaving (ctx, *instance, "after a change to program " + juce::String (program));
    }

    for (int program : { 0, 9 })
    {
        instance->setCurrentProgram (program);
        expectHostValuesFollow (ctx, *instance, "after a change to program " + juce::String (program));
    }

    // The same through the program parameter a VST3 host shows.
    if (auto* programParameter = findProgramParameter (*instance))
    {
        const auto last = (float) juce::jmax (1, instance->getNumPrograms() - 1);

        for (int program : { 5, 0, 9 })
        {
            programParameter->setValue ((float) program / last);
            expectHostValuesWhenSaving (ctx, *instance, "after the program parameter chose program " + juce::String (program));
        }

        for (int program : { 5, 0 })
        {
            programParameter->setValue ((float) program / last);
            expectHostValuesFollow (ctx, *instance, "after the program parameter chose program " + juce::String (program));
        }
    }
    else if (ctx.isVst3())
    {
        ctx.fail ("the VST3 host shows no program parameter");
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
        expectHostValuesAtOnce (ctx, *instance, "after a state restore");

    // As a validator restores state: every value at random, the program last (VST3 shows the
    // wrapper's program parameter to the host), state saved, new random values, state
    // restored; the host must show the saved values each time.
    juce::Random random (4711);
    auto& params = instance->getParameters();

    auto setRandomValues = [&]
    {
        for (auto* p : automatableParameters (*instance))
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

    expectHostValuesAtOnce (ctx, *instance, "the randomised state restored");

    // The values the host sets come back as they were saved. (Those it cannot set may differ:
    // a restore brings a map version from before versions existed up to the current one.)
    for (int i = 0; i < numExpectedParameters; ++i)
        if (params[i]->isAutomatable() && ! nearlyEqual (params[i]->getValue(), savedHostValues[(size_t) i]))
            ctx.fail (paramLabel (i, *params[i]) + ": the host showed " + valueText (savedHostValues[(size_t) i])
                      + " when the state was saved, and " + valueText (params[i]->getValue()) + " after it was restored");

    // A validator's automation (programs changed on the audio thread among the values),
    // followed at once by its state restoration test, round after round: the host's copy
    // must already agree with the state the plug-in saves when the restoration begins.
    constexpr int rounds = 25;
    int failedRounds = 0;
    juce::StringArray firstFailures;

    for (int round = 0; round < rounds; ++round)
    {
        automateOnAudioThread (*instance, random);
        const auto failures = restorationRound (ctx, *instance, random);

        if (! failures.isEmpty() && failedRounds++ == 0)
            firstFailures = failures;
    }

    if (failedRounds > 0)
        ctx.fail (juce::String (failedRounds) + " of " + juce::String (rounds) + " rounds of automation and state restoration"
                  + " ended with host values that the restore did not bring back; the first: " + firstFailures.joinIntoString ("; "));

    instance->releaseResources();
}

//==============================================================================
// hostvalues_busy: the plug-in's message thread, which reports values to a VST3 host, is busy
// for seconds (here: held in the host's own answer to a report) when the host changes the
// program and saves a state at once. The save must wait for the reports: the host's copy holds
// every change made before the save, and a validator that restores the state compares alike.

void checkHostValuesBusy (CheckContext& ctx)
{
    if (! ctx.isVst3())
    {
        ctx.note ("a VST2 host reads every value from the plug-in itself: no report is waited for");
        return;
    }

    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    prepare (*instance, defaultBlockSize);
    pumpMessages (100);

    auto* programParameter = findProgramParameter (*instance);

    if (programParameter == nullptr)
    {
        ctx.fail ("the VST3 host shows no program parameter");
        return;
    }

    // Programs 0, 5 and 9 differ in the values a host sets too.
    changeProgram (ctx, *instance, 5);
    setHostValues (*instance, { { 3, 1.0f }, { 5, 1.0f }, { 7, 37.0f / delayParameterScale }, { 8, 1.0f } });
    expectHostValuesFollow (ctx, *instance, "values set in program 5");
    changeProgram (ctx, *instance, 9);
    setHostValues (*instance, { { 4, 1.0f }, { 6, 250.0f / delayParameterScale }, { 9, 1.0f } });
    expectHostValuesFollow (ctx, *instance, "values set in program 9");

    // From here on the host processes on a thread of its own (a validator's audio thread): the
    // plug-in takes the host's program changes as made on the host's thread, not its audio
    // thread's, and leaves their reports to its message thread.
    std::thread ([&instance]
    {
        juce::AudioBuffer<float> block (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 32);
        block.clear();
        juce::MidiBuffer midi;
        instance->processBlock (block, midi);
    }).join();

    const auto last = (float) juce::jmax (1, instance->getNumPrograms() - 1);
    juce::Random random (2701);
    ReportHold hold (*instance);

    struct Step
    {
        const char* what;
        int programBefore, program;   // the change that the plug-in reports, and the one saved at once
        bool fromAnotherThread;       // the program set on a thread of the host's own, passed on by the save
        bool restorationRound;        // a validator's restoration round instead of one save
    };

    const Step steps[] =
    {
        // Each step's host copy, until the held reports go on, is mostly the program before it
        // (program 9 before the first step), which differs from the one saved; in the last step
        // in Bypass, the first parameter that a validator sets and restores.
        { "a program change on the host's message thread, saved at once", 0, 5, false, false },
        { "a program change of another thread of the host, passed on by the save", 9, 0, true, false },
        { "a validator's state restoration round", 9, 5, true, true },
    };

    for (const auto& step : steps)
    {
        // The plug-in reports a program's values from its message thread; the host holds the
        // first report.
        settleHostValues (*instance);
        hold.arm (holdMs);
        programParameter->setValue ((float) step.programBefore / last);

        if (! hold.waitUntilHolding (10000))
        {
            ctx.fail (juce::String (step.what) + ": the plug-in reported no value off the host's message thread within 10 s");
            hold.arm (0);
            continue;
        }

        const auto begin = juce::Time::getMillisecondCounterHiRes();

        if (step.fromAnotherThread)
            std::thread ([&] { programParameter->setValue ((float) step.program / last); }).join();
        else
            programParameter->setValue ((float) step.program / last);

        if (step.restorationRound)
        {
            const auto failures = restorationRound (ctx, *instance, random);

            if (! failures.isEmpty())
                ctx.fail (juce::String (step.what) + " while the plug-in's message thread was held: "
                          + failures.joinIntoString ("; "));
        }
        else
        {
            expectHostValuesWhenSaving (ctx, *instance, juce::String (step.what) + " while the plug-in's message thread was held");
        }

        ctx.note (juce::String (step.what) + ": "
                  + juce::String (juce::Time::getMillisecondCounterHiRes() - begin, 0) + " ms, the message thread "
                  + (hold.isHolding() ? "still held" : "free") + " at the end");

        if (! hold.waitUntilReleased (2 * holdMs))
            ctx.fail (juce::String (step.what) + ": the host's hold did not end");
    }

    instance->releaseResources();
}

} // namespace tahost
