#pragma once

// The host parameters every build of the plug-in must show, in one table.
//
// What a host really sees differs per format (JUCE 7.0.5 on both sides):
// - VST3: the wrapper exports each parameter's default and, for discrete
//   parameters only, stepCount = steps - 1; JUCE's VST3 hosting turns a
//   stepCount of 0 back into 0x7fffffff (continuous) and n into n + 1. So a
//   switch reads 2 steps, a continuous parameter 0x7fffffff. After the ten come
//   the wrapper's own "Bypass" (flagged as the bypass parameter) and, when the
//   plug-in has more than one program, "Program".
// - VST2: the interface carries neither defaults nor step counts (JUCE reads
//   them only from an optional .vstxml file next to the module), so every
//   parameter reads default 0 and 0x7fffffff steps; the value of a fresh
//   instance shows the default instead. No wrapper parameters are added.
// - Both: parameter IDs are the indexes ("0".."9"), as the plug-in forces
//   JUCE's legacy parameter IDs; texts come from the plug-in (VST3
//   getParamStringByValue, VST2 effGetParamDisplay).

namespace tahost
{

constexpr int continuousSteps = 0x7fffffff;

struct ExpectedParameter
{
    int index;
    const char* id;               // attribute name of the parameter in the saved state
    const char* name;
    float defaultValue;           // normalised
    int steps;                    // as a VST3 host sees them
    const char* textAtDefault;    // on a stereo instance
    const char* textAtDefaultMono;// on a mono instance, where it differs (else nullptr)
};

// Texts at the defaults: Routing shows the speaker format that Auto resolves
// to for the instance's channel count; the frame rate shows its name; the map
// version its number; switches "On"/"Off"; delays the delay in samples.
inline const ExpectedParameter expectedParameters[] =
{
    { 0, "Routing",           "Channel Routing",      0.099f, continuousSteps, "Stereo", "Mono" },
    { 1, "TimecodeFramerate", "Timecode Frame Rate",  0.006f, continuousSteps, "30 fps", nullptr },
    { 2, "ParamMapVersion",   "Mapped Param Version", 0.001f, continuousSteps, "1",      nullptr },
    { 3, "Bypass",            "Bypass",               0.0f,   2,               "Off",    nullptr },
    { 4, "BypassL",           "Bypass Left",          0.0f,   2,               "Off",    nullptr },
    { 5, "BypassR",           "Bypass Right",         0.0f,   2,               "Off",    nullptr },
    { 6, "DelayAmountL",      "Delay Slider 1",       0.0f,   continuousSteps, "0",      nullptr },
    { 7, "DelayAmountR",      "Delay Slider 2",       0.0f,   continuousSteps, "0",      nullptr },
    { 8, "PolarityL",         "Channel 1 Polarity",   0.0f,   2,               "Off",    nullptr },
    { 9, "PolarityR",         "Channel 2 Polarity",   0.0f,   2,               "Off",    nullptr },
};

constexpr int numExpectedParameters = (int) (sizeof (expectedParameters) / sizeof (expectedParameters[0]));

// Indexes the checks drive directly.
constexpr int routingIndex = 0;
constexpr int timecodeFramerateIndex = 1;
constexpr int bypassIndex = 3;   // the first the plug-in reports to a host one by one
constexpr int bypassLIndex = 4;
constexpr int bypassRIndex = 5;
constexpr int delayAmountLIndex = 6;
constexpr int delayAmountRIndex = 7;
constexpr int polarityLIndex = 8;
constexpr int polarityRIndex = 9;

// A delay parameter holds samples / 240000.
constexpr float delayParameterScale = 240000.0f;

} // namespace tahost
