/*
 * Holds the fixed table of parameter rows (index, ID string, display name, kind, default value,
 * step count) and two read-only ways into it. allParams hands out the whole table as a begin/end
 * pointer pair for range-for, in declaration order, and findParam searches it by index. The
 * processor walks the table once to register its parameters, then answers name, ID and step-count
 * questions through findParam, so a row added here is picked up by both paths.
 */
#include "velidor/VelidorParameters.h"

#include <iterator>

namespace VelidorParam
{
namespace
{
// The product's parameter table, in declaration order.
const ParamInfo paramTable[] =
{
    { Routing,                   "Routing",                   "Channel Routing",                 kHost,       0.099f, 0 },
    { TimecodeFramerate,         "TimecodeFramerate",         "Timecode Frame Rate",             kHost,       0.006f, 0 },
    { ParamMapVersion,           "ParamMapVersion",           "Mapped Param Version",            kHost,       0.001f, 0 },
    { Bypass,                    "Bypass",                    "Bypass",                          kHost,       0.0f,   2 },
    { BypassL,                   "BypassL",                   "Bypass Left",                     kHost,       0.0f,   2 },
    { BypassR,                   "BypassR",                   "Bypass Right",                    kHost,       0.0f,   2 },
    { DelayAmountL,              "DelayAmountL",              "Delay Slider 1",                  kHost,       0.0f,   0 },
    { DelayAmountR,              "DelayAmountR",              "Delay Slider 2",                  kHost,       0.0f,   0 },
    { PolarityL,                 "PolarityL",                 "Channel 1 Polarity",              kHost,       0.0f,   2 },
    { PolarityR,                 "PolarityR",                 "Channel 2 Polarity",              kHost,       0.0f,   2 },
    { RoutingDefault,            "RoutingDefault",            "Default Channel Routing",         kPersistent, 0.1f,   0 },
    { RoutingDefault_7_1,        "RoutingDefault_7_1",        "Default Channel Routing 7.1",     kPersistent, 0.1f,   0 },
    { RoutingDefault_7_1_2,      "RoutingDefault_7_1_2",      "Default Channel Routing 7.1.2",   kPersistent, 0.1f,   0 },
    { TimecodeFramerateDefault,  "TimecodeFramerateDefault",  "Default Timecode Frame Rate",     kPersistent, 0.006f, 0 },
    { PersistentParamMapVersion, "PersistentParamMapVersion", "Mapped Persistent Param Version", kPersistent, 0.001f, 0 },
    { ExportSupport,             "ExportSupport",             "Export Support",                  kPersistent, 0.0f,   0 },
    { TimecodeSupport,           "TimecodeSupport",           "Timecode Support",                kPersistent, 0.0f,   0 },
    { AutomationOverride,        "AutomationOverride",        "override automation",             kPersistent, 0.0f,   0 },
    { CorrThreshold,             "CorrThreshold",             "Correlation Threshold",           kPersistent, 0.6f,   0 },
    { ShowBaseMenu,              "ShowBaseMenu",              "Show Menu",                       kInternal,   0.0f,   0 },
    { Undo,                      "Undo",                      "Undo",                            kInternal,   0.0f,   0 },
    { Redo,                      "Redo",                      "Redo",                            kInternal,   0.0f,   0 },
    { AB,                        "AB",                        "A/B",                             kInternal,   0.0f,   0 },
    { AtoB,                      "AtoB",                      "A to B",                          kInternal,   0.0f,   0 },
    { PresetNext,                "PresetNext",                "Next Preset",                     kInternal,   0.0f,   0 },
    { PresetPrev,                "PresetPrev",                "Previous Preset",                 kInternal,   0.0f,   0 },
    { ShowProfiling,             "ShowProfiling",             "Profiling",                       kInternal,   0.0f,   0 },
    { ResetToPreset,             "ResetToPreset",             "Reset To Preset",                 kInternal,   0.0f,   0 },
    { CalculateAlignment,        "CalculateAlignment",        "Start Align",                     kInternal,   0.0f,   2 },
    { CancelAlignment,           "CancelAlignment",           "Cancel Align",                    kInternal,   0.0f,   2 },
    { MyGroupID,                 "MyGroupID",                 "Instance Group Number",           kInternal,   0.0f,   16 },
    { GroupReference,            "GroupReference",            "Group Reference Channel",         kInternal,   0.0f,   3 },
};
} // namespace

// The pointers address the static array itself, so the range stays valid for the life of the
// program and can be iterated any number of times; rows come out in table order, which is also the
// order the processor registers them in.
ParamRange allParams() noexcept
{
    // std::begin and std::end on a built-in array give the first row and one past the last, so an
    // empty range is impossible while the table has rows.
    return { std::begin (paramTable), std::end (paramTable) };
}

// Indices are not contiguous (0..9, 9000..9008, 9100..), so a row cannot be found by subscript;
// the search is linear and returns the first row with a matching index.
const ParamInfo* findParam (int index) noexcept
{
    // Iterating by reference makes the returned pointer point into the static table rather than at
    // a loop copy.
    for (auto& p : paramTable)
        if (p.index == index)
            return &p;
    // An index with no row gives null, for example 9107, which the enum skips; callers then fall
    // back to an empty string or JUCE's default step count.
    return nullptr;
}
} // namespace VelidorParam
