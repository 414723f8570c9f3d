// The test product itself: what the framework's processor tests rely on.
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

using namespace TestParam;

TEST (TestProduct, DeclaresItsParametersAndRolesAndPassesAudio)
{
    auto p = tatest::makeTestProcessor (2);

    EXPECT_EQ (numHost, p->getNumHostParametersRegistered());
    EXPECT_EQ (juce::String ("LevelA"), p->getParamIdString (LevelA));
    EXPECT_EQ (LevelA, p->findParamIndexById ("LevelA"));
    EXPECT_EQ (0.6f, p->getParamRecord (Threshold).value.load());

    // Setting LevelA must store the value and run its change handler exactly once for that index.
    p->setParameterValue (LevelA, 0.25f, false);
    EXPECT_EQ (0.25f, p->value (LevelA));
    EXPECT_EQ (1, p->handlerCallsOf (LevelA));

    // Each sample is (i + c) / 128, so it differs by channel and position; for example channel 1,
    // sample 3 holds 4 / 128 = 0.03125, which makes any swapped or shifted channel fail the
    // compare.
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, (float) (i + c) / 128.0f);
    // The copy is taken before processing because processBlock must leave every sample exactly as
    // it came in.
    juce::AudioBuffer<float> expected (buffer);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (expected.getSample (c, i), buffer.getSample (c, i));
}

TEST (TestProduct, ProductStateRoundTrips)
{
    auto a = tatest::makeTestProcessor (2);
    a->label = "Kept";
    a->number = 7;
    juce::MemoryBlock chunk;
    // The chunk must carry label and number, so that a second instance restores both from it.
    a->getStateInformation (chunk);

    auto b = tatest::makeTestProcessor (2);
    b->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (juce::String ("Kept"), b->label);
    EXPECT_EQ (7, b->number);
}
