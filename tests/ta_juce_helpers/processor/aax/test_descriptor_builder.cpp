// The AAX descriptor builder recorded by fake descriptors: the configurations a product's
// processor accepts, the context fields and property maps of a component, the product
// switches, meters, side chain and further outputs, and refused stem formats.
#include "support/TaLogCapture.h"
#include "support/FakeAaxDescriptor.h"
#include "support/TestProcessor.h"
#include "ta_juce_helpers/processor/aax/TaAaxConstants.h"
#include "ta_juce_helpers/processor/aax/TaAaxDescriptorBuilder.h"
#include "ta_juce_helpers/processor/aax/TaAaxStemFormats.h"

#include <gtest/gtest.h>

#include <map>

using namespace tatest;
using Stem = TaAaxStemFormats;
using Set = juce::AudioChannelSet;
using TaAax::fourCharCode;

namespace
{
// Empty functions whose addresses let the tests check which procedure the builder registered
// where.
void guiFactory() {}
void parametersFactory() {}
void hostProcessorFactory() {}
void processProcedure() {}

TaAaxProcedures testProcedures()
{
    TaAaxProcedures p;
    p.guiFactory = &guiFactory;
    p.effectParametersFactory = &parametersFactory;
    p.hostProcessorFactory = &hostProcessorFactory;
    p.processProcedure = &processProcedure;
    return p;
}

// The wrapper type applies only to the next processor created. It is reset to undefined afterwards
// so that later processors are not marked with it.
juce::AudioProcessor* createTestProduct (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto* p = new TestProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

TaAaxProductInfo testProductInfo()
{
    TaAaxProductInfo info;
    info.manufacturerName = "Test Maker";
    info.packageName = "Test Package";
    info.effectName = "Test Effect";
    info.effectId = "org.example.test";
    info.packageVersion = 0x2000001;
    // fourCharCode packs four characters into one 32-bit value. The ids are compared as those
    // packed values.
    info.manufacturerId = fourCharCode ('T', 'M', 'K', 'R');
    info.productId = fourCharCode ('T', 'P', 'R', 'D');
    info.category = 4;
    info.createProcessor = &createTestProduct;
    return info;
}

/** A plain JUCE processor with a side chain, further outputs and meter parameters, which
    accepts a stereo main bus on both sides only. */
class WideProcessor : public juce::AudioProcessor
{
public:
    // The main buses are stereo, plus a mono side chain. The further outputs are mono, 5.1, 11
    // discrete channels, a stereo bus disabled by default, and one more stereo bus after it.
    WideProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", Set::stereo())
                                    .withInput ("Sidechain", Set::mono())
                                    .withOutput ("Main", Set::stereo())
                                    .withOutput ("Aux 1", Set::mono())
                                    .withOutput ("Aux 2", Set::create5point1())
                                    .withOutput ("Aux 3", Set::discreteChannels (11))
                                    .withOutput ("Aux 4", Set::stereo(), false)
                                    .withOutput ("Aux 5", Set::stereo()))
    {
        using Cat = juce::AudioProcessorParameter::Category;
        // Registers a 0..1 float parameter with the given category. Only the meter categories show
        // up among the effect's meters.
        auto add = [this] (const char* id, const char* name, Cat category)
        {
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, name,
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                         juce::AudioParameterFloatAttributes().withCategory (category)));
        };
        add ("gr", "Gain Reduction", Cat::compressorLimiterGainReductionMeter);
        add ("drive", "Drive", Cat::genericParameter);
        add ("out", "Output Level", Cat::outputMeter);
    }

    // Only a stereo main input with a stereo main output is accepted, so the builder makes one
    // component.
    bool isBusesLayoutSupported (const BusesLayout& l) const override
    {
        return l.getMainInputChannelSet() == Set::stereo() && l.getMainOutputChannelSet() == Set::stereo();
    }

    const juce::String getName() const override                      { return "Wide"; }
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

// Ignores the wrapper type it is given.
juce::AudioProcessor* createWide (juce::AudioProcessor::WrapperType)  { return new WideProcessor(); }

// The context fields every component records, in order. Meters and a side chain are appended after
// them.
const juce::StringArray standardFields { "audio in 0", "audio out 1", "buffer length 2", "data in 3 size 4 buffered",
                                         "private 4 size 8", "private 5 size 4" };

// Writes a property list as "id=value " pairs for failure messages.
juce::String describe (const PropertyList& list)
{
    juce::String s;
    for (auto& [id, value] : list)
        s << id << "=" << value << " ";
    return s;
}

// A layout of one input bus and one output bus, as the builder's createDescriptor expects for the
// main buses.
juce::AudioProcessor::BusesLayout mainLayout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

//==============================================================================
TEST (AaxDescriptorBuilder, DescribesTheAcceptedConfigurationsOfTheProduct)
{
    const auto info = testProductInfo();
    FakeCollection collection;
    // describeEffects returns 0 for a product that describes without error.
    EXPECT_EQ (0, TaAaxDescriptorBuilder (info, testProcedures()).describeEffects (collection));

    EXPECT_EQ (juce::StringArray ({ "Test Maker" }), collection.manufacturerNames);
    // The package and effect names are recorded twice each, while the version and category are
    // recorded once.
    EXPECT_EQ (juce::StringArray ({ "Test Package", "Test Package" }), collection.packageNames);
    EXPECT_EQ (std::vector<std::uint32_t> { 0x2000001u }, collection.packageVersions);
    ASSERT_EQ (1u, collection.effects.size());
    EXPECT_EQ (juce::String ("org.example.test"), collection.effects[0].first);

    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (juce::StringArray ({ "Test Effect", "Test Effect" }), effect.names);
    EXPECT_EQ (std::vector<std::uint32_t> { 4u }, effect.categories);
    EXPECT_TRUE (effect.meters.empty());

    const std::vector<std::pair<int, TaAaxProcedure>> procedures =
    {
        { 1, &guiFactory },
        { 0, &parametersFactory },
        { 3, &hostProcessorFactory },
    };
    // Each procedure is registered under its index, and the process procedure is absent from this
    // list. It is attached per component instead.
    EXPECT_EQ (procedures, effect.procedures);

    // The test product takes mono or stereo, the same on both sides: two components, in
    // the order of the offered stem formats.
    ASSERT_EQ (2u, effect.components.size());
    // Only the layouts the processor accepts lead to a component, so 'made' counts just the
    // mono/mono and stereo/stereo pairs.
    EXPECT_EQ (2u, effect.made.size()) << "a component only for an accepted layout";

    const std::pair<std::int32_t, const char*> expected[] = { { Stem::mono, "11" }, { Stem::stereo, "22" } };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& c = *effect.components[i];
        const auto [stem, chars] = expected[i];
        EXPECT_EQ (standardFields, c.fields);

        // The id characters are spliced into two four-character ids per component, e.g.
        // 'T','N','1','1' for mono.
        const auto ids = juce::String (chars);
        const PropertyList properties =
        {
            { 11, (std::int32_t) info.manufacturerId }, { 12, (std::int32_t) info.productId }, { 60, 1 },
            { 115, 1 }, { 110, 1 }, { 51, stem }, { 52, stem }, { 352, 1 },
            { 13, (std::int32_t) fourCharCode ('T', 'N', ids[0], ids[1]) },
            { 14, (std::int32_t) fourCharCode ('T', 'A', ids[0], ids[1]) },
            { 304, 1 },
        };
        EXPECT_EQ (properties, c.properties()) << describe (c.properties());

        ASSERT_EQ (1u, c.processProcs.size());
        EXPECT_EQ (&processProcedure, c.processProcs[0].first);
        // The process procedure is bound to the component's first property map.
        EXPECT_EQ (c.maps.front().get(), c.processProcs[0].second);
        EXPECT_TRUE (c.auxOutputs.empty());
    }
}

TEST (AaxDescriptorBuilder, ProceduresAreNullUntilTheBindingGivesThem)
{
    // The AudioSuite processor is not the host's kind of host-processor object: only the AAX
    // binding's own class, which owns one, can be the factory's product.
    const TaAaxProcedures defaults;
    // Defaults stay null, so a builder without a binding registers nothing for these slots.
    EXPECT_EQ (nullptr, defaults.hostProcessorFactory);
    EXPECT_EQ (nullptr, defaults.guiFactory);
    EXPECT_EQ (nullptr, defaults.effectParametersFactory);
    EXPECT_EQ (nullptr, defaults.processProcedure);
}

TEST (AaxDescriptorBuilder, ProductSwitchesDecideTheirProperties)
{
    struct Case { bool a, b, c, d; PropertyList switchProperties; };
    const Case cases[] =
    {
        { false, false, false, false, { { 115, 1 }, { 110, 1 } } },
        { true,  false, false, false, { { 103, 1 }, { 115, 1 }, { 110, 1 } } },
        { true,  true,  false, false, { { 103, 1 }, { 115, 1 }, { 110, 1 } } },
        { false, true,  false, false, { { 102, 1 }, { 115, 1 }, { 110, 1 } } },
        { false, false, true,  false, { { 115, 0 }, { 110, 1 } } },
        { false, false, false, true,  { { 115, 1 }, { 110, 0 } } },
    };

    auto processor = makeTestProcessor (2);

    for (auto& c : cases)
    {
        auto info = testProductInfo();
        info.switchA = c.a; info.switchB = c.b; info.switchC = c.c; info.switchD = c.d;
        // The empty predicate refuses nothing; the refusal test passes one that picks the id to
        // refuse.
        FakeComponentDescriptor component ({});
        ASSERT_TRUE (TaAaxDescriptorBuilder (info, testProcedures())
                         .createDescriptor (component, 0, mainLayout (Set::stereo(), Set::stereo()), *processor, 0));

        const auto props = component.properties();
        // The switch properties sit right after the first three properties and right before the
        // input stem (51). Setting both A and B gives only 103, so A takes precedence over B.
        ASSERT_GT (props.size(), 4 + c.switchProperties.size());
        const PropertyList between (props.begin() + 3, props.begin() + 3 + (long) c.switchProperties.size());
        EXPECT_EQ (c.switchProperties, between) << describe (props);
        EXPECT_EQ (51, props[3 + c.switchProperties.size()].first);
    }
}

TEST (AaxDescriptorBuilder, MetersSideChainAndFurtherOutputs)
{
    auto info = testProductInfo();
    info.createProcessor = &createWide;
    FakeEffectDescriptor effect ({});
    TaAaxDescriptorBuilder (info, testProcedures()).getPlugInDescription (effect);

    // Meter ids count up from 'Metr' in parameter order. "Drive" is generic, so it gets no id and
    // does not shift the count.
    const std::vector<std::pair<std::uint32_t, juce::String>> meters =
    {
        { fourCharCode ('M', 'e', 't', 'r'), "Gain Reduction" },
        { fourCharCode ('M', 'e', 't', 'r') + 1, "Output Level" },
    };
    EXPECT_EQ (meters, effect.meters);

    ASSERT_EQ (1u, effect.components.size()) << "stereo main buses only";
    const auto& c = *effect.components[0];

    auto fields = standardFields;
    fields.add ("meters 7 Metr Mets");
    fields.add ("side chain in 6");
    EXPECT_EQ (fields, c.fields);

    const auto props = c.properties();
    ASSERT_FALSE (props.empty());
    // A mono second input makes the component a side-chain one. Its property comes last, after
    // 304.
    EXPECT_EQ (Property (116, 1), props.back()) << "a mono second input is a side chain";
    EXPECT_EQ (Property (304, 1), props[props.size() - 2]);

    // Further outputs until the first bus without channels; a count without stem is skipped.
    const std::vector<std::pair<juce::String, std::int32_t>> aux = { { "Aux 1", Stem::mono }, { "Aux 2", Stem::s5_1 } };
    EXPECT_EQ (aux, c.auxOutputs);
}

TEST (AaxDescriptorBuilder, LayoutsWithoutStemFormatGetZeroIdCharacters)
{
    auto processor = makeTestProcessor (2);
    const auto info = testProductInfo();

    // A layout with no stem format (unknown or no bus) gives '0' for that side's id character,
    // while the stem is still recorded.
    struct Case { Set in, out; std::int32_t inStem, outStem; const char* native; const char* audioSuite; };
    const Case cases[] =
    {
        { Set::create5point1point2(), Set::stereo(),        Stem::unknown, Stem::stereo,  "TN02", "TA02" },
        { Set::stereo(),              Set::discreteChannels (3), Stem::stereo, Stem::unknown, "TN20", "TA20" },
        { Set::disabled(),            Set::mono(),          Stem::noBus,   Stem::mono,    "TN01", "TA01" },
    };

    for (auto& c : cases)
    {
        FakeComponentDescriptor component ({});
        TaAaxDescriptorBuilder (info, testProcedures()).createDescriptor (component, 0, mainLayout (c.in, c.out), *processor, 0);

        std::map<std::int32_t, std::int32_t> byId;
        for (auto& [id, value] : component.properties())
            byId[id] = value;
        EXPECT_EQ (c.inStem, byId[51]);
        EXPECT_EQ (c.outStem, byId[52]);
        EXPECT_EQ (juce::String (c.native), fourCharText ((std::uint32_t) byId[13]));
        EXPECT_EQ (juce::String (c.audioSuite), fourCharText ((std::uint32_t) byId[14]));
    }
}

TEST (AaxDescriptorBuilder, ARefusedStemFormatStopsTheComponent)
{
    struct Case { std::int32_t refusedId; const char* error; PropertyList accepted; };
    const Case cases[] =
    {
        { 51, "Error: Input stem format invalid",
          { { 11, 0 }, { 12, 0 }, { 60, 1 }, { 115, 1 }, { 110, 1 } } },
        { 52, "Error: Output stem format invalid",
          { { 11, 0 }, { 12, 0 }, { 60, 1 }, { 115, 1 }, { 110, 1 }, { 51, Stem::stereo } } },
    };

    auto processor = makeTestProcessor (2);
    auto info = testProductInfo();
    // Zero ids make the expected values of properties 11 and 12 simply 0.
    info.manufacturerId = 0;
    info.productId = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        const auto refused = c.refusedId;
        // The fake descriptor refuses only the chosen property id and accepts every other one.
        FakeComponentDescriptor component ([refused] (std::int32_t id, std::int32_t) { return id == refused; });
        LogCapture log;

        EXPECT_FALSE (TaAaxDescriptorBuilder (info, testProcedures())
                          .createDescriptor (component, 0, mainLayout (Set::stereo(), Set::stereo()), *processor, 0));

        // A refused stem logs exactly one error naming the side.
        EXPECT_EQ (juce::StringArray ({ c.error }), log.lines());
        // The refused property itself is not recorded, and nothing after it is. Refusing 52 keeps
        // 51, while refusing 51 stops right after the switch properties.
        EXPECT_EQ (c.accepted, component.properties()) << "no further properties: " << describe (component.properties());
        EXPECT_TRUE (component.processProcs.empty());
        // The fields are added before the properties, so they are complete even when a property is
        // refused.
        EXPECT_EQ (standardFields, component.fields);
    }
}

TEST (AaxDescriptorBuilder, AProductWithoutProcessorDescribesNoConfiguration)
{
    auto info = testProductInfo();
    // A factory that returns no processor.
    info.createProcessor = [] (juce::AudioProcessor::WrapperType) -> juce::AudioProcessor* { return nullptr; };
    FakeCollection collection;
    LogCapture log;

    TaAaxDescriptorBuilder (info, testProcedures()).describeEffects (collection);

    ASSERT_EQ (1u, collection.effects.size());
    // The effect is still added, but without components, and exactly one line starting with
    // "ERROR:" is logged.
    EXPECT_TRUE (collection.effects[0].second->components.empty());
    ASSERT_EQ (1, log.lines().size());
    EXPECT_TRUE (log.lines()[0].startsWith ("ERROR:"));
}
