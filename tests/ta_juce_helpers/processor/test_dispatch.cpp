// The processor base's dispatch operations: the menu opened from outside, the interface
// disabled and enabled, command tokens, the query, the parameter listing and the editor's
// window size (without an editor, and asked from another thread).
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A test product that records the command tokens it receives, with a chosen number of
    persistent parameters. */
struct RecordingProcessor : public TestProcessor
{
    int handleCommandTokens (const juce::StringArray& tokens) override
    {
        received.push_back (tokens);
        return 1;
    }
    int getNumPersistentParams() override   { return persistent < 0 ? TestProcessor::getNumPersistentParams() : persistent; }

    std::vector<juce::StringArray> received;
    int persistent = -1;
};

juce::String listingOf (TaJuceProcessorBase& p)
{
    juce::String text;
    int calls = 0;
    p.dumpParameterList ([&] (const char* bytes, size_t n) { text = juce::String::fromUTF8 (bytes, (int) n); ++calls; });
    EXPECT_EQ (calls, 1);
    return text;
}
} // namespace

TEST (Dispatch, MenuInterfaceFlagAndQuery)
{
    RecordingProcessor p;
    p.showBaseMenuFromDispatch();
    EXPECT_EQ (p.getParamRecord (TestParam::ShowBaseMenu).value, 1.0f);

    p.disableUiFromDispatch();
    EXPECT_TRUE (p.uiDisabled);
    p.enableUiFromDispatch();
    EXPECT_FALSE (p.uiDisabled);

    EXPECT_FALSE (p.getDispatchFlag());
    p.setDispatchFlag();
    EXPECT_TRUE (p.getDispatchFlag());

    int answer = -1;
    p.answerDispatchQuery ([&] (int a) { answer = a; });
    EXPECT_EQ (answer, 0);
    p.answerDispatchQuery ({});   // no callback: nothing
}

TEST (Dispatch, CommandStringsSplitAtCommasOutsideQuotes)
{
    struct Case { const char* text; std::vector<const char*> tokens; };
    const Case cases[] = {
        { "open,\"name, with comma\",42",   { "open", "\"name, with comma\"", "42" } },
        { "a,,b",                           { "a", "", "b" } },
        { "single",                         { "single" } },
        { " spaced , kept ",                { " spaced ", " kept " } },
        { "\"unterminated, quote",          { "\"unterminated, quote" } },
        { "",                               {} },
    };
    for (auto& c : cases)
    {
        RecordingProcessor p;
        p.handleCommandString (c.text);
        ASSERT_EQ (p.received.size(), 1u) << c.text;
        juce::StringArray expected;
        for (auto* t : c.tokens)
            expected.add (t);
        EXPECT_EQ (p.received[0], expected) << c.text;
    }
}

TEST (Dispatch, ParameterListingOfTheTestProduct)
{
    RecordingProcessor p;
    const auto text = listingOf (p);
    // Host parameters carry the IDs they are registered with, persistent ones their index.
    EXPECT_TRUE (text.startsWith ("ParameterID | Parameter Name: Display Value \n  Normal Parameters \n"
                                  + p.getParamIdString (0) + " | " + p.getParameterName (0) + ": " + p.getParameterText (0) + "\n")) << text;
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    lines.removeEmptyStrings (false);
    // Header (2), ten host parameters, the persistent heading, nine persistent parameters.
    ASSERT_EQ (lines.size(), 2 + TestParam::numHost + 1 + TestParam::numPersistent);
    EXPECT_EQ (lines[2 + TestParam::numHost], "Persistent Parameters: ");
    EXPECT_TRUE (lines[3 + TestParam::numHost].startsWith ("9000 | "));
    EXPECT_TRUE (lines.strings.getLast().startsWith ("9008 | "));

    p.persistent = 0;
    EXPECT_TRUE (listingOf (p).endsWith ("\nPersistent Parameters: \n"));
}

TEST (Dispatch, WindowSizeWithoutAnEditorChangesNothingFromAnyThread)
{
    RecordingProcessor p;
    p.setEditorWindowSize ({ 640, 480 }, false);
    std::thread other ([&] { p.setEditorWindowSize ({ 800, 600 }, true); });
    other.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the posted call finds no editor
    EXPECT_EQ (p.getActiveEditor(), nullptr);

    // A call posted from another thread for a processor that has gone meanwhile does nothing.
    auto gone = std::make_unique<RecordingProcessor>();
    std::thread poster ([&] { gone->setEditorWindowSize ({ 1, 1 }, false); });
    poster.join();
    gone.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (Dispatch, ResetCpuLoadHistogramClearsEveryBucket)
{
    RecordingProcessor p;
    int buckets[201] {};
    p.resetCpuLoadHistogram();
    p.getCpuLoadHistogram (buckets);
    for (int b : buckets)
        EXPECT_EQ (b, 0);
}
