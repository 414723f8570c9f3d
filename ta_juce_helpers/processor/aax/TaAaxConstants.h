#pragma once

#include <cstdint>

//==============================================================================
// Numbers that the AAX host and the framework's AAX code agree on: result codes, the
// property identifiers the descriptor sets, the fields of the processing context and the
// kinds of procedure an effect registers. Only the numbers the framework uses are here.

namespace TaAax
{
/** Result codes of the host-facing operations. */
enum Result : std::int32_t
{
    resultOk = 0,
    resultMissingProcessor = -20004   // the AudioSuite processor found no framework processor
};

/** Property identifiers set on a component's property map. Where the meaning of a number is
    the host's business only, the constant is named after what decides its value. */
enum PropertyId : std::int32_t
{
    propertyManufacturerId = 11,
    propertyProductId = 12,
    propertyNativeId = 13,             // four-character ID of the native configuration
    propertyAudioSuiteId = 14,         // four-character ID of the AudioSuite configuration
    propertyDspId = 15,                // four-character ID of a DSP configuration (never set)
    propertyInputStemFormat = 51,
    propertyOutputStemFormat = 52,
    propertyCanBypass = 60,
    propertySwitchBSet = 102,          // 1 when product switch A is clear and B is set
    propertySwitchASet = 103,          // 1 when product switch A is set
    propertySwitchDClear = 110,        // 1 when product switch D is clear, else 0
    propertySwitchCClear = 115,        // 1 when product switch C is clear, else 0
    propertyMonoSideChain = 116,       // the layout's second input bus is a mono side chain
    propertyFixed304 = 304,            // always 1
    propertyFixed352 = 352             // always 1
};

/** Fields of the algorithm context that a component declares. */
enum ContextField : int
{
    fieldAudioIn = 0,
    fieldAudioOut = 1,
    fieldBufferLength = 2,
    fieldBypass = 3,
    fieldPluginInstance = 4,
    fieldPreparedFlag = 5,
    fieldSideChainIn = 6,
    fieldMeterTaps = 7
};

/** Kinds of procedure pointer an effect descriptor registers. */
enum ProcedureKind : int
{
    procedureEffectParametersFactory = 0,
    procedureGuiFactory = 1,
    procedureHostProcessorFactory = 3
};

/** A 32-bit four-character code, first character most significant. */
constexpr std::uint32_t fourCharCode (char a, char b, char c, char d) noexcept
{
    return ((std::uint32_t) (unsigned char) a << 24) | ((std::uint32_t) (unsigned char) b << 16)
         | ((std::uint32_t) (unsigned char) c << 8) | (std::uint32_t) (unsigned char) d;
}

/** First meter ID; meter i has the ID meterIdBase + i. */
constexpr std::uint32_t meterIdBase = fourCharCode ('M', 'e', 't', 'r');
} // namespace TaAax
