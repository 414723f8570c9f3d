// The processor base: parameter store, block frame, bypass, transport, logs and factory.
#include "support/ProcessorTestSupport.h"
#include "support/ScratchSettings.h"
#include "support/TestProcessor.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <limits>
#include <thread>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

using namespace TestParam;
using tatest::makeTestProcessor;
using tatest::noise;
using tatest::bitIdentical;
using tatest::passesAudioBitForBit;

TEST (ParameterStore, ClassesAndSpareRecord)
{
    auto p = makeTestProcessor (2);

    struct Case { int index; TaJuceParamIndexClass cls; };
    const Case cases[] =
    {
        { 0, kParamClassHost }, { 9, kParamClassHost }, { 10, kParamClassUnknown },
        { 9000, kParamClassPersistent }, { 9008, kParamClassPersistent }, { 9009, kParamClassUnknown },
        { 9100, kParamClassInternal }, { 9113, kParamClassInternal }, { 9114, kParamClassUnknown },
        { 9999, kParamClassSpecial }, { 10000, kParamClassSpecial }, { -5, kParamClassUnknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p->classifyParamIndex (c.index), c.cls) << c.index;

    auto* spare = &p->getParamRecord (9999);
    EXPECT_EQ (&p->getParamRecord (10000), spare);
    EXPECT_EQ (&p->getParamRecord (-5), spare);
    EXPECT_EQ (&p->getParamRecord (123456), spare);
}

TEST (ParameterStore, StoreClampsAndReportsChanges)
{
    auto p = makeTestProcessor (2);

    struct Case { float in; float stored; };
    const Case cases[] =
    {
        { 1.7f, 1.0f }, { -0.2f, 0.0f }, { 0.25f, 0.25f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
    {
        p->storeParameterValue (LevelA, c.in, false);
        EXPECT_EQ (p->getParamRecord (LevelA).value.load(), c.stored) << c.in;
    }

    // Storing the current value again leaves the change marks alone.
    p->storeParameterValue (LevelA, 0.5f, false);
    auto& r = p->getParamRecord (LevelA);
    r.changed = false;
    p->needsGuiRefresh = false;
    p->lastReportedParam = 9999;
    p->storeParameterValue (LevelA, 0.5f, false);
    EXPECT_FALSE (r.changed);
    EXPECT_FALSE (p->needsGuiRefresh);
    EXPECT_EQ (p->lastReportedParam.load(), 9999);

    p->storeParameterValue (LevelA, 0.0f, false);
    EXPECT_TRUE (r.changed);
    EXPECT_TRUE (p->needsGuiRefresh);
    EXPECT_EQ (p->lastReportedParam.load(), (int) LevelA);
}

TEST (ParameterStore, HostValuesAreClampedAndNotEchoed)
{
    auto p = makeTestProcessor (2);

    struct Listener : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;
    p->addListener (&listener);

    p->clearUndoHistory();
    auto* hp = p->getHostParameterObject (LevelB);
    hp->setValue (1.7f);
    EXPECT_EQ (hp->getValue(), 1.0f);
    hp->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (hp->getValue(), 0.0f);
    EXPECT_EQ (listener.changes, 0);
    EXPECT_FALSE (p->canUndo());

    // The central setter does report host parameters that go to the host.
    p->setParameterValue (LevelB, 0.25f, false);
    EXPECT_EQ (listener.changes, 1);
    p->setParameterValue (Routing, 0.052f, false);   // not sent to the host
    EXPECT_EQ (listener.changes, 1);

    p->removeListener (&listener);
}

TEST (HostParameters, TypedTextGivesTheValueOrLeavesItAsItIs)
{
    // The base reads the two-decimal texts back; what it cannot read keeps the value.
    auto p = makeTestProcessor (2);
    auto* hp = p->getHostParameterObject (LevelB);
    p->setParameterValue (LevelB, 0.25f, false);

    struct Case { const char* text; float expected; };
    const Case cases[] = { { "0.60", 0.6f }, { "1.7", 1.0f }, { "-3", 0.0f }, { "On", 0.25f }, { "nan", 0.25f }, { "", 0.25f } };

    for (auto& c : cases)
    {
        EXPECT_FLOAT_EQ (hp->getValueForText (c.text), c.expected) << c.text;
        EXPECT_FLOAT_EQ (p->getParameterValueForText (LevelB, c.text), c.expected) << c.text;
    }

    EXPECT_EQ (p->getParamRecord (LevelB).value.load(), 0.25f);
}

//==============================================================================
TEST (BlockFrame, DefaultParametersPassAudioBitForBit)
{
    for (int channels : { 1, 2 })
        for (int blockSize : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels, blocks of " + juce::String (blockSize));
            auto p = makeTestProcessor (channels, 48000.0, blockSize);
            EXPECT_TRUE (passesAudioBitForBit (*p, channels, blockSize, blockSize == 1 ? 300 : 5));
        }
}

TEST (BlockFrame, BypassOutputsTheInputDelayedByTheLatency)
{
    for (int latency : { 0, 100, 512, 700 })
    {
        SCOPED_TRACE (latency);
        auto p = makeTestProcessor (2, 48000.0, 256);
        p->setLatencySamples (latency);
        juce::MidiBuffer midi;

        const int blockSize = 256, blocks = 8;
        auto input = noise (2, blockSize * blocks, 99u);
        juce::AudioBuffer<float> output (2, blockSize * blocks);

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
            p->processBlockBypassed (block, midi);
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < juce::jmin (latency, blockSize * blocks); ++i)
                ASSERT_EQ (output.getSample (c, i), 0.0f);
            const int n = blockSize * blocks - latency;
            ASSERT_TRUE (bitIdentical (output.getReadPointer (c, latency), input.getReadPointer (c), n));
        }
    }
}

TEST (BlockFrame, CpuLoadBuckets)
{
    const double rate = 48000.0;
    const juce::int64 ticksPerSecond = 1000000000;

    struct Case { juce::int64 elapsed; int samples; double sampleRate; int bucket; };
    const Case cases[] =
    {
        { 10666665, 512, rate, 99 },         // just under the budget (10666666 ticks)
        { 10666666, 512, rate, 100 },        // exactly the budget
        { 32000000, 512, rate, 200 },        // three times the budget
        { 0, 512, rate, 0 },
        { 5000, 0, rate, -1 },               // no samples: skipped
        { 5000, 512, 0.0, -1 },              // no sample rate: skipped
        { 5000, 1, 1.0e12, -1 },             // a budget below one tick: skipped, never a division by 0
    };

    for (const auto& c : cases)
        EXPECT_EQ (TaJuceProcessorBase::computeCpuLoadBucket (c.elapsed, c.samples, c.sampleRate, ticksPerSecond), c.bucket)
            << c.elapsed << " ticks, " << c.samples << " samples";
}

// Denormal numbers cost tens of cycles each: the block runs with FTZ and DAZ set, and the
// host's thread gets its own floating-point mode back afterwards, whatever it was (rounding
// mode and exception flags included), through either entry point.
TEST (BlockFrame, DenormalsAreFlushedDuringTheBlockAndTheCallersModeIsRestored)
{
#if defined (__SSE__)
    constexpr unsigned int ftz = 0x8000, daz = 0x0040, rounding = 0x6000, flags = 0x003f;
    constexpr int n = 64;
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;

    auto p = makeTestProcessor (2, 48000.0, n);
    p->setParameterValue (ToggleA, 1.0f, false);   // channel 0 is multiplied by -1 in the block

    // The play head is asked during the block: it notes the mode the block runs in.
    struct ModeProbe : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { mode = _mm_getcsr(); return {}; }
        mutable unsigned int mode = 0;
    } head;
    p->setPlayHead (&head);

    struct Case { const char* name; unsigned int bits; bool bypassed; };
    const Case cases[] =
    {
        { "default mode", 0, false },
        { "FTZ only", ftz, false },
        { "FTZ and DAZ", ftz | daz, false },
        { "rounding toward zero, an inexact flag raised", rounding | 0x0020, false },
        { "default mode, bypassed", 0, true },
        { "rounding down, bypassed", 0x2000, true },
    };

    const unsigned int saved = _mm_getcsr();

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, denormal);
        juce::MidiBuffer midi;

        const unsigned int caller = (saved & ~(ftz | daz | rounding | flags)) | c.bits;
        _mm_setcsr (caller);
        if (c.bypassed)
            p->processBlockBypassed (block, midi);
        else
            p->processBlock (block, midi);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr (saved);

        SCOPED_TRACE (c.name);
        EXPECT_EQ (after, caller);
        EXPECT_EQ (head.mode & (ftz | daz), ftz | daz);
        EXPECT_EQ (head.mode & rounding, caller & rounding);

        // The product's arithmetic saw the denormal as zero (a bypassed block hands the input
        // on unchanged).
        if (! c.bypassed)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (block.getSample (0, i), 0.0f) << i;
        }
    }

    p->setPlayHead (nullptr);
#else
    GTEST_SKIP() << "no SSE control register on this processor";
#endif
}

//==============================================================================
TEST (Transport, FollowsTheHostFrameRateOnlyWhilePlaying)
{
    auto p = makeTestProcessor (2, 48000.0, 512);
    tatest::TestPlayHead head;
    p->setPlayHead (&head);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);

    using FR = juce::AudioPlayHead::FrameRateType;
    struct Case { FR type; bool drop; bool playing; int expected; };
    const Case cases[] =
    {
        { FR::fps2997drop, true, false, 6 },   // stopped: nothing changes
        { FR::fps2997drop, true, true,  3 },
        { FR::fps25,       false, true, 2 },
        { FR::fps24,       false, true, 1 },
        { FR::fps23976,    false, true, 1 },   // not one of the six: left alone
    };

    for (const auto& c : cases)
    {
        head.hasFrameRate = true;
        head.frameRate = juce::AudioPlayHead::FrameRate().withBaseRate (c.type == FR::fps25 ? 25 : c.type == FR::fps24 || c.type == FR::fps23976 ? 24 : 30)
                                                          .withDrop (c.drop)
                                                          .withPullDown (c.type == FR::fps2997drop || c.type == FR::fps23976);
        head.playing = c.playing;
        block.clear();
        p->processBlock (block, midi);
        head.advance (512);
        EXPECT_EQ (p->peekTimecodeFrameRateIndex(), c.expected);
    }

    EXPECT_EQ (p->getParameterText (TimecodeFramerate), "24 fps");
    p->setPlayHead (nullptr);
}

TEST (Transport, PositionJumpsAreNoticed)
{
    auto p = makeTestProcessor (2, 48000.0, 480);
    tatest::TestPlayHead head;
    p->setPlayHead (&head);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 480);

    head.samplePosition = 0;
    p->processBlock (block, midi);
    p->positionJumped = false;
    for (int i = 0; i < 10; ++i)
    {
        head.advance (480);
        p->processBlock (block, midi);
    }
    EXPECT_FALSE (p->positionJumped);

    head.advance (48000);
    p->processBlock (block, midi);
    EXPECT_TRUE (p->positionJumped);
    p->setPlayHead (nullptr);
}

//==============================================================================
TEST (ProcessWideLog, OneLoggerWhileAnyProcessorLives)
{
    tatest::ensureMessageManager();
    juce::File logFile;
    {
        auto a = makeTestProcessor (2);
        logFile = TaJuceProcessorBase::getProcessWideLogFile();
        EXPECT_TRUE (logFile.getFullPathName().endsWith ("TARVO Audio/TaLog.log"));
        juce::Logger::writeToLog ("a line while a processor lives");

        auto b = makeTestProcessor (1);
        EXPECT_EQ (TaJuceProcessorBase::getProcessWideLogFile(), logFile);

        // The banner is written once per process, however often the log is reopened.
        const auto text = logFile.loadFileAsString();
        // The banner names the platform the build is for (these tests build for Linux on x86-64).
        const juce::String banner ("TestProduct v0.1.0.0 VST3 Linux RELEASE x86-64, host = '");
        EXPECT_EQ (text.indexOf ("Windows"), -1);
        EXPECT_NE (text.indexOf (banner), -1);
        EXPECT_EQ (text.indexOf (banner), text.lastIndexOf (banner));
        EXPECT_TRUE (text.contains ("a line while a processor lives"));
        a.reset();
        EXPECT_EQ (TaJuceProcessorBase::getProcessWideLogFile(), logFile);
    }
    EXPECT_EQ (TaJuceProcessorBase::getProcessWideLogFile(), juce::File());
}

/** Tests that leave the settings store's files as they found them: empty. */
class Settings : public tatest::ScratchSettingsTest {};

TEST_F (Settings, CorruptStoreGivesDeclaredDefaults)
{
    tatest::ensureMessageManager();
    ta::writeProductRegistryFloat ("Threshold", 0.8f);

    // Replace the settings files of both hives by garbage.
    for (auto* hive : { "TA_SETTINGS_HKCU", "TA_SETTINGS_HKLM" })
    {
        const juce::File folder (juce::SystemStats::getEnvironmentVariable (hive, {}));
        ASSERT_TRUE (folder.isDirectory()) << hive;
        juce::Array<juce::File> files;
        folder.findChildFiles (files, juce::File::findFiles, true, "*.hive");
        ASSERT_FALSE (files.isEmpty());
        for (auto& f : files)
            f.replaceWithText ("\x01\x02garbage\xff not a settings file");
    }

    auto p = makeTestProcessor (2);
    EXPECT_FLOAT_EQ (p->getParamRecord (Threshold).value, 0.6f);
    EXPECT_TRUE (p->getParameterText (Threshold) == "0.60");

    const auto log = TaJuceProcessorBase::getProcessWideLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("WARNING:") || log.contains ("ERROR:")) << log;
}

TEST (PrivateCommands, OnlyWithTheFrameworkKey)
{
    auto p = makeTestProcessor (2);
    const auto key = TaJuceProcessorBase::privateCommandKey;

    EXPECT_EQ (p->handlePrivateCommand (key + 1, 203, nullptr, 0.0f), 0);
    EXPECT_EQ (p->getParamRecord (ShowBaseMenu).value.load(), 0.0f);

    EXPECT_EQ (p->handlePrivateCommand (key, 203, nullptr, 0.0f), 0);
    EXPECT_EQ (p->handlePrivateCommand (key, 202, nullptr, 0.0f), 1);
    EXPECT_EQ (p->handlePrivateCommand (key, 206, nullptr, 0.0f), 52);   // stereo, Auto

    juce::String flag ("x");
    p->handlePrivateCommand (key, 105, &flag, 0.0f);
    EXPECT_EQ (flag, "False");

    juce::XmlElement details ("FILEDETAILS");
    details.setAttribute ("FULLPATHNAME", "/sessions/a.wav");
    p->handlePrivateCommand (key, 204, &details, 0.0f);
    EXPECT_EQ (p->filePath, "/sessions/a.wav");

    EXPECT_EQ (p->handlePrivateCommand (key, 214, nullptr, 1.0f), 1);
    p->handlePrivateCommand (key, 217, nullptr, 0.0f);
    EXPECT_TRUE (p->uiDisabled);
    p->handlePrivateCommand (key, 218, nullptr, 0.0f);
    EXPECT_FALSE (p->uiDisabled);
    EXPECT_EQ (p->handlePrivateCommand (key, 212, nullptr, 0.0f), 0);   // no editor

    p->handlePrivateCommand (key, 102, nullptr, 0.0f);
    EXPECT_EQ (p->processingMode.load(), 102);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->processingMode.load(), 100);
    p->setParameterValue (ShowBaseMenu, 0.0f, false);
}
