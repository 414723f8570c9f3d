// The product's AAX description, recorded by fake descriptors: its package, its one effect,
// exactly the mono and the stereo configuration with their property maps, the procedures,
// and what a refused stem format leaves behind.
#include "support/FakeAaxDescriptor.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/aax/TaAaxDescriptorBuilder.h"
#include "ta_juce_helpers/processor/aax/TaAaxStemFormats.h"

#include <gtest/gtest.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace tatest;
using Stem = TaAaxStemFormats;

namespace
{
void guiFactory() {}
void parametersFactory() {}
void hostProcessorFactory() {}
void processProcedure() {}

TaAaxProcedures fakeProcedures()
{
    TaAaxProcedures p;
    p.guiFactory = &guiFactory;
    p.effectParametersFactory = &parametersFactory;
    p.hostProcessorFactory = &hostProcessorFactory;
    p.processProcedure = &processProcedure;
    return p;
}

constexpr std::int32_t code (const char (&c)[5])
{
    return (std::int32_t) (((std::uint32_t) (unsigned char) c[0] << 24) | ((std::uint32_t) (unsigned char) c[1] << 16)
                           | ((std::uint32_t) (unsigned char) c[2] << 8) | (std::uint32_t) (unsigned char) c[3]);
}

/** The property map of this product's configuration with a stem format on both sides. */
PropertyList velidorProperties (std::int32_t stem, const char (&nativeId)[5], const char (&audioSuiteId)[5])
{
    return { { 11, code ("TRVK") }, { 12, code ("TVPX") }, { 60, 1 }, { 115, 1 }, { 110, 0 },
             { 51, stem }, { 52, stem }, { 352, 1 }, { 13, code (nativeId) }, { 14, code (audioSuiteId) },
             { 304, 1 } };
}

juce::String describe (const PropertyList& list)
{
    juce::String s;
    for (auto& [id, value] : list)
        s << id << "=" << value << " ";
    return s;
}

struct ProcessorDeleter
{
    void operator() (juce::AudioProcessor* p) const { delete p; }
};

/** Lines added to the process-wide log while it exists. */
class ProcessWideLogReader
{
public:
    ProcessWideLogReader() : m_keepAlive (createPluginFilter())
    {
        m_file = TaJuceProcessorBase::getProcessWideLogFile();
        m_start = m_file.getSize();
    }

    juce::StringArray newLines() const
    {
        juce::FileInputStream in (m_file);
        in.setPosition (m_start);
        return juce::StringArray::fromLines (in.readEntireStreamAsString().trimEnd());
    }

private:
    std::unique_ptr<juce::AudioProcessor, ProcessorDeleter> m_keepAlive;   // keeps the log open
    juce::File m_file;
    juce::int64 m_start = 0;
};
} // namespace

TEST (VelidorAaxDescription, DescribesExactlyTheMonoAndStereoConfigurations)
{
    const auto& info = getAaxProductInfo();
    FakeCollection collection;
    ASSERT_EQ (0, TaAaxDescriptorBuilder (info, fakeProcedures()).describeEffects (collection));

    EXPECT_EQ (juce::StringArray ({ "TARVO Audio" }), collection.manufacturerNames);
    EXPECT_EQ (juce::StringArray ({ "TARVO Velidor", "TARVO Velidor" }), collection.packageNames);
    EXPECT_EQ (std::vector<std::uint32_t> { 0x1000005u }, collection.packageVersions);
    ASSERT_EQ (1u, collection.effects.size());
    EXPECT_EQ (juce::String ("com.tarvoaudio.velidor"), collection.effects[0].first);

    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (juce::StringArray ({ "TARVO Velidor", "TARVO Velidor" }), effect.names);
    EXPECT_EQ (std::vector<std::uint32_t> { 0u }, effect.categories);
    EXPECT_TRUE (effect.meters.empty()) << "no parameter of the product is a meter";

    const std::vector<std::pair<int, TaAaxProcedure>> procedures =
    {
        { 1, &guiFactory },
        { 0, &parametersFactory },
        { 3, &hostProcessorFactory },
    };
    EXPECT_EQ (procedures, effect.procedures);

    ASSERT_EQ (2u, effect.components.size());
    const PropertyList expected[] =
    {
        velidorProperties (Stem::mono, "TN11", "TA11"),
        velidorProperties (Stem::stereo, "TN22", "TA22"),
    };

    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i == 0 ? "mono" : "stereo");
        const auto& c = *effect.components[i];
        EXPECT_EQ (juce::StringArray ({ "audio in 0", "audio out 1", "buffer length 2", "data in 3 size 4 buffered",
                                        "private 4 size 8", "private 5 size 4" }),
                   c.fields);
        EXPECT_EQ (expected[i], c.properties()) << describe (c.properties());
        ASSERT_EQ (1u, c.processProcs.size());
        EXPECT_EQ (&processProcedure, c.processProcs[0].first);
        EXPECT_EQ (c.maps.front().get(), c.processProcs[0].second);
        EXPECT_TRUE (c.auxOutputs.empty());
    }
}

TEST (VelidorAaxDescription, ARefusedStemFormatIsLoggedAndEndsThatConfiguration)
{
    struct Case
    {
        const char* error;
        std::int32_t refusedId, refusedValue;
        size_t stopped;                  // the configuration that stops
        size_t acceptedProperties;       // properties it keeps
    };

    const Case cases[] =
    {
        { "Error: Input stem format invalid",  51, Stem::stereo, 1, 5 },
        { "Error: Output stem format invalid", 52, Stem::mono,   0, 6 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        ProcessWideLogReader log;
        const auto id = c.refusedId;
        const auto value = c.refusedValue;
        FakeCollection collection ([id, value] (std::int32_t i, std::int32_t v) { return i == id && v == value; });

        TaAaxDescriptorBuilder (getAaxProductInfo(), fakeProcedures()).describeEffects (collection);

        EXPECT_TRUE (log.newLines().contains (c.error)) << log.newLines().joinIntoString ("\n");

        const auto& effect = *collection.effects.at (0).second;
        ASSERT_EQ (2u, effect.components.size()) << "both configurations are still offered";

        const auto& stopped = *effect.components[c.stopped];
        const auto full = velidorProperties (c.stopped == 0 ? Stem::mono : Stem::stereo, "TN00", "TA00");
        EXPECT_EQ (PropertyList (full.begin(), full.begin() + (long) c.acceptedProperties), stopped.properties())
            << "no further properties: " << describe (stopped.properties());
        EXPECT_TRUE (stopped.processProcs.empty());

        const auto& other = *effect.components[1 - c.stopped];
        EXPECT_EQ (11u, other.properties().size());
        EXPECT_EQ (1u, other.processProcs.size());
    }
}

TEST (VelidorAaxDescription, TheFactoryMakesAProcessorForTheAskedWrapper)
{
    std::unique_ptr<juce::AudioProcessor, ProcessorDeleter> aax (
        getAaxProductInfo().createProcessor (juce::AudioProcessor::wrapperType_AAX));
    ASSERT_NE (nullptr, aax);
    EXPECT_EQ (juce::AudioProcessor::wrapperType_AAX, aax->wrapperType);
    EXPECT_NE (nullptr, dynamic_cast<TaJuceProcessorBase*> (aax.get())) << "the AudioSuite processor finds it";

    std::unique_ptr<juce::AudioProcessor, ProcessorDeleter> next (createPluginFilter());
    EXPECT_EQ (juce::AudioProcessor::wrapperType_Undefined, next->wrapperType) << "the type is reset afterwards";
}
