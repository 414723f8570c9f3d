#pragma once

#include <juce_core/juce_core.h>
#include "ta_juce_helpers/core/TaAtomics.h"

/** Which class of parameter an index addresses. */
enum TaJuceParamIndexClass
{
    kParamClassHost = 0,
    kParamClassPersistent = 1,
    kParamClassInternal = 2,
    kParamClassSpecial = 3,
    kParamClassUnknown = 4
};

enum
{
    kTaFirstPersistentParam = 9000,
    kTaFirstInternalParam = 9100,
    kTaNoParam = 9999,
    kTaParamsPerBlock = 3000,
    kTaNumPrograms = 46
};

/** One parameter's value and default within a block. */
struct TaJuceParamRecord
{
    TaRelaxed<float> value { 0.0f };
    TaRelaxed<float> defaultValue { 0.0f };
    TaRelaxed<float> previousValue { -1.0f };
    TaRelaxed<bool> changed { true };
    TaRelaxed<bool> userGesture { false };
    TaRelaxed<bool> hostSetting { false };

    void reset() noexcept
    {
        value = 0.0f;
        defaultValue = 0.0f;
        previousValue = -1.0f;
        changed = true;
        userGesture = false;
        hostSetting = false;
    }
};

static_assert (sizeof (TaJuceParamRecord) == 16, "a parameter record is 16 bytes");

/** A set of 3000 parameter records (a program, the persistent or internal set, ...). A
    program's name is kept by the programs (TaJuceProgramNames), under a lock of its own: a
    block is read and copied on any thread. */
struct TaJuceParamBlock
{
    TaJuceParamRecord records[kTaParamsPerBlock];
    int flags = 0;

    void reset()
    {
        for (auto& r : records)
            r.reset();
        flags = 0;
    }
};

namespace ta
{
/** Copies every record and the flags. */
void copyParamBlock (TaJuceParamBlock& dst, const TaJuceParamBlock& src);

/** The framework's encoding of small integers in a normalised value: n / 1000, limited to 1000. */
inline float encodeParamChoice (int n) noexcept
{
    return (float) juce::jmin (n, 1000) / 1000.0f;
}

/** Decodes a choice: (int) (value x 1000 + 0.5), limited to 1000. */
inline int decodeParamChoice (float value) noexcept
{
    // A NaN or a negative value would make the cast undefined; values are 0..1 after every store.
    const float scaled = value * 1000.0f + 0.5f;
    if (! (scaled >= 0.0f))
        return 0;
    if (scaled >= 1000.0f)
        return 1000;
    return (int) scaled;
}
} // namespace ta
