// Align, Cancel, Undo and a new sample rate arriving while a group captures or calculates: each
// changes only the state of its own group, and what the user set survives.
#include "velidor/support/VelidorTestSupport.h"
#include "support/AlignmentRig.h"
#include "support/ProcessLogLines.h"
#include "support/ScratchSettings.h"
#include "support/TaLogCapture.h"

using namespace VelidorParam;
using tatest::AlignmentRig;
using State = VelidorAlignmentCoordinator::GroupState;

static std::ostream& operator<< (std::ostream& os, VelidorAlignmentCoordinator::GroupState s)
{
    return os << (s == State::idle ? "idle" : s == State::capturing ? "capturing" : "calculating");
}

namespace
{
void assignGroup (VelidorProcessor& p, int group)
{
    p.setParameterValue (MyGroupID, ta::encodeParamChoice (group), false);
}

void clickAlign (VelidorProcessor& p)   { p.setParameterValue (CalculateAlignment, 1.0f, false); }
void clickCancel (VelidorProcessor& p)  { p.setParameterValue (CancelAlignment, 1.0f, false); }

VelidorAlignmentCoordinator& coordinator() { return VelidorProcessor::coordinator(); }

/** The worker has ended and its end has been handled by the timer. */
bool calculationOver()
{
    auto* first = VelidorProcessor::getFirstRegisteredInstance();
    return ! coordinator().isCalculating() && first != nullptr && ! first->isCalculationStarted();
}

/** What the Align button of an instance shows: "Align" (idle), "Waiting..." or a count of
    seconds (capturing), "Calculating...". */
enum class Button { align, capturing, calculating };

Button buttonOf (const VelidorProcessor& p)
{
    if (p.getCalculating() != 0)
        return Button::calculating;
    if (p.getParamRecord (CalculateAlignment).value != 0.0f)
        return Button::capturing;
    return Button::align;
}

std::ostream& operator<< (std::ostream& os, Button b)
{
    return os << (b == Button::align ? "Align" : b == Button::capturing ? "capturing" : "Calculating...");
}

/** Every instance of the rig in `group` is armed and capturing anew: not complete, not
    calculating, its button counting. */
void expectCapturingAnew (AlignmentRig& rig, int group)
{
    EXPECT_EQ (coordinator().getGroupState (group), State::capturing);
    for (size_t i = 0; i < rig.processors.size(); ++i)
    {
        auto& p = rig[i];
        if (p.getGroupNumber() != group)
            continue;
        SCOPED_TRACE ("instance " + juce::String ((int) i));
        EXPECT_TRUE (p.isCaptureArmed());
        EXPECT_FALSE (p.isCaptureComplete());
        EXPECT_EQ (p.getCalculating(), 0);
        EXPECT_EQ (buttonOf (p), Button::capturing);
    }
}

/** Runs the group's new capture to its calculation: the calculation starts only once every
    instance of the group holds its full five seconds. Then runs to the results. */
void expectFullCaptureThenResults (AlignmentRig& rig, size_t first, size_t last)
{
    const int fiveSeconds = (int) rig.sampleRate * 5;
    ASSERT_TRUE (rig.runUntil ([&] { return rig[first].getCalculating() != 0 || rig.allSettled(); }, 4000));
    for (size_t i = first; i <= last; ++i)
        EXPECT_EQ (rig[i].getCapture().getCapturedSamples(), fiveSeconds) << "instance " << i;

    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 40000));
}
} // namespace

//==============================================================================
// A second Align in the group whose calculation runs (the editor's Align again, or an Undo that
// sets `CalculateAlignment` back) starts a new capture of the group: the running calculation's
// results are stale and dropped, its end resets nothing of the new capture, and the next
// calculation waits for the new capture's full five seconds.
struct AlignAgainCase
{
    const char* name;
    bool throughUndo;   // the processor's undo of the step that ended the capture
};

void PrintTo (const AlignAgainCase& c, std::ostream* os) { *os << c.name; }

/** The threshold is a persistent parameter: the settings store starts and ends empty. */
class AlignAgainWhileCalculating : public tatest::ScratchSettingsTest, public ::testing::WithParamInterface<AlignAgainCase> {};

TEST_P (AlignAgainWhileCalculating, StartsAFullNewCaptureOfTheGroup)
{
    AlignmentRig rig;
    assignGroup (rig.add ({ { 0 } }), 0);     // the reference
    assignGroup (rig.add ({ { 80 } }), 0);
    auto& a = rig[0];

    a.beginNewTransaction ("Align Button");
    clickAlign (a);
    for (int i = 0; i < 40; ++i)
        rig.cycle();

    // The user moves the threshold while the capture runs: the end of the capture then
    // becomes a step of that transaction.
    const float threshold = a.getParamRecord (CorrThreshold).value;
    a.beginNewTransaction ("Threshold");
    a.setParameterValue (CorrThreshold, threshold - 0.05f, false);

    ASSERT_TRUE (rig.runUntil ([&] { return a.getCalculating() != 0; }, 4000));
    ASSERT_EQ (coordinator().getGroupState (0), State::calculating);

    // The microphones move before the next capture.
    rig.feeds[1][0].offset = 200;

    if (GetParam().throughUndo)
    {
        a.setParameterValue (Undo, 1.0f, false);
        EXPECT_EQ (a.getParamRecord (CorrThreshold).value, threshold);
    }
    else
    {
        clickAlign (a);
    }

    expectCapturingAnew (rig, 0);

    // The host stops for a while, with the new capture partly done: the running calculation
    // ends meanwhile and its results are dropped.
    for (int i = 0; i < 40; ++i)
        rig.cycle();
    rig.head.playing = false;
    ASSERT_TRUE (rig.runUntil (calculationOver, 40000));
    for (int i = 0; i < 10; ++i)
        rig.cycle();

    expectCapturingAnew (rig, 0);
    EXPECT_LT (a.getCapturedSamples(), (int) rig.sampleRate * 5);
    EXPECT_EQ (rig.delayOf (0, 0), 0);
    EXPECT_EQ (rig.delayOf (1, 0), 0);

    rig.head.playing = true;
    expectFullCaptureThenResults (rig, 0, 1);
    EXPECT_EQ (rig.delayOf (0, 0), 200);
    EXPECT_EQ (rig.delayOf (1, 0), 0);
}

INSTANTIATE_TEST_SUITE_P (GroupAlignment, AlignAgainWhileCalculating, ::testing::Values (
    AlignAgainCase { "AlignPressedAgain", false },
    AlignAgainCase { "UndoOfTheCaptureEnd", true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Cancel in one group leaves another group's running calculation alone: its instances still
// show "Calculating..." and its results arrive. (So do the cancels that a new instance, a group
// change and a departing instance make in their own groups.)
TEST (GroupAlignment, CancelInOneGroupLeavesAnotherGroupCalculating)
{
    AlignmentRig rig;
    assignGroup (rig.add ({ { 0 } }), 0);
    assignGroup (rig.add ({ { 70 } }), 0);
    assignGroup (rig.add ({ { 0 } }), 1);
    assignGroup (rig.add ({ { 0 } }), 2);

    clickAlign (rig[0]);
    ASSERT_TRUE (rig.runUntil ([&] { return rig[0].getCalculating() != 0; }, 4000));

    auto expectGroup0StillCalculating = [&] (const char* after)
    {
        SCOPED_TRACE (after);
        EXPECT_EQ (coordinator().getGroupState (0), State::calculating);
        for (size_t i : { (size_t) 0, (size_t) 1 })
            EXPECT_EQ (buttonOf (rig[i]), Button::calculating) << "instance " << i;
        for (size_t i = 2; i < rig.processors.size(); ++i)
        {
            if (rig.processors[i] == nullptr)
                continue;
            EXPECT_TRUE (rig.alignmentIdle (i)) << "instance " << i;
        }
    };

    // The Align cancelled group 1 through its instances' Cancel; the button is let go and
    // pressed again there.
    ASSERT_NE (rig[2].getParamRecord (CancelAlignment).value, 0.0f);
    rig[2].setParameterValue (CancelAlignment, 0.0f, false);
    clickCancel (rig[2]);
    EXPECT_EQ (coordinator().getGroupState (1), State::idle);
    expectGroup0StillCalculating ("Cancel in group 1");

    // A track is added to group 1 (its Cancel is off) and cancels there.
    assignGroup (rig.add ({ { 0 } }), 1);
    expectGroup0StillCalculating ("a new instance");
    clickCancel (rig[4]);
    expectGroup0StillCalculating ("Cancel in group 1 by the new instance");

    assignGroup (rig[3], 1);
    expectGroup0StillCalculating ("a move from group 2 to group 1");

    rig.processors[4].reset();
    expectGroup0StillCalculating ("an instance of group 1 removed");

    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 40000));
    EXPECT_EQ (rig.delayOf (0, 0), 70);
    EXPECT_EQ (rig.delayOf (1, 0), 0);
    EXPECT_EQ (rig.delayOf (2, 0), 0);
}

// Cancel from any instance of a capturing group returns every instance of it to idle, also when
// the instance that cancels comes before the others in the registry.
TEST (GroupAlignment, CancelFromAnyInstanceOfACapturingGroupLeavesItIdle)
{
    for (size_t canceller : { (size_t) 0, (size_t) 1, (size_t) 2 })
    {
        SCOPED_TRACE ("cancelled by instance " + juce::String ((int) canceller));
        AlignmentRig rig;
        for (int offset : { 0, 40, 90 })
            assignGroup (rig.add ({ { offset } }), 0);

        clickAlign (rig[0]);
        for (int i = 0; i < 20; ++i)
            rig.cycle();
        ASSERT_GT (rig[0].getCapturedSamples(), 0);

        clickCancel (rig[canceller]);
        EXPECT_EQ (coordinator().getGroupState (0), State::idle);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE (rig.alignmentIdle (i)) << "instance " << i;

        // Nothing is calculated afterwards.
        for (int i = 0; i < 200; ++i)
            rig.cycle();
        EXPECT_FALSE (coordinator().isCalculating());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (rig.delayOf (i, 0), 0);
    }
}

//==============================================================================
// The host prepares one instance of a capturing group at a new sample rate: the capture of that
// group ends as a Cancel ends it. Nothing is calculated from the emptied buffer, and the delays
// and polarities that the user set stay as they are.
struct NewRateCase
{
    const char* name;
    size_t preparedInstance;   // 0 is the group's reference
    double newRate;
    int capturedBlocks;        // blocks captured before the new rate
};

void PrintTo (const NewRateCase& c, std::ostream* os) { *os << c.name; }

class NewSampleRateDuringACapture : public ::testing::TestWithParam<NewRateCase> {};

TEST_P (NewSampleRateDuringACapture, CancelsTheGroupsCaptureAndKeepsTheUsersSettings)
{
    const auto& param = GetParam();
    AlignmentRig rig;
    assignGroup (rig.add ({ { 0 } }), 0);
    assignGroup (rig.add ({ { 0 }, { 120 } }), 0);
    assignGroup (rig.add ({ { 0 } }), 1);

    // Set by the user before the Align.
    rig[0].setParameterValue (DelayAmountL, 300.0f / 240000.0f, false);
    rig[1].setParameterValue (PolarityL, 1.0f, false);
    rig[1].setParameterValue (DelayAmountR, 45.0f / 240000.0f, false);
    rig[2].setParameterValue (PolarityL, 1.0f, false);

    clickAlign (rig[0]);
    for (int i = 0; i < param.capturedBlocks; ++i)
        rig.cycle();
    ASSERT_GT (rig[0].getCapturedSamples(), 0);

    auto& prepared = rig[param.preparedInstance];
    prepared.setRateAndBufferSizeDetails (param.newRate, rig.blockSize);
    prepared.prepareToPlay (param.newRate, rig.blockSize);

    EXPECT_EQ (prepared.getCapture().getBufferLength(), (int) param.newRate * 5);
    EXPECT_EQ (coordinator().getGroupState (0), State::idle);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (rig.alignmentIdle (i)) << "instance " << i;
        EXPECT_EQ (buttonOf (rig[i]), Button::align) << "instance " << i;
    }

    // Long enough for a capture of five seconds at either rate and its calculation.
    for (int i = 0; i < 1000; ++i)
        rig.cycle();
    ASSERT_TRUE (rig.runUntil (calculationOver, 40000));

    EXPECT_EQ (rig.delayOf (0, 0), 300);
    EXPECT_FALSE (rig.invertedOf (0, 0));
    EXPECT_EQ (rig.delayOf (1, 0), 0);
    EXPECT_TRUE (rig.invertedOf (1, 0));
    EXPECT_EQ (rig.delayOf (1, 1), 45);
    EXPECT_TRUE (rig.invertedOf (2, 0));
    EXPECT_TRUE (VelidorProcessor::getUncorrelatedTracks().isEmpty());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE (rig[i].getShowNoCorrelationReport()) << "instance " << i;

    // The group aligns again at the new rate.
    for (size_t i = 0; i < 3; ++i)
        if (&rig[i] != &prepared)
        {
            rig[i].setRateAndBufferSizeDetails (param.newRate, rig.blockSize);
            rig[i].prepareToPlay (param.newRate, rig.blockSize);
        }
    clickAlign (rig[0]);
    expectCapturingAnew (rig, 0);
    clickCancel (rig[0]);
}

INSTANTIATE_TEST_SUITE_P (GroupAlignment, NewSampleRateDuringACapture, ::testing::Values (
    NewRateCase { "LowerRateForTheReference", 0, 4000.0, 100 },
    NewRateCase { "LowerRateForAnotherInstance", 1, 4000.0, 100 },
    NewRateCase { "HigherRateForTheReference", 0, 16000.0, 40 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A new rate while the group's capture is complete and waits for the timer to calculate it:
// the capture in the buffer is gone, so the group returns to idle instead of waiting for ever.
TEST (GroupAlignment, NewSampleRateBeforeACompleteCaptureIsCalculated)
{
    AlignmentRig rig;
    assignGroup (rig.add ({ { 0 } }), 0);
    assignGroup (rig.add ({ { 60 } }), 0);
    rig[1].setParameterValue (PolarityL, 1.0f, false);

    // Five seconds of blocks without timer ticks: the audio threads only flag the full buffers.
    clickAlign (rig[0]);
    const int fiveSeconds = (int) rig.sampleRate * 5;
    for (int i = 0; i < fiveSeconds / rig.blockSize + 1; ++i)
    {
        rig.samplesSinceTick = -fiveSeconds;
        rig.cycle();
    }

    // The second instance's tick ends the group's capture; the first one's would calculate it.
    rig[1].timerCallback();
    ASSERT_TRUE (rig[0].isCaptureComplete() && rig[1].isCaptureComplete());
    ASSERT_FALSE (coordinator().isCalculationStarted());

    rig[1].setRateAndBufferSizeDetails (16000.0, rig.blockSize);
    rig[1].prepareToPlay (16000.0, rig.blockSize);

    EXPECT_EQ (coordinator().getGroupState (0), State::idle);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE (rig.alignmentIdle (i)) << "instance " << i;

    for (int i = 0; i < 200; ++i)
        rig.cycle();
    EXPECT_FALSE (coordinator().isCalculationStarted());
    EXPECT_EQ (coordinator().getGroupState (0), State::idle);
    EXPECT_TRUE (rig.invertedOf (1, 0));
}

//==============================================================================
// Align pressed a second time ends the group's capture early (a double-click, or two clicks a
// moment apart). When the reference holds less than one correlation window (3072 samples),
// nothing can be correlated: the early end acts as a Cancel, the group keeps its delays, its
// polarities and its report, and the log says why. With a window or more it is calculated.
struct EarlyEndCase
{
    const char* name;
    bool hostPlays;     // between the two clicks
    int blocks;         // host cycles between the two clicks (256 samples each at 8 kHz)
    bool calculated;
};

void PrintTo (const EarlyEndCase& c, std::ostream* os) { *os << c.name; }

class AlignPressedAgainDuringTheCapture : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P (AlignPressedAgainDuringTheCapture, CalculatesOnlyWithAtLeastOneCorrelationWindow)
{
    const auto& param = GetParam();
    AlignmentRig rig;
    assignGroup (rig.add ({ { 0 } }), 0);                           // the reference
    assignGroup (rig.add ({ { 120, -1.0f }, { 0, 1.0f, 77u } }), 0); // left inverted; right hears something else
    auto& a = rig[0];
    auto& b = rig[1];

    // A full alignment first: its delays, polarities and report are what the group has.
    clickAlign (a);
    ASSERT_TRUE (rig.runUntil ([&] { return a.getCalculating() != 0; }, 4000));
    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 40000));
    ASSERT_EQ (rig.delayOf (0, 0), 120);
    ASSERT_TRUE (rig.invertedOf (1, 0));
    const juce::StringArray reported { b.getTrackName() + "[R]" };
    ASSERT_EQ (VelidorProcessor::getUncorrelatedTracks(), reported);
    ASSERT_TRUE (a.getShowNoCorrelationReport() && b.getShowNoCorrelationReport());

    // The microphone moves; then Align, and Align again.
    rig.feeds[1][0].offset = 300;
    tatest::LogCapture log;   // (the instances have made the process log the current one)
    rig.head.playing = param.hostPlays;
    clickAlign (a);
    for (int i = 0; i < param.blocks; ++i)
        rig.cycle();
    a.setParameterValue (CalculateAlignment, 0.0f, false);
    rig.head.playing = true;

    ASSERT_TRUE (rig.runUntil ([&] { return coordinator().getGroupState (0) == State::idle && calculationOver(); }, 40000));
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (rig.alignmentIdle (i)) << "instance " << i;
        EXPECT_EQ (buttonOf (rig[i]), Button::align) << "instance " << i;
        EXPECT_TRUE (rig[i].getShowNoCorrelationReport()) << "instance " << i;
    }
    EXPECT_EQ (VelidorProcessor::getUncorrelatedTracks(), reported)
        << VelidorProcessor::getUncorrelatedTracks().joinIntoString (", ");
    EXPECT_FALSE (rig.invertedOf (0, 0));
    EXPECT_TRUE (rig.invertedOf (1, 0));
    EXPECT_EQ (rig.delayOf (1, 0), 0);
    EXPECT_EQ (rig.delayOf (1, 1), 0);

    if (param.calculated)
    {
        EXPECT_EQ (rig.delayOf (0, 0), 300);
        EXPECT_TRUE (log.problems().isEmpty()) << log.all();
    }
    else
    {
        EXPECT_EQ (rig.delayOf (0, 0), 120);
        const auto problems = log.problems();
        ASSERT_EQ (problems.size(), 1) << log.all();
        EXPECT_TRUE (problems[0].startsWith ("WARNING:")) << problems[0];
        EXPECT_TRUE (problems[0].contains ("Group A")) << problems[0];
        EXPECT_TRUE (problems[0].contains (juce::String (param.hostPlays ? param.blocks * rig.blockSize : 0) + " samples"))
            << problems[0];
    }
}

INSTANTIATE_TEST_SUITE_P (GroupAlignment, AlignPressedAgainDuringTheCapture, ::testing::Values (
    EarlyEndCase { "DoubleClickWithTheHostStopped", false, 0, false },
    EarlyEndCase { "ASecondApartWithTheHostStopped", false, 32, false },
    EarlyEndCase { "LessThanAWindowPlayed", true, 11, false },
    EarlyEndCase { "OneWindowPlayed", true, 12, true },
    EarlyEndCase { "ASecondPlayed", true, 32, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// The log line that says why a capture was cancelled names the group as the user or the
// session named it, with its control characters escaped: the line stays one line of the
// process-wide log's file.
TEST (GroupAlignment, AGroupNameWithControlCharactersStaysOneLineOfTheProcessLog)
{
    struct Case { const char* what; const char* name; const char* shown; };
    const Case cases[] =
    {
        { "a line feed",                "Drums\nKit",                   "Drums\\nKit" },
        { "a forged second line",       "A\r\nERROR: forged",           "A\\r\\nERROR: forged" },
        { "a terminal escape sequence", "\x1b[31mRed",                  "\\x1b[31mRed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AlignmentRig rig;
        auto& a = rig.add ({ { 0 } });
        assignGroup (a, 1);
        a.renameGroup (c.name);

        // Align pressed twice with the host stopped: nothing recorded, the capture is cancelled.
        const tatest::ProcessLogLines log;
        clickAlign (a);
        rig.cycle();
        a.setParameterValue (CalculateAlignment, 0.0f, false);
        ASSERT_TRUE (rig.runUntil ([&] { return coordinator().getGroupState (1) == State::idle && calculationOver(); }, 4000));

        const auto lines = log.lines();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("|");
        EXPECT_TRUE (lines[0].startsWith ("WARNING: the capture of " + juce::String (c.shown) + " ended with "))
            << lines[0];
        EXPECT_EQ (tatest::ProcessLogLines::firstControlCharacter (lines[0]), -1) << lines[0];
        VelidorProcessor::setGroupNameByIndex (1, {});
    }
}

// The reference is never reported as without correlation with itself, not even when it is
// silent and nothing else correlates with it.
TEST (GroupAlignment, TheReferenceIsNeverReportedAgainstItself)
{
    struct Case { const char* name; std::vector<std::vector<tatest::ChannelFeed>> feeds; int referenceChannel;
                  std::vector<juce::String> reported; };
    const Case cases[] = {
        { "silent mono reference", { { { 0, 1.0f, 0u, true } }, { { 0 } } }, 0, { "Audio 2" } },
        { "silent right channel as the reference", { { { 0 }, { 0, 1.0f, 0u, true } }, { { 40 } } }, 1,
          { "Audio 1[L]", "Audio 2" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AlignmentRig rig;
        for (auto& feeds : c.feeds)
            assignGroup (rig.add (feeds), 0);
        for (size_t i = 0; i < rig.processors.size(); ++i)
            rig[i].setTrackName ("Audio " + juce::String ((int) i + 1));
        ASSERT_TRUE (VelidorProcessor::setGroupReference (&rig[0], c.referenceChannel) || c.referenceChannel == 0);
        rig[0].setParameterValue (c.referenceChannel == 0 ? DelayAmountL : DelayAmountR, 50.0f / 240000.0f, false);

        clickAlign (rig[0]);
        ASSERT_TRUE (rig.runUntil ([&] { return rig[0].getCalculating() != 0; }, 4000));
        ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 40000));

        juce::StringArray expected;
        for (auto& name : c.reported)
            expected.add (name);
        EXPECT_EQ (VelidorProcessor::getUncorrelatedTracks(), expected)
            << VelidorProcessor::getUncorrelatedTracks().joinIntoString (", ");
        EXPECT_EQ (rig.delayOf (0, c.referenceChannel), 0);
        EXPECT_FALSE (rig.invertedOf (0, c.referenceChannel));
    }
}
