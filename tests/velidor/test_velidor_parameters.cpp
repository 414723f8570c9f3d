// The product's parameter table as hosts, presets and the framework see it.
#include "velidor/support/VelidorTestSupport.h"
#include "support/ScratchSettings.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

using namespace VelidorParam;
using tatest::makeProcessor;

namespace
{
constexpr int kContinuous = 0x7fffffff;

// Properties: U undoable, R reported on change, X excluded from presets, H sent to host, M meta.
struct Row
{
    int index;
    const char* id;
    const char* name;
    float defaultValue;
    int steps;
    const char* props;
    const char* textAtDefault;   // on a stereo instance
};

const Row expectedTable[] =
{
    { 0,    "Routing",                   "Channel Routing",                 0.099f, kContinuous, "XM",   "Stereo" },
    { 1,    "TimecodeFramerate",         "Timecode Frame Rate",             0.006f, kContinuous, "UXM",  "30 fps" },
    { 2,    "ParamMapVersion",           "Mapped Param Version",            0.001f, kContinuous, "XM",   "1" },
    { 3,    "Bypass",                    "Bypass",                          0.0f,   2,           "URH",  "Off" },
    { 4,    "BypassL",                   "Bypass Left",                     0.0f,   2,           "URH",  "Off" },
    { 5,    "BypassR",                   "Bypass Right",                    0.0f,   2,           "URH",  "Off" },
    { 6,    "DelayAmountL",              "Delay Slider 1",                  0.0f,   kContinuous, "URH",  "0" },
    { 7,    "DelayAmountR",              "Delay Slider 2",                  0.0f,   kContinuous, "URH",  "0" },
    { 8,    "PolarityL",                 "Channel 1 Polarity",              0.0f,   2,           "URH",  "Off" },
    { 9,    "PolarityR",                 "Channel 2 Polarity",              0.0f,   2,           "URH",  "Off" },
    { 9000, "RoutingDefault",            "Default Channel Routing",         0.1f,   kContinuous, "H",    nullptr },
    { 9001, "RoutingDefault_7_1",        "Default Channel Routing 7.1",     0.1f,   kContinuous, "H",    nullptr },
    { 9002, "RoutingDefault_7_1_2",      "Default Channel Routing 7.1.2",   0.1f,   kContinuous, "H",    nullptr },
    { 9003, "TimecodeFramerateDefault",  "Default Timecode Frame Rate",     0.006f, kContinuous, "H",    "30 fps" },
    { 9004, "PersistentParamMapVersion", "Mapped Persistent Param Version", 0.001f, kContinuous, "H",    "1" },
    { 9005, "ExportSupport",             "Export Support",                  0.0f,   kContinuous, "H",    "Off" },
    { 9006, "TimecodeSupport",           "Timecode Support",                0.0f,   kContinuous, "H",    "Detect" },
    { 9007, "AutomationOverride",        "override automation",             0.0f,   kContinuous, "RH",   "Off" },
    { 9008, "CorrThreshold",             "Correlation Threshold",           0.6f,   kContinuous, "URH",  "0.60" },
    { 9100, "ShowBaseMenu",              "Show Menu",                       0.0f,   kContinuous, "RH",   "Off" },
    { 9101, "Undo",                      "Undo",                            0.0f,   kContinuous, "RH",   "Off" },
    { 9102, "Redo",                      "Redo",                            0.0f,   kContinuous, "RH",   "Off" },
    { 9103, "AB",                        "A/B",                             0.0f,   kContinuous, "RH",   "Off" },
    { 9104, "AtoB",                      "A to B",                          0.0f,   kContinuous, "RH",   "Off" },
    { 9105, "PresetNext",                "Next Preset",                     0.0f,   kContinuous, "RH",   "0.00" },
    { 9106, "PresetPrev",                "Previous Preset",                 0.0f,   kContinuous, "RH",   "0.00" },
    { 9108, "ShowProfiling",             "Profiling",                       0.0f,   kContinuous, "RH",   "Off" },
    { 9109, "ResetToPreset",             "Reset To Preset",                 0.0f,   kContinuous, "URH",  "Off" },
    { 9110, "CalculateAlignment",        "Start Align",                     0.0f,   2,           "URHM", "Off" },
    { 9111, "CancelAlignment",           "Cancel Align",                    0.0f,   2,           "URHM", "Off" },
    { 9112, "MyGroupID",                 "Instance Group Number",           0.0f,   16,          "URHM", "Group A" },
    { 9113, "GroupReference",            "Group Reference Channel",         0.0f,   3,           "URHM", "Off" },
};

bool has (const char* props, char c) { return std::strchr (props, c) != nullptr; }

/** Persistent values are kept in the settings store: it starts and ends empty. */
class VelidorParameters : public tatest::ScratchSettingsTest {};
} // namespace

TEST_F (VelidorParameters, EveryRowOfTheTable)
{
    auto p = makeProcessor (2);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getNumHostParametersRegistered(), 10);

    for (const auto& row : expectedTable)
    {
        SCOPED_TRACE (row.id);
        const int i = row.index;
        auto& rec = p->getParamRecord (i);

        EXPECT_EQ (p->getParamIdString (i), row.id);
        EXPECT_EQ (p->getParameterName (i), row.name);
        EXPECT_FLOAT_EQ (rec.defaultValue, row.defaultValue);
        EXPECT_EQ (p->getParameterNumSteps (i), row.steps);
        EXPECT_EQ (p->isParamUndoable (i), has (row.props, 'U'));
        EXPECT_EQ (p->isParamReportedOnChange (i), has (row.props, 'R'));
        EXPECT_EQ (p->isParamExcludedFromPresets (i), has (row.props, 'X'));
        EXPECT_EQ (p->isParamSentToHost (i), i > 2);
        EXPECT_EQ (p->isMetaParameter (i), has (row.props, 'M'));
        EXPECT_TRUE (p->isParamIncludedInAB (i));

        if (row.textAtDefault != nullptr)
        {
            EXPECT_EQ (p->getParameterTextForValue (i, rec.defaultValue), row.textAtDefault);
        }

        if (i < 10)
        {
            auto* hp = p->getHostParameterObject (i);
            ASSERT_NE (hp, nullptr);
            EXPECT_EQ (hp->getName (100), row.name);
            EXPECT_FLOAT_EQ (hp->getDefaultValue(), row.defaultValue);
            EXPECT_EQ (hp->getParameterID(), row.id);
        }
    }

    // 9107 is not declared: no ID, no name, continuous, two-decimal text.
    EXPECT_EQ (p->getParamIdString (9107), "");
    EXPECT_EQ (p->getParameterName (9107), "");
    EXPECT_EQ (p->getParameterNumSteps (9107), kContinuous);
    EXPECT_EQ (p->getParameterTextForValue (9107, 0.25f), "0.25");
}

TEST_F (VelidorParameters, TextsAtOtherValues)
{
    auto p = makeProcessor (2);

    struct Case { int index; float value; const char* text; };
    const Case cases[] =
    {
        { DelayAmountL, 0.5f,                    "120000" },
        { DelayAmountR, 1.0f / 240000.0f,        "1" },
        { DelayAmountL, 1.0f,                    "240000" },
        { MyGroupID,    0.003f,                  "Group D" },
        { MyGroupID,    0.015f,                  "Group P" },
        { TimecodeSupport, 0.002f,               "On" },
        { TimecodeSupport, 0.005f,               "" },
        { PolarityL,    std::numeric_limits<float>::quiet_NaN(), "On" },
        { Routing,      0.054f,                  "Stereo" },   // a mono format on a stereo layout: preferred
        { TimecodeFramerate, 0.002f,             "25 fps" },
        { TimecodeFramerate, 0.020f,             "30 fps" },   // beyond the table: the default's rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " @ " + juce::String (c.value));
        EXPECT_EQ (p->getParameterTextForValue (c.index, c.value), c.text);
    }

    // Texts come without side effects: hosts ask for texts of values the parameter doesn't hold.
    EXPECT_FLOAT_EQ (p->getParamRecord (Routing).value, 0.099f);
    EXPECT_FLOAT_EQ (p->getParamRecord (TimecodeFramerate).value, 0.006f);
}

TEST_F (VelidorParameters, TextsBackToValues)
{
    auto p = makeProcessor (2);
    constexpr float keep = -1.0f;   // the text is unreadable: the value stays as it is

    // Each case starts from 'start' and types 'text'.
    struct Case { int index; float start; const char* text; float expected; };
    const Case cases[] =
    {
        // switches
        { Bypass,       0.0f,   "On",            1.0f },
        { PolarityR,    1.0f,   "off",           0.0f },
        { BypassL,      1.0f,   " OFF ",         0.0f },
        { BypassR,      1.0f,   "0.3",           keep },
        { PolarityL,    0.0f,   "maybe",         keep },
        { CalculateAlignment, 0.0f, "On",        1.0f },
        { GroupReference, 0.0f,   "On",          0.001f },   // channel 1
        { GroupReference, 0.002f, "On",          0.002f },   // channel 2 stays
        { GroupReference, 0.002f, "Off",         0.0f },
        // delays in samples, limited to 0..240000
        { DelayAmountL, 0.0f,   "463",           463.0f / 240000.0f },
        { DelayAmountR, 0.1f,   "0",             0.0f },
        { DelayAmountL, 0.0f,   " 240000 ",      1.0f },
        { DelayAmountL, 0.0f,   "999999999999",  1.0f },
        { DelayAmountL, 0.5f,   "-20",           0.0f },
        { DelayAmountL, 0.0f,   "12.6",          13.0f / 240000.0f },
        { DelayAmountL, 0.5f,   "abc",           keep },
        { DelayAmountL, 0.5f,   "463 samples",   keep },
        { DelayAmountL, 0.5f,   "",              keep },
        { DelayAmountL, 0.5f,   "nan",           keep },
        { DelayAmountL, 0.5f,   "inf",           keep },
        { DelayAmountL, 0.5f,   "1e400",         keep },
        // routing and frame-rate names
        { Routing,      0.099f, "Stereo",        0.052f },
        { Routing,      0.052f, "Auto",          0.099f },
        { Routing,      0.052f, "mono",          0.054f },
        { Routing,      0.052f, "Quadro?",       keep },
        { RoutingDefault, 0.1f, "Stereo",        0.052f },
        { TimecodeFramerate, 0.006f, "25 fps",   0.002f },
        { TimecodeFramerate, 0.006f, "29.97 fps DF", 0.003f },
        { TimecodeFramerate, 0.006f, "29.97",    keep },
        { TimecodeFramerateDefault, 0.006f, "60 fps", 0.012f },
        // numbers of versions, choices and group names
        { ParamMapVersion, 0.001f, "2",          0.002f },
        { ParamMapVersion, 0.001f, "one",        keep },
        { TimecodeSupport, 0.0f,   "On",         0.002f },
        { TimecodeSupport, 0.0f,   "Never",      keep },
        { MyGroupID,    0.0f,   "Group D",       0.003f },
        { MyGroupID,    0.0f,   "group p",       0.015f },
        { MyGroupID,    0.003f, "Group Q",       keep },
        // two decimals: the threshold and the others
        { CorrThreshold, 0.6f,  "0.75",          0.75f },
        { CorrThreshold, 0.6f,  "1.5",           1.0f },
        { CorrThreshold, 0.6f,  "-0.2",          0.0f },
        { CorrThreshold, 0.6f,  "high",          keep },
        { CorrThreshold, 0.6f,  "NaN",           keep },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " '" + c.text + "'");
        p->storeParameterValue (c.index, c.start, false);
        const float start = p->getParamRecord (c.index).value;
        const float expected = c.expected == keep ? start : c.expected;
        EXPECT_FLOAT_EQ (p->getParameterValueForText (c.index, c.text), expected);
        EXPECT_EQ (p->getParamRecord (c.index).value.load(), start) << "reading a text changes nothing";
    }

    // The host's parameter objects answer the same (JUCE's wrappers and hosts ask them).
    p->storeParameterValue (Bypass, 0.0f, false);
    EXPECT_EQ (p->getHostParameterObject (Bypass)->getValueForText ("On"), 1.0f);
    EXPECT_FLOAT_EQ (p->getHostParameterObject (DelayAmountL)->getValueForText ("463"), 463.0f / 240000.0f);
}

TEST_F (VelidorParameters, EveryTextReadsBackAsItsValue)
{
    auto p = makeProcessor (2);

    // Every delay in samples: text, value, and the same text again.
    for (int samples = 0; samples <= 240000; ++samples)
    {
        const auto text = juce::String (samples);
        const float value = p->getParameterValueForText (DelayAmountL, text);
        if (p->getParameterTextForValue (DelayAmountL, value) != text)
        {
            ADD_FAILURE() << samples << " samples read back as " << p->getParameterTextForValue (DelayAmountL, value);
            break;
        }
    }

    // Every choice of the named parameters, switches both ways.
    struct Named { int index; int first, last; };
    const Named named[] =
    {
        { TimecodeFramerate, 0, 12 }, { TimecodeSupport, 0, 2 }, { MyGroupID, 0, 15 },
        { RoutingDefault, 0, 54 }, { Bypass, 0, 1 }, { PolarityL, 0, 1 },
    };

    for (const auto& n : named)
    {
        for (int k = n.first; k <= n.last; ++k)
        {
            const float value = (n.index == Bypass || n.index == PolarityL) ? (float) k : ta::encodeParamChoice (k);
            const auto text = p->getParameterTextForValue (n.index, value);
            if (text.isEmpty())
                continue;   // speaker formats without a name

            const float back = p->getParameterValueForText (n.index, text);
            EXPECT_EQ (p->getParameterTextForValue (n.index, back), text) << n.index << " choice " << k;
        }
    }
}

TEST_F (VelidorParameters, FindByIdSearchesHostAndPersistentOnly)
{
    auto p = makeProcessor (2);
    EXPECT_EQ (p->findParamIndexById ("CorrThreshold"), CorrThreshold);
    EXPECT_EQ (p->findParamIndexById ("DelayAmountR"), DelayAmountR);
    EXPECT_EQ (p->findParamIndexById ("MyGroupID"), -1);
    EXPECT_EQ (p->findParamIndexById ("corrthreshold"), -1);
    EXPECT_EQ (p->findParamIndexById (""), -1);
}

TEST_F (VelidorParameters, AutomatableRules)
{
    auto p = makeProcessor (2);
    EXPECT_FALSE (p->isParameterAutomatable (Routing));
    EXPECT_TRUE (p->isParameterAutomatable (DelayAmountL));
    EXPECT_FALSE (p->isParameterAutomatable (MyGroupID));

    p->setParameterValue (AutomationOverride, 1.0f, false);
    EXPECT_FALSE (p->isParameterAutomatable (Routing));
    EXPECT_TRUE (p->isParameterAutomatable (MyGroupID));
}

TEST_F (VelidorParameters, LayoutsAreMonoOrStereoOnBothSides)
{
    auto p = makeProcessor (2);
    using Set = juce::AudioChannelSet;

    struct Case { Set in, out; bool ok; };
    const Case cases[] =
    {
        { Set::mono(),   Set::mono(),   true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(),   Set::stereo(), false },
        { Set::stereo(), Set::mono(),   false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (VelidorParameters, PersistentValuesComeFromTheSettingsStore)
{
    ASSERT_TRUE (ta::writeProductRegistryFloat ("CorrThreshold", 0.75f));
    ASSERT_TRUE (ta::writeProductRegistryFloat ("AutomationOverride", 1.0f));

    {
        auto p = makeProcessor (2);
        EXPECT_FLOAT_EQ (p->getParamRecord (CorrThreshold).value, 0.75f);
        EXPECT_FLOAT_EQ (p->getParamRecord (AutomationOverride).value, 1.0f);
        EXPECT_FLOAT_EQ (p->getParamRecord (CorrThreshold).defaultValue, 0.6f);
        EXPECT_FLOAT_EQ (p->getCorrelationThreshold(), 0.75f);

        // A change is written back as the clamped float; the same value writes nothing new.
        p->setParameterValue (CorrThreshold, 1.5f, false);
        float stored = 0.0f;
        ASSERT_TRUE (ta::readProductRegistryFloat ("CorrThreshold", stored));
        EXPECT_FLOAT_EQ (stored, 1.0f);
    }
}

TEST_F (VelidorParameters, DispatchListingOfAStereoInstance)
{
    auto p = makeProcessor (2);
    juce::String listing;
    p->dumpParameterList ([&] (const char* bytes, size_t n) { listing = juce::String::fromUTF8 (bytes, (int) n); });
    EXPECT_EQ (listing,
               "ParameterID | Parameter Name: Display Value \n"
               "  Normal Parameters \n"
               "Routing | Channel Routing: Stereo\n"
               "TimecodeFramerate | Timecode Frame Rate: 30 fps\n"
               "ParamMapVersion | Mapped Param Version: 1\n"
               "Bypass | Bypass: Off\n"
               "BypassL | Bypass Left: Off\n"
               "BypassR | Bypass Right: Off\n"
               "DelayAmountL | Delay Slider 1: 0\n"
               "DelayAmountR | Delay Slider 2: 0\n"
               "PolarityL | Channel 1 Polarity: Off\n"
               "PolarityR | Channel 2 Polarity: Off\n"
               "Persistent Parameters: \n"
               "9000 | Default Channel Routing: Unset\n"
               "9001 | Default Channel Routing 7.1: Unset\n"
               "9002 | Default Channel Routing 7.1.2: Unset\n"
               "9003 | Default Timecode Frame Rate: 30 fps\n"
               "9004 | Mapped Persistent Param Version: 1\n"
               "9005 | Export Support: Off\n"
               "9006 | Timecode Support: Detect\n"
               "9007 | override automation: Off\n"
               "9008 | Correlation Threshold: 0.60\n");
}
