#include "ta_juce_helpers/processor/TaJuceProgramHandOver.h"

#include <cstring>

TaJuceProgramHandOver::TaJuceProgramHandOver()
{
    // Written once here, so that the audio thread's first hold touches no fresh page.
    for (auto& entry : m_held)
        entry.store (0, std::memory_order_relaxed);
}

int TaJuceProgramHandOver::askedProgram() const noexcept
{
    const auto s = m_state.load();
    const int requested = requestedOf (s);
    return requested != kNone ? requested : loadingOf (s);
}

int TaJuceProgramHandOver::liveProgram() const noexcept
{
    const auto s = m_state.load();
    const int loading = loadingOf (s);
    return loading != kNone ? loading : requestedOf (s);
}

void TaJuceProgramHandOver::request (int program) noexcept
{
    auto s = m_state.load();
    while (! m_state.compare_exchange_weak (s, withRequested (s, program))) {}
}

void TaJuceProgramHandOver::dropRequest() noexcept
{
    request (kNone);
}

int TaJuceProgramHandOver::beginRequestedLoad() noexcept
{
    auto s = m_state.load();
    int program = kNone;

    do
    {
        program = requestedOf (s);
        if (program == kNone)
            return kNone;
    }
    while (! m_state.compare_exchange_weak (s, begun (s, program)));

    // (Pairs with the fence of a store that checks for loads after it: loadsChangedSince.)
    std::atomic_thread_fence (std::memory_order_seq_cst);
    return program;
}

void TaJuceProgramHandOver::beginLoad (int program) noexcept
{
    auto s = m_state.load();
    while (! m_state.compare_exchange_weak (s, begun (s, program))) {}
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

bool TaJuceProgramHandOver::tryEndLoad() noexcept
{
    auto s = m_state.load();

    for (;;)
    {
        if ((s & kHeldMark) != 0)
        {
            // The mark goes before the values are looked at: one held after this marks again.
            m_state.fetch_and (~kHeldMark);
            return false;
        }

        if (m_state.compare_exchange_weak (s, withLoading (s, kNone) + kLoadStep))
            return true;
    }
}

bool TaJuceProgramHandOver::hold (int index, float& value, std::uint64_t seen) noexcept
{
    m_held[index].store (entryOf (value));

    // The load seen still runs when it is marked: it takes the value before it ends.
    if (loadsOf (m_state.fetch_or (kHeldMark)) == loadsOf (seen))
        return true;

    // It ended first, perhaps after its last look: the value comes back, unless it took it.
    const auto entry = m_held[index].exchange (0);
    if (entry == 0)
        return true;

    value = valueOf (entry);
    return false;
}

bool TaJuceProgramHandOver::loadsChangedSince (std::uint64_t seen) const noexcept
{
    // The caller's stores come before this look in every thread's view: a load that begins
    // after it sees them.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    return loadsOf (m_state.load()) != loadsOf (seen);
}

std::uint64_t TaJuceProgramHandOver::entryOf (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return ((std::uint64_t) 1 << 32) | bits;
}

float TaJuceProgramHandOver::valueOf (std::uint64_t entry) noexcept
{
    const auto bits = (std::uint32_t) entry;
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
