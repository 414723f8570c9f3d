#include "ta_juce_helpers/processor/TaJuceHostValueSync.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/core/TaJuceMessageThread.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

TaJuceHostValueSync::TaJuceHostValueSync (TaJuceProcessorBase& owner, bool enabled)
    : m_owner (owner), m_enabled (enabled)
{
}

TaJuceHostValueSync::~TaJuceHostValueSync()
{
    shutdown();
}

void TaJuceHostValueSync::shutdown()
{
    cancelPendingUpdate();
    const juce::ScopedLock sl (m_reportLock);
    m_shutDown = true;
}

void TaJuceHostValueSync::valueReported (int index)
{
    if (! m_enabled || index < 0 || index >= kTaParamsPerBlock)
        return;

    // On the message thread the wrapper has told the host already (asked without a lock).
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || ta::isMessageThread())
        return;

    const auto bit = (juce::uint32) 1 << (index % 32);
    const auto before = m_marks[index / 32].fetch_or (bit);

    // Once per batch. On an audio thread this is the one post it makes, and only for a
    // program change that a host delivers while it processes (see docs/audio-thread.md):
    // the next tick would be too late, as the host may change the program again before it.
    if ((before & bit) == 0)
        triggerAsyncUpdate();
}

int TaJuceHostValueSync::getNumPending() const noexcept
{
    int n = 0;
    for (auto& word : m_marks)
        for (auto bits = word.load(); bits != 0; bits &= bits - 1)
            ++n;
    return n;
}

void TaJuceHostValueSync::handleAsyncUpdate()
{
    const juce::ScopedLock sl (m_reportLock);

    if (m_shutDown)
        return;

    for (int w = 0; w < kWords; ++w)
    {
        // A mark set from here on posts a new message, so nothing is lost.
        auto bits = m_marks[w].exchange (0);

        for (int b = 0; bits != 0; ++b, bits >>= 1)
        {
            if ((bits & 1u) == 0)
                continue;

            const int index = w * 32 + b;
            auto* parameter = m_owner.getHostParameterObject (index);

            if (parameter == nullptr)
                continue;

            // The current value: a later change since the mark is what the host should see.
            const float value = m_owner.getParamRecord (index).value;
            const bool ownGesture = ! m_owner.getParamRecord (index).userGesture;

            if (ownGesture)
                parameter->beginChangeGesture();

            m_owner.sendParamChangeMessageToListeners (index, value);

            if (ownGesture)
                parameter->endChangeGesture();
        }
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
