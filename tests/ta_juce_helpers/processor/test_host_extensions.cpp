// What the framework offers hosts and products beyond this product's use: AudioSuite passes,
// the private command channel's data and tokens, the CPU-load histogram, the second program
// bank, and the reports and requests a product's editor uses.
#include "ChangePathsSupport.h"

using namespace TestParam;
using namespace tatest;

namespace
{
juce::AudioBuffer<float> ramp (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (float) (i + 1) / (float) samples);
    return b;
}
} // namespace

TEST (AudioSuite, PassesRunTheirHooksAndCountTheirOwnPosition)
{
    auto p = makeTestProcessor (2, 48000.0, 512);
    const auto key = TaJuceProcessorBase::privateCommandKey;

    p->setAudioSuiteActive (true);
    p->setAudioSuiteActive (true);
    p->setAudioSuiteActive (false);
    EXPECT_EQ ((juce::Array<bool> { true, false }), p->audioSuiteChanges) << "told only of changes";

    TestPlayHead head;
    head.samplePosition = 48000;   // the pass starts at 1 s
    p->setPlayHead (&head);
    p->setParameterValue (ToggleA, 1.0f, false);
    juce::MidiBuffer midi;

    // Analysis: the product's processing runs, the position counts the pass's own samples.
    EXPECT_EQ (0, p->handlePrivateCommand (key, ta::commandAudioSuiteAnalysisStarting, nullptr, 0.0f));
    EXPECT_EQ ((int) ta::audioSuiteAnalysis, p->processingMode.load());
    EXPECT_EQ (1.0, p->audioSuiteStartSeconds.load());

    for (int block = 0; block < 3; ++block)
    {
        auto buffer = ramp (512);
        p->processBlock (buffer, midi);
        EXPECT_EQ (-1.0f / 512.0f, buffer.getSample (0, 0)) << "processAudio ran (channel 1 inverted)";
        EXPECT_EQ (block * 512, p->positionSamples.load());
        EXPECT_DOUBLE_EQ (1.0 + block * 512 / 48000.0, p->positionSeconds.load());
    }
    EXPECT_EQ (3 * 512, p->processedSamples.load());

    // After the render pass has finished nothing is processed until the next prepare.
    p->handlePrivateCommand (key, ta::commandAudioSuiteRenderStarting, nullptr, 0.0f);
    EXPECT_EQ (0, p->processedSamples.load());
    p->handlePrivateCommand (key, ta::commandAudioSuiteRenderFinished, nullptr, 0.0f);
    EXPECT_EQ ((int) ta::audioSuiteRenderFinished, p->processingMode.load());
    auto untouched = ramp (512);
    p->processBlock (untouched, midi);
    EXPECT_EQ (1.0f / 512.0f, untouched.getSample (0, 0));

    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ ((int) ta::realtimeProcessing, p->processingMode.load());
    p->setPlayHead (nullptr);
}

TEST (PrivateCommands, DataAndTokensReachTheProduct)
{
    auto p = makeTestProcessor (2);
    const auto key = TaJuceProcessorBase::privateCommandKey;

    int data = 0;
    EXPECT_EQ (0, p->handlePrivateCommand (key, ta::commandReceivePrivateData, &data, 0.0f));
    EXPECT_EQ (&data, p->receivedData);

    juce::String text ("a,\"b,c\",d");
    EXPECT_EQ (3, p->handlePrivateCommand (key, ta::commandTokens, &text, 0.0f));
    EXPECT_EQ ((juce::StringArray { "a", "\"b,c\"", "d" }), p->commandTokens);
    EXPECT_EQ (0, p->handlePrivateCommand (key + 1, ta::commandTokens, &text, 0.0f)) << "not without the key";

    EXPECT_EQ (0, p->handlePrivateCommand (key, ta::commandGetSecondPrivateFlag, nullptr, 0.0f));
    EXPECT_EQ (0, p->handlePrivateCommand (key, ta::commandSetThirdPrivateFlag, nullptr, 0.0f));
    EXPECT_EQ (0, p->handlePrivateCommand (key, ta::commandSetPrivateFlag, nullptr, 0.0f));
    EXPECT_EQ (0, p->handlePrivateCommand (key, ta::commandGetEditorHeight, nullptr, 0.0f)) << "no editor";
    EXPECT_EQ (0, p->handlePrivateCommand (key, 999, nullptr, 0.0f));

    // The update check's format tag names the platform the build is for (Linux here).
    EXPECT_EQ (juce::String ("LINUX_VST3"), p->getPlatformFormatTag());
    EXPECT_EQ (juce::String ("LINUX_VST"), makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST)->getPlatformFormatTag());
}

TEST (CpuLoadHistogram, CountsEveryBlockWithABudgetAndClears)
{
    auto p = makeTestProcessor (2, 48000.0, 256);
    p->resetCpuLoadHistogram();
    juce::MidiBuffer midi;

    for (int block = 0; block < 5; ++block)
    {
        auto buffer = ramp (256);
        p->processBlock (buffer, midi);
    }
    juce::AudioBuffer<float> empty (2, 0);
    p->processBlock (empty, midi);   // no samples: no budget, not counted

    int histogram[201];
    p->getCpuLoadHistogram (histogram);
    int counted = 0;
    for (int n : histogram)
        counted += n;
    EXPECT_EQ (5, counted);

    p->resetCpuLoadHistogram();
    p->getCpuLoadHistogram (histogram);
    for (int n : histogram)
        ASSERT_EQ (0, n);
}

TEST (Programs, TheSecondBankRestoresARangeOfValuesAndTheName)
{
    auto p = makeProbe();
    p->usePresetFiles = false;

    auto& bank = p->secondBank (4);
    for (int i = 0; i < numHost; ++i)
        bank.records[i].value = 1.0f;
    p->nameSecondBankProgram (4, "Backup");

    const float before[] = { p->value (Routing), p->value (TimecodeFramerate), p->value (ParamMapVersion),
                             p->value (ToggleA), p->value (ToggleB) };
    p->restoreProgramParameters (4, Bypass, ToggleA);   // Bypass .. LevelB

    for (int i = Bypass; i < ToggleA; ++i)
        EXPECT_EQ (1.0f, p->value (i)) << i;
    const float after[] = { p->value (Routing), p->value (TimecodeFramerate), p->value (ParamMapVersion),
                            p->value (ToggleA), p->value (ToggleB) };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (before[k], after[k]) << k;
    EXPECT_EQ (juce::String ("Backup"), p->getProgramName (p->getCurrentProgram()));
    EXPECT_EQ (1.0f, p->restoreBlock().records[LevelB].value.load()) << "the restore point follows";
    EXPECT_TRUE (p->canUndo());

    // The whole range, beyond the host parameters, touches what is not left out of presets.
    p->restoreProgramParameters (4, -5, 5000);
    EXPECT_EQ (1.0f, p->value (ToggleB));
    EXPECT_EQ (before[0], p->value (Routing));
}

TEST (ChangePaths, ReportsAndRequestsOfAProductsEditor)
{
    auto p = makeProbe();
    HostListener host (*p);

    p->setParameterChoice (Selector, 2);
    EXPECT_EQ (0.002f, p->value (Selector));

    // Every value that goes to the host, and only those.
    p->sendAllParameterValuesToHost();
    std::vector<int> reported;
    for (auto& e : host.take())
        if (e.kind == 'v')
            reported.push_back (e.index);
    EXPECT_EQ ((std::vector<int> { Bypass, SwitchA, SwitchB, LevelA, LevelB, ToggleA, ToggleB }), reported);

    // The handler runs again and the editor is told to refresh.
    p->resetHandlerCalls();
    p->needsGuiRefresh = false;
    p->dispatchAndRefresh (LevelA);
    EXPECT_EQ (1, p->handlerCallsOf (LevelA));
    EXPECT_TRUE (p->needsGuiRefresh);

    // Timer work: one request waits, a second while one waits is kept, more are not; each tick
    // takes one.
    struct Case { int requests; int afterRequests; int afterTick; };
    const Case cases[] = { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 2, 1 }, { 3, 2, 1 } };
    for (auto& c : cases)
    {
        p->timerWorkRequests = 0;
        for (int r = 0; r < c.requests; ++r)
            p->requestTimerWork();
        EXPECT_EQ (c.afterRequests, p->timerWorkRequests.load()) << c.requests;
        p->timerCallback();
        EXPECT_EQ (c.afterTick, p->timerWorkRequests.load()) << c.requests;
    }
}
