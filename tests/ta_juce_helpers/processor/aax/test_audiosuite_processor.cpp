// The AudioSuite processor driven by a fake AudioSuite host: pre-roll, the window read ahead
// by the latency, the callback lock, the hooks and modes of both passes, the channels handed
// to the processor, host errors, output the pass does not compute, and a host object without
// a framework processor.
#include "AudioSuiteTestSupport.h"

#include <gtest/gtest.h>
#include "support/TaLogCapture.h"

using namespace tatest;
using AAXClasses::TarvoAudiosuiteProcessor;

namespace
{
/** An AudioSuite process of one processor: the host, the processor and the window buffers. */
struct AudioSuiteRig
{
    // The members are built in declaration order, and the body points host.plugin at the recording
    // processor before makeAudioSuiteProcessor receives the host. Every rig therefore drives a
    // framework processor, unlike the host objects in the last test, where the plug-in is null or
    // a plain JUCE processor.
    AudioSuiteRig (int numChannels, int latency, int windowSize)
        : processor (makeRecordingProcessor (numChannels, latency)),
          window (numChannels, numChannels, windowSize)
    {
        host.plugin = processor.get();
        audioSuite = makeAudioSuiteProcessor (host);
    }

    /** One analysis window at 'location'; returns the result and the samples processed. */
    std::pair<std::int32_t, std::int32_t> analyse (std::int64_t location, std::int32_t size)
    {
        // host.location is where the fake host reads the window from. 'io' goes in as the window
        // size and comes back as the number of samples the pass processed.
        host.location = location;
        std::int32_t io = size;
        // An analysis pass is given only input pointers, so the processor's block is built on the
        // inputs.
        const auto r = audioSuite->AnalyzeAudio (window.inPtrs.data(), (std::int32_t) window.inPtrs.size(), &io);
        return { r, io };
    }

    std::pair<std::int32_t, std::int32_t> render (std::int64_t location, std::int32_t size)
    {
        host.location = location;
        std::int32_t io = size;
        // A render pass also gets the output pointers, which the processor processes in (see
        // PassesReachTheProductHooksInTheirModes).
        const auto r = audioSuite->RenderAudio (window.inPtrs.data(), (std::int32_t) window.inPtrs.size(),
                                                window.outPtrs.data(), (std::int32_t) window.outPtrs.size(), &io);
        return { r, io };
    }

    RecordingProcessorPtr processor;
    FakeAudioSuiteHost host;
    AudioSuiteWindow window;
    std::unique_ptr<TarvoAudiosuiteProcessor> audioSuite;
};
} // namespace

//==============================================================================
TEST (AudioSuiteProcessor, PreRollsTheLatencyThenReadsEveryWindowAheadByIt)
{
    struct Case
    {
        int latency;
        int window;
        // The pre-roll is cut into blocks of at most one window. For example, latency 1000 with
        // window 256 gives 256 + 256 + 256 + 232 = 1000.
        std::vector<int> preRoll;   // block sizes before the first window
    };

    // Covers no pre-roll, pre-roll longer than a window, pre-roll of exactly one window, and
    // pre-roll shorter than a window.
    const Case cases[] =
    {
        { 0,    256, {} },
        { 1000, 256, { 256, 256, 256, 232 } },
        { 256,  256, { 256 } },
        { 100,  256, { 100 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("latency " + std::to_string (c.latency) + ", window " + std::to_string (c.window));
        AudioSuiteRig rig (2, c.latency, c.window);
        const std::int64_t start = 48000;

        // The first window of a pass is flagged until the first AnalyzeAudio has run.
        ASSERT_EQ (0, rig.audioSuite->PreAnalyze (2, c.window));
        EXPECT_TRUE (rig.audioSuite->isFirstBlock());
        // The first window does the whole pre-roll and then its own read. The second window, one
        // window later, reads only itself.
        EXPECT_EQ (std::make_pair (0, c.window), rig.analyse (start, c.window));
        EXPECT_FALSE (rig.audioSuite->isFirstBlock());
        EXPECT_EQ (std::make_pair (0, c.window), rig.analyse (start + c.window, c.window));

        // Reads: the pre-roll from the pass's start on, then each window at location + latency.
        std::vector<FakeAudioSuiteHost::Read> expectedReads;
        // For latency 1000 and start 48000 the pre-roll reads are at 48000, 48256, 48512 and 48768
        // (asking 232). The windows are then read at 49000 and 49256.
        std::int64_t p = start;
        for (int n : c.preRoll)
        {
            expectedReads.push_back ({ p, n, n });
            p += n;
        }
        expectedReads.push_back ({ start + c.latency, c.window, c.window });
        expectedReads.push_back ({ start + c.window + c.latency, c.window, c.window });

        ASSERT_EQ (expectedReads.size(), rig.host.reads.size());
        for (size_t i = 0; i < expectedReads.size(); ++i)
        {
            EXPECT_EQ (expectedReads[i].location, rig.host.reads[i].location) << "read " << i;
            EXPECT_EQ (expectedReads[i].asked, rig.host.reads[i].asked) << "read " << i;
        }

        // Blocks: the pre-roll outside the callback lock, the windows under it, with the
        // audio of the location the window was read from.
        auto sizes = c.preRoll;
        sizes.push_back (c.window);
        sizes.push_back (c.window);
        // Each read becomes one block, so the block sizes are the pre-roll sizes followed by the
        // two window sizes.
        ASSERT_EQ (sizes, rig.processor->blockSizes());

        const auto& blocks = rig.processor->blocks;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Blocks past the pre-roll are the windows, and only they run under the callback lock.
            const bool isWindow = i >= c.preRoll.size();
            EXPECT_EQ (isWindow, blocks[i].underCallbackLock) << "block " << i;
            // Pre-roll blocks also reach the analysis hook (101), not only the windows.
            EXPECT_EQ (101, blocks[i].hook);
            // Blocks and reads match one to one and in order. The first sample of channel 1 in
            // each block shows that the block holds the audio read at that read's location.
            EXPECT_EQ (FakeAudioSuiteHost::sourceSample (1, rig.host.reads[i].location), blocks[i].firstSamples[1])
                << "block " << i;
        }
    }
}

TEST (AudioSuiteProcessor, EveryPassPreRollsAgain)
{
    // Latency 300 with window 256 pre-rolls as 256 + 44 before the first window.
    AudioSuiteRig rig (1, 300, 256);

    rig.audioSuite->PreAnalyze (1, 256);
    rig.analyse (0, 256);
    rig.analyse (256, 256);
    rig.audioSuite->PostAnalyze();
    // Only the first window of a pass pre-rolls: the second window adds a single 256 block.
    EXPECT_EQ ((std::vector<int> { 256, 44, 256, 256 }), rig.processor->blockSizes());

    // Clearing the blocks lets the next pass's sizes be checked on their own.
    rig.processor->blocks.clear();
    rig.audioSuite->PreAnalyze (1, 256);
    rig.analyse (1000, 256);
    EXPECT_EQ ((std::vector<int> { 256, 44, 256 }), rig.processor->blockSizes());
    // This pass makes three reads: pre-roll at 1000 and 1256, then the window at 1300. The third
    // read from the end is therefore the first pre-roll read.
    EXPECT_EQ (1000, rig.host.reads[rig.host.reads.size() - 3].location) << "the new pass pre-rolls from its own start";

    rig.processor->blocks.clear();
    rig.audioSuite->PreRender (1, 1, 256);
    rig.render (0, 256);
    // Pre-roll is tied to each prepare, not to the kind of pass, so a render after an analysis
    // pre-rolls the same 300 samples.
    EXPECT_EQ ((std::vector<int> { 256, 44, 256 }), rig.processor->blockSizes()) << "a render pass after an analysis";
}

TEST (AudioSuiteProcessor, ShortDeliveriesMoveThePreRollOnByWhatArrived)
{
    {
        SCOPED_TRACE ("the host delivers at most 100 samples per read");
        AudioSuiteRig rig (2, 1000, 256);
        // Latency 1000 with 100 samples delivered per read takes ten pre-roll reads, at 0, 100, …
        // 900, before the window read at 1000.
        rig.host.maxDelivered = 100;

        rig.audioSuite->PreAnalyze (2, 256);
        // The window also receives only 100 of its 256 samples, and io reports those 100.
        EXPECT_EQ (std::make_pair (0, 100), rig.analyse (0, 256)) << "the window reports what was processed";

        ASSERT_EQ (11u, rig.host.reads.size());
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (i * 100, rig.host.reads[(size_t) i].location);
            // Each pre-roll read asks for the smaller of a window and what is still missing. At i
            // = 9 only 100 samples remain, so it asks for 100, not 256.
            EXPECT_EQ (std::min (256, 1000 - i * 100), rig.host.reads[(size_t) i].asked) << "what is still to pre-roll";
        }
        EXPECT_EQ (1000, rig.host.reads[10].location);
        // Every block holds what arrived (100), not what was asked.
        EXPECT_EQ (std::vector<int> (11, 100), rig.processor->blockSizes());
    }

    struct Stop { const char* what; std::int32_t maxDelivered; std::int32_t result; };
    // Delivering nothing with success, and failing with -9, both end the pre-roll after its first
    // read.
    const Stop stops[] = { { "the host delivers nothing", 0, 0 }, { "the host fails", 256, -9 } };

    for (auto& s : stops)
    {
        SCOPED_TRACE (s.what);
        AudioSuiteRig rig (2, 1000, 256);
        rig.host.maxDelivered = s.maxDelivered;
        rig.host.result = s.result;

        rig.audioSuite->PreAnalyze (2, 256);
        // A failed or empty pre-roll read is not returned. The window's own read at location +
        // latency decides the result (0 or -9).
        EXPECT_EQ (s.result, rig.analyse (0, 256).first) << "the window's own read decides the result";
        ASSERT_EQ (2u, rig.host.reads.size()) << "the pre-roll ends at the first empty or failed read";
        EXPECT_EQ (1000, rig.host.reads[1].location) << "the window is still read ahead";
        // The first-block flag is cleared even though the pre-roll stopped short, so the next
        // window does not pre-roll again.
        EXPECT_FALSE (rig.audioSuite->isFirstBlock());
    }
}

TEST (AudioSuiteProcessor, AHostErrorInTheWindowIsReturnedAndNothingStaleIsProcessedOrRendered)
{
    struct Case
    {
        const char* what;
        int latency;
        bool render;
    };

    const Case cases[] =
    {
        { "render without latency", 0, true },
        { "render with latency", 300, true },
        { "analysis", 0, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioSuiteRig rig (2, c.latency, 128);
        // Inverting on render means any processed stale input would show up as non-zero output.
        rig.processor->invertOnRender = true;
        // Every read fails, including pre-roll reads in the latency 300 case.
        rig.host.result = -9;

        // What the host's input buffers still hold from before.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (rig.window.ins.getWritePointer (ch), 0.25f, 128);

        std::pair<std::int32_t, std::int32_t> result;
        if (c.render)
        {
            rig.audioSuite->PreRender (2, 2, 128);
            result = rig.render (0, 128);
        }
        else
        {
            rig.audioSuite->PreAnalyze (2, 128);
            result = rig.analyse (0, 128);
        }

        // io comes back as 0 and the host's -9 is returned unchanged.
        EXPECT_EQ (std::make_pair (-9, 0), result) << "the host's error, nothing processed";
        EXPECT_TRUE (rig.processor->blocks.empty()) << "the stale input never reaches the processor";

        // The render outputs must be silence: neither a copy of the stale 0.25 input nor its
        // processed inverse.
        for (int ch = 0; c.render && ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (0.0f, rig.window.outs.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

TEST (AudioSuiteProcessor, OutputSamplesThePassDoesNotComputeAreSilence)
{
    // The selection ends where the host stops delivering source audio; windows are read ahead
    // of it by the latency.
    struct Case
    {
        const char* what;
        int latency;
        int window;
        std::int64_t selectionEnd;
        std::vector<std::int64_t> windowsAt;
        // A count below the window size means the host stopped delivering inside that window.
        std::vector<int> computed;      // samples computed in each window
    };

    // With latency 100, window 256 and end 512, the window at 256 reads from 356, and only 512 −
    // 356 = 156 samples exist. With end 600, the window at 256 gets 600 − 356 = 244 samples. The
    // window at 512 asks for 88 samples from 612, past the end, so it computes 0.
    const Case cases[] =
    {
        { "no latency",                              0,   256, 512, { 0, 256 }, { 256, 256 } },
        { "the last latency samples of a selection", 100, 256, 512, { 0, 256 }, { 256, 156 } },
        { "a window past what is left",              100, 256, 600, { 0, 256, 512 }, { 256, 244, 0 } },
        { "a selection shorter than the latency",    300, 128, 128, { 0 }, { 0 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioSuiteRig rig (2, c.latency, c.window);
        rig.processor->invertOnRender = true;
        rig.host.selectionEnd = c.selectionEnd;
        rig.audioSuite->PreRender (2, 2, c.window);

        for (size_t w = 0; w < c.windowsAt.size(); ++w)
        {
            SCOPED_TRACE ("window at " + std::to_string (c.windowsAt[w]));
            // The host asks for no more than the selection has left at the window's own location:
            // min(256, 600 − 512) = 88 for the last window of the third case.
            const int size = (int) std::min<std::int64_t> (c.window, c.selectionEnd - c.windowsAt[w]);

            // The marker fill shows any output sample the pass leaves untouched instead of
            // clearing.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (rig.window.outs.getWritePointer (ch), AudioSuiteWindow::marker, c.window);

            EXPECT_EQ (std::make_pair (0, c.computed[w]), rig.render (c.windowsAt[w], size));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                {
                    // Computed samples are the negated source at location + latency + i.
                    // Everything after them in the window must be 0.
                    const float expected = i < c.computed[w]
                                         ? -FakeAudioSuiteHost::sourceSample (ch, c.windowsAt[w] + c.latency + i)
                                         : 0.0f;
                    ASSERT_EQ (expected, rig.window.outs.getSample (ch, i)) << "channel " << ch << ", sample " << i;
                }
        }
    }
}

TEST (AudioSuiteProcessor, PassesReachTheProductHooksInTheirModes)
{
    AudioSuiteRig rig (2, 0, 128);
    rig.processor->invertOnRender = true;

    EXPECT_EQ (0, rig.audioSuite->PreAnalyze (2, 128));
    // PreAnalyze sets the analysis mode (101) before any audio and marks the processor active.
    EXPECT_EQ (101, rig.processor->processingMode.load());
    EXPECT_TRUE (rig.processor->audioSuiteActive);
    rig.analyse (0, 128);
    EXPECT_EQ (0, rig.audioSuite->PostAnalyze());
    // PostAnalyze does not reset the mode.
    EXPECT_EQ (101, rig.processor->processingMode.load()) << "the mode stays until the next prepare";

    EXPECT_EQ (0, rig.audioSuite->PreRender (2, 2, 128));
    // PreRender switches the mode to render (102).
    EXPECT_EQ (102, rig.processor->processingMode.load());
    rig.render (500, 128);
    EXPECT_EQ (0, rig.audioSuite->PostRender());

    // "active" is logged only once although both passes prepare. Each pass then logs its own start
    // and finish.
    EXPECT_EQ (juce::StringArray ({ "active", "analysis starting", "analysis finished",
                                    "render starting", "render finished" }),
               rig.processor->events) << "the active flag changes once";

    // With latency 0 there is no pre-roll, so each pass yields exactly one block, with hook and
    // mode matching its pass.
    ASSERT_EQ (2u, rig.processor->blocks.size());
    EXPECT_EQ (101, rig.processor->blocks[0].hook);
    EXPECT_EQ (101, rig.processor->blocks[0].mode);
    EXPECT_EQ (102, rig.processor->blocks[1].hook);
    EXPECT_EQ (102, rig.processor->blocks[1].mode);

    // The render pass processes in the outputs: they hold the processed window, the inputs
    // the source as read.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
        {
            // The outputs hold the inverted window, while the inputs keep the source as read. This
            // shows the input was copied to the output before processing there.
            ASSERT_EQ (-FakeAudioSuiteHost::sourceSample (c, 500 + i), rig.window.outs.getSample (c, i));
            ASSERT_EQ (FakeAudioSuiteHost::sourceSample (c, 500 + i), rig.window.ins.getSample (c, i));
        }
}

TEST (AudioSuiteProcessor, OutputsAreCopiedFromInputsOnlyWhereBothExist)
{
    // Which buffer each channel of the processor's block is: "in", "out" (holding a copy of
    // the input), "silent out" (an output without input, cleared) or "silence" (neither).
    struct Case
    {
        const char* what;
        int numIns, numOuts;
        bool nullIn1, nullOut1;
        // One entry per block channel. The cases show the block has as many channels as the larger
        // of the input and output counts.
        std::vector<std::string> channels;
    };

    const Case cases[] =
    {
        { "stereo render",          2, 2, false, false, { "out", "out" } },
        { "analysis (no outputs)",  2, 0, false, false, { "in", "in" } },
        { "more outputs",           1, 2, false, false, { "out", "silent out" } },
        { "more inputs",            2, 1, false, false, { "out", "in" } },
        { "output 1 missing",       2, 2, false, true,  { "out", "in" } },
        { "input 1 missing",        2, 2, true,  false, { "out", "silent out" } },
        { "neither has channel 1",  2, 2, true,  true,  { "out", "silence" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor (2, 0);
        FakeAudioSuiteHost host;
        host.plugin = processor.get();
        auto audioSuite = makeAudioSuiteProcessor (host);
        AudioSuiteWindow window (c.numIns, c.numOuts, 64);
        // A null pointer at index 1 plays a host that gives no buffer for that channel.
        if (c.nullIn1)
            window.inPtrs[1] = nullptr;
        if (c.nullOut1)
            window.outPtrs[1] = nullptr;

        audioSuite->PreRender (c.numIns, c.numOuts, 64);
        std::int32_t io = 64;
        // An analysis-like call with no outputs passes a null output array together with a count
        // of 0.
        ASSERT_EQ (0, audioSuite->RenderAudio (window.inPtrs.data(), c.numIns,
                                               c.numOuts > 0 ? window.outPtrs.data() : nullptr, c.numOuts, &io));

        ASSERT_EQ (1u, processor->blocks.size());
        const auto& block = processor->blocks[0];
        ASSERT_EQ (c.channels.size(), block.channels.size());

        for (size_t i = 0; i < c.channels.size(); ++i)
        {
            const auto& kind = c.channels[i];
            // A host pointer exists only for indices below the matching count. Beyond that it is
            // taken as null for comparison.
            const float* in = (int) i < c.numIns ? window.inPtrs[i] : nullptr;
            const float* out = (int) i < c.numOuts ? window.outPtrs[i] : nullptr;

            if (kind == "in")
                EXPECT_EQ (in, block.channels[i]) << "channel " << i;
            else if (kind == "silence")
                EXPECT_TRUE (block.channels[i] != nullptr && block.channels[i] != in && block.channels[i] != out);
            else
                EXPECT_EQ (out, block.channels[i]) << "channel " << i;

            // "in" and "out" channels carry the source (outputs through the copy). "silent out"
            // and "silence" carry 0.
            const float expected = (kind == "in" || kind == "out") ? FakeAudioSuiteHost::sourceSample ((int) i, 0) : 0.0f;
            EXPECT_EQ (expected, block.firstSamples[i]) << "channel " << i;
        }
    }
}

TEST (AudioSuiteProcessor, WithoutAFrameworkProcessorEveryOperationButPreAnalyzeWarns)
{
    // A JUCE processor that is not of the framework's type: every override is empty or fixed.
    struct NotOurs : juce::AudioProcessor
    {
        const juce::String getName() const override                      { return "Not ours"; }
        void prepareToPlay (double, int) override                         {}
        void releaseResources() override                                  {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                      { return 0.0; }
        bool acceptsMidi() const override                                 { return false; }
        bool producesMidi() const override                                { return false; }
        juce::AudioProcessorEditor* createEditor() override               { return nullptr; }
        bool hasEditor() const override                                   { return false; }
        int getNumPrograms() override                                     { return 1; }
        int getCurrentProgram() override                                  { return 0; }
        void setCurrentProgram (int) override                             {}
        const juce::String getProgramName (int) override                  { return {}; }
        void changeProgramName (int, const juce::String&) override        {}
        void getStateInformation (juce::MemoryBlock&) override            {}
        void setStateInformation (const void*, int) override              {}
    };

    NotOurs notOurs;
    const char* const warning = "Warning: Could not instantiate AudioSuite processor.";

    for (int hostKind = 0; hostKind < 3; ++hostKind)
    {
        // The three kinds are: no plug-in, a plug-in that is a plain JUCE processor, and a
        // processor never given a host through Initialize.
        SCOPED_TRACE (hostKind == 0 ? "no plug-in instance" : hostKind == 1 ? "a plain JUCE processor" : "not initialised");
        FakeAudioSuiteHost host;
        host.plugin = hostKind == 1 ? &notOurs : nullptr;
        std::unique_ptr<TarvoAudiosuiteProcessor> audioSuite (TarvoAudiosuiteProcessor::Create());
        if (hostKind != 2)
            audioSuite->Initialize (&host);

        AudioSuiteWindow window (2, 2, 64);
        std::int32_t io = 64;
        LogCapture log;

        // PreAnalyze returns 0 and logs nothing even without a processor.
        EXPECT_EQ (0, audioSuite->PreAnalyze (2, 64));
        EXPECT_TRUE (log.lines().isEmpty()) << "PreAnalyze stays silent";

        // Each of the other five calls returns -20004 and logs the warning once, giving five
        // identical lines.
        EXPECT_EQ (-20004, audioSuite->AnalyzeAudio (window.inPtrs.data(), 2, &io));
        EXPECT_EQ (-20004, audioSuite->PostAnalyze());
        EXPECT_EQ (-20004, audioSuite->PreRender (2, 2, 64));
        EXPECT_EQ (-20004, audioSuite->RenderAudio (window.inPtrs.data(), 2, window.outPtrs.data(), 2, &io));
        EXPECT_EQ (-20004, audioSuite->PostRender());

        EXPECT_EQ (juce::StringArray ({ warning, warning, warning, warning, warning }), log.lines());
        // No call reads from the host, and the outputs keep the marker they were filled with.
        EXPECT_TRUE (host.reads.empty());
        EXPECT_EQ (AudioSuiteWindow::marker, window.outs.getSample (0, 0)) << "nothing was written";
    }
}
