#include "ta_juce_helpers/analysis/observers/TaJuceWindowRestart.h"

// No data travels with a request (the feeding thread alone touches the sums), so relaxed order
// is enough: a request is taken at the start of a later block, in practice the next one.

void TaJuceWindowRestart::request() noexcept
{
    m_requests.fetch_add (1, std::memory_order_relaxed);
}

bool TaJuceWindowRestart::take() noexcept
{
    const auto requests = m_requests.load (std::memory_order_relaxed);
    if (requests == m_taken.load (std::memory_order_relaxed))
        return false;

    m_taken.store (requests, std::memory_order_relaxed);
    return true;
}

bool TaJuceWindowRestart::isPending() const noexcept
{
    return m_requests.load (std::memory_order_relaxed) != m_taken.load (std::memory_order_relaxed);
}
