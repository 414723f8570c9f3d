#pragma once

/** Indices of the product's parameters. */
namespace VelidorParam
{
enum Index
{
    // host parameters
    Routing = 0,
    TimecodeFramerate = 1,
    ParamMapVersion = 2,
    Bypass = 3,
    BypassL = 4,
    BypassR = 5,
    DelayAmountL = 6,
    DelayAmountR = 7,
    PolarityL = 8,
    PolarityR = 9,

    // persistent parameters (kept in the settings store)
    RoutingDefault = 9000,
    RoutingDefault_7_1 = 9001,
    RoutingDefault_7_1_2 = 9002,
    TimecodeFramerateDefault = 9003,
    PersistentParamMapVersion = 9004,
    ExportSupport = 9005,
    TimecodeSupport = 9006,
    AutomationOverride = 9007,
    CorrThreshold = 9008,

    // internal parameters
    ShowBaseMenu = 9100,
    Undo = 9101,
    Redo = 9102,
    AB = 9103,
    AtoB = 9104,
    PresetNext = 9105,
    PresetPrev = 9106,
    ShowProfiling = 9108,
    ResetToPreset = 9109,
    CalculateAlignment = 9110,
    CancelAlignment = 9111,
    MyGroupID = 9112,
    GroupReference = 9113
};

constexpr int numHost = 10;
constexpr int numPersistent = 9;
constexpr int numInternal = 14;

/** A delay is stored as samples / 240000. */
constexpr float delayScale = 240000.0f;

enum ParamKind { kHost, kPersistent, kInternal };

/** One row of the parameter table. */
struct ParamInfo
{
    int index;
    const char* id;       // parameter ID, settings value name, attribute name in presets and state
    const char* name;     // display name
    ParamKind kind;
    float defaultValue;
    int steps;            // 0: continuous
};

/** The table in declaration order (for range-for). */
struct ParamRange
{
    const ParamInfo* first;
    const ParamInfo* last;
    const ParamInfo* begin() const noexcept { return first; }
    const ParamInfo* end() const noexcept   { return last; }
};
ParamRange allParams() noexcept;

/** The row of an index, or null. */
const ParamInfo* findParam (int index) noexcept;
} // namespace VelidorParam
